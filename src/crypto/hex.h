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

} // namespace kovrand::crypto
