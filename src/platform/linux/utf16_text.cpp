// SPDX-License-Identifier: BSD-2-Clause
#include "platform/linux/utf16_text.h"

#include <cstdint>

namespace kovrand::platform::hidraw {

namespace {

// Converts UTF-8 to NUL-terminated little-endian UTF-16 in a caller's buffer. Utf8ToUtf16Le takes
// code points from DecodeOne, which moves the shared position on by at least one byte, so the loop
// ends on any input. Malformed bytes become this character, and text that does not fit is cut
// between code points and still counts as success.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at iPos and advances past it; a malformed
// sequence (overlong, surrogate, beyond U+10FFFF, cut short) yields the
// replacement character and consumes one byte.
char32_t DecodeOne(std::string_view svText, std::size_t &iPos)
{
    const auto bLead = std::uint8_t(svText[iPos]);
    if (bLead < 0x80) {
        ++iPos;
        return bLead;
    }
    std::size_t iCount;
    char32_t cValue, cMin;
    // The lead byte's high bits tell how many bytes follow. cMin is the least value that needs
    // that length: C0 80 decodes to 0, below 0x80, and is refused as overlong.
    if ((bLead & 0xE0) == 0xC0) {
        iCount = 1, cValue = bLead & 0x1F, cMin = 0x80;
    } else if ((bLead & 0xF0) == 0xE0) {
        iCount = 2, cValue = bLead & 0x0F, cMin = 0x800;
    } else if ((bLead & 0xF8) == 0xF0) {
        iCount = 3, cValue = bLead & 0x07, cMin = 0x10000;
    } else {
        ++iPos;
        return kReplacement;
    }
    if (svText.size() - iPos - 1 < iCount) {
        ++iPos;
        return kReplacement;
    }
    for (std::size_t i = 1; i <= iCount; ++i) {
        const auto bNext = std::uint8_t(svText[iPos + i]);
        if ((bNext & 0xC0) != 0x80) {
            ++iPos;
            return kReplacement;
        }
        cValue = cValue << 6 | (bNext & 0x3F);
    }
    if (cValue < cMin || cValue > 0x10FFFF || (cValue >= 0xD800 && cValue <= 0xDFFF)) {
        ++iPos;
        return kReplacement;
    }
    iPos += 1 + iCount;
    return cValue;
}

} // namespace

bool Utf8ToUtf16Le(std::string_view svText, void *pBuffer, std::size_t iSize)
{
    const std::size_t iUnits = iSize / 2;
    if (iUnits == 0)
        return false;
    auto *pOut = static_cast<std::uint8_t *>(pBuffer);
    // Writing single bytes fixes the order on any host and lets the buffer be unaligned.
    auto put = [&](std::size_t iAt, char16_t cUnit) {
        pOut[2 * iAt] = std::uint8_t(cUnit);
        pOut[2 * iAt + 1] = std::uint8_t(cUnit >> 8);
    };
    std::size_t iWritten = 0, iPos = 0;
    while (iPos < svText.size()) {
        const char32_t c = DecodeOne(svText, iPos);
        const std::size_t iNeed = c > 0xFFFF ? 2 : 1;
        // Room for both halves is checked before either is written, so a surrogate pair is never
        // split.
        if (iWritten + iNeed > iUnits - 1)
            break; // room is kept for the terminator
        if (iNeed == 2) {
            // U+1F600 leaves 0xF600 after the subtraction: the top ten bits give D83D, the low ten
            // DE00.
            put(iWritten++, char16_t(0xD800 + ((c - 0x10000) >> 10)));
            put(iWritten++, char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            put(iWritten++, char16_t(c));
        }
    }
    put(iWritten, 0);
    return true;
}

} // namespace kovrand::platform::hidraw
