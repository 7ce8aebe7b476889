// SPDX-License-Identifier: BSD-2-Clause
#include "fs/guid_text.h"

#include <cstring>

#include "crypto/hex.h"

namespace kovrand::fs {

// Scans the text into digit values first, then assembles the binary fields from them through a
// cursor that every field call shares, so the calls must stay in text order. pGuid is written only
// once the whole text has passed, so a rejected text leaves it untouched.
bool ParseGuidText(const char *szText, std::uint8_t *pGuid)
{
    if (pGuid == nullptr)
        return false;
    if (szText == nullptr)
        return true;
    const std::size_t iLength = std::strlen(szText);
    if (iLength < 32 || iLength > 38)
        return false;

    int aiDigits[32];
    int nDigits = 0;
    for (std::size_t i = 0; i < iLength; ++i) {
        const char c = szText[i];
        if (c == '-' || c == '{')
            continue;
        if (c == '}') {
            if (i != iLength - 1)
                return false;
            continue;
        }
        const int iValue = crypto::HexDigitValue(c);
        if (iValue < 0 || nDigits == 32)
            return false;
        aiDigits[nDigits++] = iValue;
    }

    int iNext = 0;
    auto field = [&](int nWidth) {
        std::uint32_t dwValue = 0;
        for (int i = 0; i < nWidth && iNext < nDigits; ++i)
            dwValue = dwValue << 4 | std::uint32_t(aiDigits[iNext++]);
        return dwValue;
    };
    const std::uint32_t dwData1 = field(8);
    const std::uint32_t dwData2 = field(4);
    const std::uint32_t dwData3 = field(4);
    // Low byte first: the digits 00112233 give dwData1 0x00112233 and the bytes 33 22 11 00.
    for (int i = 0; i < 4; ++i)
        pGuid[i] = std::uint8_t(dwData1 >> (8 * i));
    pGuid[4] = std::uint8_t(dwData2);
    pGuid[5] = std::uint8_t(dwData2 >> 8);
    pGuid[6] = std::uint8_t(dwData3);
    pGuid[7] = std::uint8_t(dwData3 >> 8);
    // The last eight bytes keep text order, so they are not swapped.
    for (int i = 0; i < 8; ++i)
        pGuid[8 + i] = std::uint8_t(field(2));
    return true;
}

} // namespace kovrand::fs
