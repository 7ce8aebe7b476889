#include "crypto/hex.h"

namespace kovrand::crypto {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void HexEncode(const std::uint8_t *pData, std::size_t iLength, char *szText)
{
    for (std::size_t i = 0; i < iLength; ++i) {
        *szText++ = kDigits[pData[i] >> 4];
        *szText++ = kDigits[pData[i] & 0x0F];
    }
    *szText = '\0';
}

bool HexDecode(const char *szText, std::size_t iLength, std::uint8_t *pData)
{
    for (std::size_t i = 0; i < iLength; ++i) {
        const int iHigh = DigitValue(szText[2 * i]);
        const int iLow = DigitValue(szText[2 * i + 1]);
        if (iHigh < 0 || iLow < 0)
            return false;
        pData[i] = std::uint8_t(iHigh << 4 | iLow);
    }
    return true;
}

} // namespace kovrand::crypto
