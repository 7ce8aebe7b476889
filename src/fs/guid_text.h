// SPDX-License-Identifier: BSD-2-Clause
// GUID text to the 16-byte binary form kept in the name file: a 32-bit
// little-endian value, two 16-bit little-endian values, then eight bytes.
#pragma once

#include <cstdint>

namespace kovrand::fs {

// Accepts 32 to 38 characters: hexadecimal digits (either case), '-' and
// '{' anywhere, '}' only as the last character, at most 32 digits; missing
// trailing digits read as 0. A null text converts to nothing and succeeds;
// a null pGuid fails.
bool ParseGuidText(const char *szText, std::uint8_t *pGuid);

} // namespace kovrand::fs
