// SPDX-License-Identifier: BSD-2-Clause
#include "hex_text.h"

#include <cstdio>

#include "crypto/hex.h"
#include "errors.h"

namespace kovrand::tool {

// Turns bytes into hexadecimal text and hexadecimal text back into bytes. The vector form of ToHex
// hands over to the pointer form, HexDump builds its own rows of 16 for reading, and ParseHex
// pairs digits into bytes again. No state is kept between calls, and bad input shows up as a
// CUsageError from ParseHex.
std::string ToHex(const std::uint8_t *pData, std::size_t iLength)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string strOut;
    strOut.reserve(2 * iLength);
    for (std::size_t i = 0; i < iLength; ++i) {
        strOut += kDigits[pData[i] >> 4];
        strOut += kDigits[pData[i] & 15];
    }
    return strOut;
}

std::string ToHex(const std::vector<std::uint8_t> &data) { return ToHex(data.data(), data.size()); }

std::vector<std::string> HexDump(const std::vector<std::uint8_t> &data, std::size_t iFirstOffset)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < data.size(); i += 16) {
        char szOffset[16];
        std::snprintf(szOffset, sizeof szOffset, "%04zx  ", iFirstOffset + i);
        std::string strLine = szOffset, strText;
        for (std::size_t k = 0; k < 16; ++k) {
            if (i + k < data.size()) {
                char szByte[4];
                std::snprintf(szByte, sizeof szByte, "%02x ", data[i + k]);
                strLine += szByte;
                const std::uint8_t b = data[i + k];
                // Bytes 0x20 to 0x7E show as themselves and the rest as dots, so control bytes
                // never reach the text column.
                strText += (b >= 0x20 && b < 0x7F) ? char(b) : '.';
            } else {
                // Three blanks stand in for each absent byte, so the text column of a short last
                // row lines up with the rows above.
                strLine += "   ";
            }
            if (k == 7)
                strLine += ' ';
        }
        lines.push_back(strLine + " |" + strText + "|");
    }
    return lines;
}

std::vector<std::uint8_t> ParseHex(const std::string &strText, const std::string &strWhat)
{
    std::vector<std::uint8_t> data;
    // -1 means that no high digit is waiting for its partner.
    int iHigh = -1;
    for (char c : strText) {
        const int iDigit = crypto::HexDigitValue(c);
        // Separators are skipped only between whole bytes: "0a:1b" gives 0x0A and 0x1B, while "0
        // a" throws at the space.
        if (iDigit < 0 && (c == ' ' || c == ':' || c == '-') && iHigh < 0)
            continue;
        if (iDigit < 0)
            throw CUsageError(strWhat + ": '" + strText + "' is not hexadecimal bytes");
        if (iHigh < 0) {
            iHigh = iDigit;
        } else {
            data.push_back(std::uint8_t(iHigh << 4 | iDigit));
            iHigh = -1;
        }
    }
    if (iHigh >= 0)
        throw CUsageError(strWhat + ": '" + strText + "' has an odd number of hex digits");
    return data;
}

} // namespace kovrand::tool
