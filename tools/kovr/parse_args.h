// SPDX-License-Identifier: BSD-2-Clause
// Reading the tool's arguments: numbers, file and directory ids, directory
// selectors, levels, GUIDs. Every failure is a CUsageError naming what was
// wrong.
#pragma once

#include <cstdint>
#include <string>

namespace kovrand::tool {

// The one rule for numbers, ids and slots included: hexadecimal when
// written 0x.., decimal otherwise; inside [iMin, iMax]. On failure strWhy
// says why ("'x' is not a number", "16 is out of range (0 to 15)").
bool TryParseNumber(const std::string &strText, std::int64_t iMin, std::int64_t iMax,
                    std::int64_t &iValue, std::string &strWhy);
// The same; throws a CUsageError "strWhat: why".
std::int64_t ParseNumber(const std::string &strText, std::int64_t iMin, std::int64_t iMax,
                         const std::string &strWhat);
// A file id, 1..255 (0x.. or decimal).
std::uint8_t ParseFileId(const std::string &strText);
// How the ids typed in decimal from 10 up (file and directory ids) were
// read since the last call, for a failure's message: "90 is decimal, 0x5A;
// the id ls shows as 0x90 is typed 0x90"; empty for none.
std::string TakeDecimalIdNote();
// The rule, as each command's help says it.
inline constexpr const char *kIdRule =
    "ids are hexadecimal when written 0x.. (as ls shows them), decimal otherwise";
// A security level 0..2 for files.
std::uint8_t ParseFileLevel(const std::string &strText, const std::string &strWhat);

// How a directory is named on the command line: an id ("0x90", "144"; "/",
// "root" or ".." for the root), "name:TEXT" or "guid:TEXT".
struct DIR_SELECTOR {
    enum class Kind { Id, Name, Guid } eKind = Kind::Id;
    std::uint8_t bId = 0;
    std::string strKey; // the name, or the GUID in its canonical text form
    std::string Describe() const;
};
DIR_SELECTOR ParseDirSelector(const std::string &strText);

// GUID text: 32 hex digits with or without dashes and braces; the canonical
// form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX in upper case.
std::string CanonicalGuid(const std::string &strText);
// The canonical form of 16 GUID bytes as the token stores them (the first
// three fields little-endian).
std::string GuidText(const std::uint8_t *pGuid);

// "0x90".
std::string IdText(std::uint8_t bId);

} // namespace kovrand::tool
