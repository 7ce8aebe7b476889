// SPDX-License-Identifier: BSD-2-Clause
// Hexadecimal text of bytes, and the hex dump that read shows on a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovrand::tool {

// Lower-case digits, no separators (as digests are usually written).
std::string ToHex(const std::uint8_t *pData, std::size_t iLength);
std::string ToHex(const std::vector<std::uint8_t> &data);
// Offset, 16 bytes in hex, the same bytes as text; one string per line.
std::vector<std::string> HexDump(const std::vector<std::uint8_t> &data, std::size_t iFirstOffset);
// Hex digits in either case; spaces, colons and dashes between bytes are
// allowed. Throws CUsageError naming what for anything else.
std::vector<std::uint8_t> ParseHex(const std::string &strText, const std::string &strWhat);

} // namespace kovrand::tool
