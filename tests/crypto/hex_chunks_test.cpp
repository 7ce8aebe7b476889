// SPDX-License-Identifier: BSD-2-Clause
// The hexadecimal text in sixteen-byte chunks against a character-by-
// character statement of the format: every byte value both ways, every
// character in every position of a chunk, and lengths around the chunk size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/hex.h"

namespace {

using kovrand::crypto::HexDecode;
using kovrand::crypto::HexEncode;
using Bytes = std::vector<std::uint8_t>;

std::string ReferenceText(const Bytes &data)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string strText;
    for (std::uint8_t b : data) {
        strText += kDigits[b >> 4];
        strText += kDigits[b & 15];
    }
    return strText;
}

int ReferenceDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

Bytes Counting(std::size_t n, std::uint8_t bStart)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t(bStart + 73 * i);
    return b;
}

TEST(HexChunks, EncodesAndDecodesEveryLengthAroundTheChunk)
{
    for (std::size_t n = 0; n <= 70; ++n) {
        SCOPED_TRACE(n);
        const Bytes data = Counting(n, std::uint8_t(n));
        std::string strText(2 * n + 1, '?');
        HexEncode(data.data(), n, strText.data());
        EXPECT_EQ(strText.substr(0, 2 * n), ReferenceText(data));
        EXPECT_EQ(strText[2 * n], '\0');
        Bytes back(n);
        ASSERT_TRUE(HexDecode(strText.data(), n, back.data()));
        EXPECT_EQ(back, data);
    }
}

TEST(HexChunks, EveryByteValueBothWays)
{
    Bytes data(256);
    for (int i = 0; i < 256; ++i)
        data[std::size_t(i)] = std::uint8_t(i);
    std::string strText(513, '\0');
    HexEncode(data.data(), data.size(), strText.data());
    EXPECT_EQ(strText.substr(0, 512), ReferenceText(data));
    Bytes back(256);
    ASSERT_TRUE(HexDecode(strText.data(), back.size(), back.data()));
    EXPECT_EQ(back, data);
}

// Each of the 256 characters in each of the 32 positions of a chunk's text
// (and in the tail after it): accepted exactly when it is a digit, and then
// with its value.
TEST(HexChunks, EveryCharacterInEveryPosition)
{
    const Bytes data = Counting(17, 5); // one chunk and a tail byte
    const std::string strValid = ReferenceText(data);
    for (std::size_t iPos = 0; iPos < strValid.size(); ++iPos) {
        for (int c = 0; c < 256; ++c) {
            std::string strText = strValid;
            strText[iPos] = char(c);
            Bytes back(data.size());
            const bool bDecoded = HexDecode(strText.data(), back.size(), back.data());
            const int iDigit = ReferenceDigit(static_cast<unsigned char>(c));
            ASSERT_EQ(bDecoded, iDigit >= 0) << "position " << iPos << " character " << c;
            if (!bDecoded)
                continue;
            Bytes expected = data;
            std::uint8_t &b = expected[iPos / 2];
            b = iPos % 2 == 0 ? std::uint8_t(iDigit << 4 | (b & 15))
                              : std::uint8_t((b & 0xF0) | iDigit);
            ASSERT_EQ(back, expected) << "position " << iPos << " character " << c;
        }
    }
}

} // namespace
