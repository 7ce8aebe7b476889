// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/hex.h"

#include <cstring>

#include "crypto/simd.h"

namespace kovrand::crypto {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Sixteen bytes at a time in one SIMD register (crypto/simd.h).
typedef std::uint8_t BYTES16 __attribute__((vector_size(16)));
typedef std::uint16_t WORDS8 __attribute__((vector_size(16)));
constexpr std::size_t kChunk = sizeof(BYTES16);

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The whole chunks of pData; the count of bytes done.
KOVRAND_SIMD_FUNCTION std::size_t EncodeChunks(const std::uint8_t *pData, std::size_t iLength,
                                               char *szText)
{
    std::size_t i = 0;
    for (; i + kChunk <= iLength; i += kChunk) {
        BYTES16 v;
        std::memcpy(&v, pData + i, kChunk);
        BYTES16 hi = v >> 4;
        BYTES16 lo = v & 0x0F;
        // A nibble n becomes '0' + n, and 7 more from 10 on ('A' = '9' + 8).
        hi += '0' + (BYTES16(hi > 9) & 7);
        lo += '0' + (BYTES16(lo > 9) & 7);
        const BYTES16 first =
            __builtin_shufflevector(hi, lo, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const BYTES16 second = __builtin_shufflevector(hi, lo, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28,
                                                       13, 29, 14, 30, 15, 31);
        std::memcpy(szText + 2 * i, &first, kChunk);
        std::memcpy(szText + 2 * i + kChunk, &second, kChunk);
    }
    return i;
}

// The whole chunks up to the first one holding a character that is not a
// digit; the count of bytes done.
KOVRAND_SIMD_FUNCTION std::size_t DecodeChunks(const char *szText, std::size_t iLength,
                                               std::uint8_t *pData)
{
    std::size_t i = 0;
    for (; i + kChunk <= iLength; i += kChunk) {
        BYTES16 a, b;
        std::memcpy(&a, szText + 2 * i, kChunk);
        std::memcpy(&b, szText + 2 * i + kChunk, kChunk);
        // A character is a digit when it lies in '0'-'9' or in 'A'-'F'
        // (unsigned differences, so that everything below wraps high).
        const BYTES16 da = a - '0', db = b - '0';
        const BYTES16 ua = a - 'A', ub = b - 'A';
        const BYTES16 digitA = BYTES16(da < 10), digitB = BYTES16(db < 10);
        const BYTES16 letterA = BYTES16(ua < 6), letterB = BYTES16(ub < 6);
        const BYTES16 valid = (digitA | letterA) & (digitB | letterB);
        std::uint64_t qwValid[2];
        std::memcpy(qwValid, &valid, sizeof qwValid);
        if ((qwValid[0] & qwValid[1]) != ~std::uint64_t(0))
            break;
        const BYTES16 va = (da & digitA) | ((ua + 10) & letterA);
        const BYTES16 vb = (db & digitB) | ((ub + 10) & letterB);
        const BYTES16 high = __builtin_shufflevector(va, vb, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20,
                                                     22, 24, 26, 28, 30);
        const BYTES16 low = __builtin_shufflevector(va, vb, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21,
                                                    23, 25, 27, 29, 31);
        // Shifted as 16-bit lanes, one operation: a digit's value shifted
        // by 4 stays inside its byte.
        const BYTES16 bytes = BYTES16(WORDS8(high) << 4) | low;
        std::memcpy(pData + i, &bytes, kChunk);
    }
    return i;
}

} // namespace

void HexEncode(const std::uint8_t *pData, std::size_t iLength, char *szText)
{
    std::size_t i = SimdAvailable() ? EncodeChunks(pData, iLength, szText) : 0;
    for (szText += 2 * i; i < iLength; ++i) {
        *szText++ = kDigits[pData[i] >> 4];
        *szText++ = kDigits[pData[i] & 0x0F];
    }
    *szText = '\0';
}

// The plain loop takes the rest, and finds the character that stopped the
// chunks.
bool HexDecode(const char *szText, std::size_t iLength, std::uint8_t *pData)
{
    for (std::size_t i = SimdAvailable() ? DecodeChunks(szText, iLength, pData) : 0; i < iLength;
         ++i) {
        const int iHigh = DigitValue(szText[2 * i]);
        const int iLow = DigitValue(szText[2 * i + 1]);
        if (iHigh < 0 || iLow < 0)
            return false;
        pData[i] = std::uint8_t(iHigh << 4 | iLow);
    }
    return true;
}

} // namespace kovrand::crypto
