// SPDX-License-Identifier: BSD-2-Clause
// The text form of ciphertext: two uppercase hexadecimal digits per byte,
// high nibble first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovrand::crypto {

// Writes 2 * iLength digits and a terminating zero to szText.
void HexEncode(const std::uint8_t *pData, std::size_t iLength, char *szText);

// Reads iLength bytes from 2 * iLength digits; only '0'-'9' and 'A'-'F'
// count as digits. False at the first other character (pData may then hold
// part of the result).
bool HexDecode(const char *szText, std::size_t iLength, std::uint8_t *pData);

// The value of one hexadecimal digit in either case, -1 for any other
// character (serial numbers, GUID text and typed bytes accept both cases).
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace kovrand::crypto
