// SPDX-License-Identifier: BSD-2-Clause
// Reading the tool's arguments: numbers, file and directory ids, directory
// selectors, levels, GUIDs. Every failure is a CUsageError naming what was
// wrong.
#pragma once

#include <cstdint>
#include <string>

namespace kovrand::tool {

// Decimal, or hexadecimal with 0x; inside [iMin, iMax].
std::int64_t ParseNumber(const std::string &strText, std::int64_t iMin, std::int64_t iMax,
                         const std::string &strWhat);
// A file id, 1..255 (0x.. or decimal).
std::uint8_t ParseFileId(const std::string &strText);
// A security level 0..2 for files.
std::uint8_t ParseFileLevel(const std::string &strText, const std::string &strWhat);

// How a directory is named on the command line: an id ("0x90", "144", "/"
// for the root), "name:TEXT" or "guid:TEXT".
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
