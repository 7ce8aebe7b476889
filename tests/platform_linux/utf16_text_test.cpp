// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/utf16_text.h"

namespace {

using kovrand::platform::hidraw::Utf8ToUtf16Le;

// The UTF-16 units written, up to and without the terminator.
std::vector<std::uint16_t> Units(const std::uint8_t *pBuffer, std::size_t iSize)
{
    std::vector<std::uint16_t> units;
    // The bound i + 1 < iSize leaves out an odd last byte, so a 7-byte buffer is read as three
    // units.
    for (std::size_t i = 0; i + 1 < iSize; i += 2) {
        // Low byte first: E9 00 becomes 0x00E9. The shift binds tighter than the OR.
        const std::uint16_t wUnit = std::uint16_t(pBuffer[i] | pBuffer[i + 1] << 8);
        if (wUnit == 0)
            break;
        units.push_back(wUnit);
    }
    return units;
}

// The expected units leave out the terminator, as Units does.
struct TEXT_CASE {
    const char *szName;
    std::string strText;
    std::vector<std::uint16_t> vecUnits;
};

class Utf16Text : public testing::TestWithParam<TEXT_CASE> {};

TEST_P(Utf16Text, ConvertsToLittleEndianUnits)
{
    std::array<std::uint8_t, 1024> abBuffer;
    // With a non-zero fill, a terminator that was not written shows up as extra 0xAAAA units.
    abBuffer.fill(0xAA);
    ASSERT_TRUE(Utf8ToUtf16Le(GetParam().strText, abBuffer.data(), abBuffer.size()));
    EXPECT_EQ(Units(abBuffer.data(), abBuffer.size()), GetParam().vecUnits);
}

// U+1D11E less 0x10000 is 0xD11E; its top ten bits, 0x34, give 0xD834 and its low ten, 0x11E, give
// 0xDD1E. In the malformed rows each offending byte becomes one 0xFFFD, so three bad bytes give
// three.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf16Text,
    testing::Values(TEXT_CASE{"Ascii", "HID Token", {'H', 'I', 'D', ' ', 'T', 'o', 'k', 'e', 'n'}},
                    TEXT_CASE{"TwoAndThreeBytes", "\xC3\xA9\xE2\x82\xAC", {0x00E9, 0x20AC}},
                    TEXT_CASE{"SurrogatePair", "\xF0\x9D\x84\x9E", {0xD834, 0xDD1E}},
                    TEXT_CASE{"InvalidLead", "a\xFFz", {'a', 0xFFFD, 'z'}},
                    TEXT_CASE{"Overlong", "\xC0\xAF", {0xFFFD, 0xFFFD}},
                    TEXT_CASE{"EncodedSurrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
                    TEXT_CASE{"CutShort", "x\xE2\x82", {'x', 0xFFFD, 0xFFFD}},
                    TEXT_CASE{"Empty", "", {}}),
    [](const testing::TestParamInfo<TEXT_CASE> &info) { return info.param.szName; });

TEST(Utf16TextBounds, NeverWritesPastTheBufferAndAlwaysTerminates)
{
    std::array<std::uint8_t, 16> abBuffer;
    abBuffer.fill(0xAA);
    // Room for three units and the terminator in eight bytes.
    ASSERT_TRUE(Utf8ToUtf16Le("ABCDEF", abBuffer.data(), 8));
    EXPECT_EQ(Units(abBuffer.data(), 8), (std::vector<std::uint16_t>{'A', 'B', 'C'}));
    EXPECT_EQ(abBuffer[6], 0);
    EXPECT_EQ(abBuffer[7], 0);
    EXPECT_EQ(abBuffer[8], 0xAA);

    // A pair is never cut in half; an odd byte at the end stays untouched.
    abBuffer.fill(0xAA);
    // Seven bytes hold three units, but 'A', the pair and the terminator need four, so the pair is
    // dropped whole.
    ASSERT_TRUE(Utf8ToUtf16Le("A\xF0\x9D\x84\x9E", abBuffer.data(), 7));
    EXPECT_EQ(Units(abBuffer.data(), 7), (std::vector<std::uint16_t>{'A'}));
    EXPECT_EQ(abBuffer[6], 0xAA);

    abBuffer.fill(0xAA);
    // One byte cannot hold even the terminator, so the call fails and writes nothing.
    EXPECT_FALSE(Utf8ToUtf16Le("A", abBuffer.data(), 1));
    EXPECT_EQ(abBuffer[0], 0xAA);
}

} // namespace
