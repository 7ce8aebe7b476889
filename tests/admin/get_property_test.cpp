// SPDX-License-Identifier: BSD-2-Clause
// Reading properties: the size rules of every number, and the values that
// come from the context and the token.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "admin_fixture.h"

namespace kovrand::test {
namespace {

using GetPropertyTest = AdminTest;

// Reads properties through the fixture's Get and GetInt helpers and compares the status, the bytes
// delivered and the bytes left alone. Get hands back a buffer of the requested size prefilled with
// kCanary, so a test can tell an untouched byte from a written zero. Figures are first read on a
// factory token and then again after a change, such as a new file or another security state. The
// version test runs one body over several tokens, each built with its own release number before
// the test starts.
TEST_F(GetPropertyTest, SizeRulesOfEveryNumber)
{
    // Without the system files a PROP_LABEL read of 32 bytes would end in KOVR_E_NO_FILE instead
    // of KOVR_OK.
    CreateSystemFiles();
    // The integer properties are refused at each tested size but 4, larger ones included. The
    // records have a least size and accept more, so they are tried on both sides of it, such as 14
    // and 15 for the status. Numbers that cannot be read get 64 bytes, so a short buffer cannot be
    // the cause of their refusal.
    const struct {
        std::int32_t iProperty;
        std::uint32_t uSize;
        KOVR_STATUS expected;
    } cases[] = {
        {PROP_CONSTANT, 4, KOVR_OK},
        {PROP_CONSTANT, 8, KOVR_E_INVALID_ARG},
        {PROP_CONSTANT, 3, KOVR_E_INVALID_ARG},
        {PROP_CAPACITY, 4, KOVR_OK},
        {PROP_CAPACITY, 5, KOVR_E_INVALID_ARG},
        {PROP_FREE_PROTECTED, 4, KOVR_OK},
        {PROP_FREE_PROTECTED, 8, KOVR_E_INVALID_ARG},
        {PROP_FREE_OPEN, 4, KOVR_OK},
        {PROP_FREE_OPEN, 2, KOVR_E_INVALID_ARG},
        {PROP_SPACE_INFO, 31, KOVR_E_INVALID_ARG},
        {PROP_SPACE_INFO, 32, KOVR_OK},
        {PROP_SPACE_INFO, 40, KOVR_OK},
        {PROP_TOKEN_STATUS, 14, KOVR_E_INVALID_ARG},
        {PROP_TOKEN_STATUS, 15, KOVR_OK},
        {PROP_VERSION, 3, KOVR_E_INVALID_ARG},
        {PROP_VERSION, 4, KOVR_OK},
        {PROP_SERIAL, 7, KOVR_E_INVALID_ARG},
        {PROP_SERIAL, 8, KOVR_OK},
        {PROP_LABEL, 31, KOVR_E_INVALID_ARG},
        {PROP_LABEL, 32, KOVR_OK},
        // Numbers that are not read: unknown ones and those only set.
        {2, 64, KOVR_E_INVALID_ARG},
        {16, 64, KOVR_E_INVALID_ARG},
        {-1, 64, KOVR_E_INVALID_ARG},
        {PROP_FLAG_OFF, 64, KOVR_E_INVALID_ARG},
        {PROP_FLAG_ON, 64, KOVR_E_INVALID_ARG},
        {PROP_TOKEN_VALUE, 64, KOVR_E_INVALID_ARG},
        {PROP_INITIALIZE, 64, KOVR_E_INVALID_ARG},
    };
    for (const auto &c : cases) {
        std::vector<std::uint8_t> buffer;
        EXPECT_EQ(Get(c.iProperty, c.uSize, &buffer), c.expected)
            << "property " << c.iProperty << ", size " << c.uSize;
        // Only refusals are compared here; what a successful read delivers is checked by the tests
        // below.
        if (c.expected != KOVR_OK) {
            EXPECT_EQ(buffer, std::vector<std::uint8_t>(c.uSize, kCanary))
                << "property " << c.iProperty << " wrote on failure";
        }
    }
}

TEST_F(GetPropertyTest, ReservedArgumentAndNullBufferAreRefused)
{
    // PROP_CONSTANT reads as 3, so a refused call that still wrote its value would change this
    // zero.
    std::int32_t iValue = 0;
    EXPECT_EQ(kovr_GetProperty(m_pContext, PROP_CONSTANT, 1, &iValue, 4), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_GetProperty(m_pContext, PROP_CONSTANT, 0, nullptr, 4), KOVR_E_INVALID_ARG);
    EXPECT_EQ(iValue, 0);
    EXPECT_EQ(kovr_GetProperty(nullptr, PROP_CONSTANT, 0, &iValue, 4), KOVR_E_BAD_CONTEXT);
}

TEST_F(GetPropertyTest, ContextFiguresOfAFactoryToken)
{
    // The two free pools add up to 1456 bytes, 32 less than the capacity, so the capacity is not
    // the sum of the free figures even on a factory token.
    EXPECT_EQ(GetInt(PROP_CONSTANT), 3);
    EXPECT_EQ(GetInt(PROP_CAPACITY), 1488);
    EXPECT_EQ(GetInt(PROP_FREE_OPEN), 480);
    EXPECT_EQ(GetInt(PROP_FREE_PROTECTED), 976);
    std::vector<std::uint8_t> space;
    ASSERT_EQ(Get(PROP_SPACE_INFO, 32, &space), KOVR_OK);
    // Bytes 4 to 7 hold the sum of both pools, low byte first: 1456 is 0x05B0, so space[4] is 0xB0
    // and space[5] is 0x05.
    EXPECT_EQ(space[4] | space[5] << 8 | space[6] << 16 | space[7] << 24, 480 + 976);

    // A protected file counts toward its pool and the space record.
    SetSecurityState(1);
    ASSERT_EQ(CreateData(1, 100, 1, 1), KOVR_OK);
    // Space is taken in units of 16 bytes: 100 bytes need 7 units, or 112 bytes, and the pool
    // falls from 976 to 864.
    EXPECT_EQ(GetInt(PROP_FREE_PROTECTED), 976 - 7 * 16);
    ASSERT_EQ(Get(PROP_SPACE_INFO, 32, &space), KOVR_OK);
    EXPECT_EQ(space[4] | space[5] << 8, 480 + 976 - 7 * 16);
}

TEST_F(GetPropertyTest, TokenStatusIsInformationAndStateThenZeros)
{
    SetSecurityState(2);
    std::vector<std::uint8_t> status;
    ASSERT_EQ(Get(PROP_TOKEN_STATUS, 20, &status), KOVR_OK);
    std::vector<std::uint8_t> expected = {0x4B, 0x56, 0x01, 0x00, 2};
    // The order of the two resizes matters, because each fills only the elements it adds: zeros up
    // to byte 15, then canaries up to byte 20.
    expected.resize(15, 0);
    expected.resize(20, kCanary); // nothing beyond the 15 bytes
    EXPECT_EQ(status, expected);
}

TEST_F(GetPropertyTest, FailedStatusQueryIsRefused)
{
    // Exchanges: the export's context check, then command 4.
    m_Platform.ForceStatus(1, 0x61);
    std::vector<std::uint8_t> status;
    // The buffer has the full 15 bytes, so the refusal comes from the forced token status and not
    // from the size rule.
    EXPECT_EQ(Get(PROP_TOKEN_STATUS, 15, &status), KOVR_E_REFUSED);
    EXPECT_EQ(status, std::vector<std::uint8_t>(15, kCanary));
}

TEST_F(GetPropertyTest, SerialValuesThenTheRootIsCurrent)
{
    ASSERT_EQ(MakeDir(0x21), KOVR_OK);
    // The test must start outside the root, or the last check would hold without any move.
    ASSERT_EQ(CurrentDir(), 0x21);
    std::vector<std::uint8_t> serial;
    ASSERT_EQ(Get(PROP_SERIAL, 8, &serial), KOVR_OK);
    // The default serial 0123456789ABCDEF: the second half, then both
    // halves XORed.
    const std::uint32_t dwLow = 0x89ABCDEF, dwId = 0x01234567 ^ 0x89ABCDEF;
    // Both words are stored low byte first: EF CD AB 89, then four bytes of 88, since the XOR of
    // the halves is 0x88888888.
    const std::vector<std::uint8_t> expected = {
        std::uint8_t(dwLow),       std::uint8_t(dwLow >> 8), std::uint8_t(dwLow >> 16),
        std::uint8_t(dwLow >> 24), std::uint8_t(dwId),       std::uint8_t(dwId >> 8),
        std::uint8_t(dwId >> 16),  std::uint8_t(dwId >> 24)};
    EXPECT_EQ(serial, expected);
    // Reading the serial has a side effect: the caller's current directory is lost and the root
    // takes its place.
    EXPECT_EQ(CurrentDir(), 0);
}

TEST_F(GetPropertyTest, LabelWithoutLabelFileIsNoFile)
{
    std::vector<std::uint8_t> label;
    EXPECT_EQ(Get(PROP_LABEL, 32, &label), KOVR_E_NO_FILE);
    EXPECT_EQ(label, std::vector<std::uint8_t>(32, kCanary));
}

// The token's USB release number and the version bytes it gives.
struct VERSION_CASE {
    std::uint16_t wRelease;
    std::vector<std::uint8_t> expected;
};

class VersionTest : public AdminTest, public ::testing::WithParamInterface<VERSION_CASE> {
protected:
    emulator::TOKEN_OPTIONS FirstTokenOptions() const override
    {
        // The options not named here keep their defaults. GetParam() can be used because gtest
        // sets the parameter before it constructs the fixture.
        return {.wVersion = GetParam().wRelease};
    }
};

// The high byte gives the first version byte and the low byte the second: 0x0110 gives 10, 0x011A
// stops at the A and gives 1, and 0x01A5 starts with a letter and gives 0.
TEST_P(VersionTest, ReleaseNumberDigitsAsDecimal)
{
    std::vector<std::uint8_t> version;
    ASSERT_EQ(Get(PROP_VERSION, 6, &version), KOVR_OK);
    std::vector<std::uint8_t> expected = GetParam().expected;
    // Six bytes were asked for but the version has four, so the last two must still be canaries.
    expected.insert(expected.end(), {kCanary, kCanary});
    EXPECT_EQ(version, expected);
}

// The header's examples: a virtual token's 0x0100, then 0x0110 and 0x011A;
// the low byte's hex digits read as decimal up to a letter.
INSTANTIATE_TEST_SUITE_P(Releases, VersionTest,
                         ::testing::Values(VERSION_CASE{0x0100, {1, 0, 16, 0}},
                                           VERSION_CASE{0x0110, {1, 10, 16, 0}},
                                           VERSION_CASE{0x011A, {1, 1, 16, 0}},
                                           VERSION_CASE{0x01A5, {1, 0, 16, 0}},
                                           VERSION_CASE{0x0209, {2, 9, 16, 0}}));

} // namespace
} // namespace kovrand::test
