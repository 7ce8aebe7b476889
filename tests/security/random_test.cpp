// SPDX-License-Identifier: BSD-2-Clause
// Token random numbers mixed into the caller's buffer by kovr_GenRandom.
#include <numeric>

#include "security_fixture.h"

namespace kovrand::test {
namespace {

using emulator::Stage;

// Checks kovr_GenRandom against what the virtual token really answered, so no random value is
// written down here. The mixing tests fill a buffer with a known pattern, make the call, collect
// the token's replies from the platform's trace and compute the expected bytes from them by XOR.
// The fault cases make one exchange fail and expect the same sum to hold for the replies that did
// arrive. A test that looks at one call of several clears the trace first.
class RandomTest : public SecurityTest {
protected:
    // The random data bytes of every command 1 after the context check that
    // the token answered, in order.
    std::vector<std::array<std::uint8_t, 8>> RandomReplies() const
    {
        std::vector<std::array<std::uint8_t, 8>> replies;
        for (const EXCHANGE_RECORD &record : m_Platform.Trace()) {
            // Exchange 0 belongs to the context check and is left out whatever its command code. A
            // failed exchange is left out too, so that its block counts as not mixed.
            if (record.qwIndex == 0 || record.abRequest[1] != device::cmd::kGetRandom ||
                record.eFailed != Stage::None)
                continue;
            std::array<std::uint8_t, 8> data{};
            // The eight data bytes are bytes 4 to 11 of the reply.
            std::copy(record.abReply.begin() + 4, record.abReply.begin() + 12, data.begin());
            replies.push_back(data);
        }
        return replies;
    }

    static std::vector<std::uint8_t> Pattern(std::size_t iLength)
    {
        std::vector<std::uint8_t> bytes(iLength);
        // Up to 256 bytes the values all differ, so a shifted or swapped block cannot go
        // unnoticed.
        std::iota(bytes.begin(), bytes.end(), std::uint8_t(0x30));
        return bytes;
    }

    // old XOR the first replies, block by block; bytes past the replies unchanged.
    static std::vector<std::uint8_t> Mixed(std::vector<std::uint8_t> bytes,
                                           const std::vector<std::array<std::uint8_t, 8>> &replies)
    {
        // The shorter of the two inputs ends the loop. With 13 bytes and two replies, bytes 8 to
        // 12 take the first five bytes of the second reply; with 8 bytes the second reply is not
        // used at all.
        for (std::size_t i = 0; i < bytes.size() && i / 8 < replies.size(); ++i)
            bytes[i] ^= replies[i / 8][i % 8];
        return bytes;
    }
};

TEST_F(RandomTest, SendsOneCommandPerEightBytesPlusOne)
{
    struct {
        // The count is uLength / 8 + 1: 13 bytes give 1 + 1 = 2 commands, and 16 bytes give 2 + 1
        // = 3, the last of which adds nothing to the buffer.
        std::uint32_t uLength;
        std::size_t nCommands;
    } const cases[] = {{8, 2}, {5, 1}, {1, 1}, {13, 2}, {16, 3}, {100, 13}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.uLength << " bytes");
        m_Platform.ClearTrace();
        std::vector<std::uint8_t> buffer = Pattern(c.uLength);
        ASSERT_EQ(kovr_GenRandom(m_pContext, 0, buffer.data(), c.uLength), KOVR_OK);
        EXPECT_EQ(CommandsAfterCheck(),
                  std::vector<COMMAND_TRIPLE>(c.nCommands, COMMAND_TRIPLE{1, 0, 0}));
        EXPECT_EQ(buffer, Mixed(Pattern(c.uLength), RandomReplies()));
        // Without this, an empty list of replies and an untouched buffer would agree with each
        // other above.
        EXPECT_NE(buffer, Pattern(c.uLength));
    }
}

TEST_F(RandomTest, TwoCallsMixTwoTokenOutputsIntoTheOldContent)
{
    std::vector<std::uint8_t> buffer = Pattern(12);
    ASSERT_EQ(kovr_GenRandom(m_pContext, 0, buffer.data(), 12), KOVR_OK);
    const auto first = RandomReplies();
    // Keeps the first call's replies out of the second list.
    m_Platform.ClearTrace();
    ASSERT_EQ(kovr_GenRandom(m_pContext, 0x7FFF, buffer.data(), 12), KOVR_OK); // any reserved value
    const auto second = RandomReplies();
    // The nesting shows that the second call works on the first one's result instead of starting
    // from fresh bytes.
    EXPECT_EQ(buffer, Mixed(Mixed(Pattern(12), first), second));
}

TEST_F(RandomTest, NullBufferOrZeroLengthIsRefusedBeforeAnyCommand)
{
    std::uint8_t abBuffer[8] = {};
    EXPECT_EQ(kovr_GenRandom(m_pContext, 0, nullptr, 8), KOVR_E_INVALID_ARG);
    EXPECT_TRUE(CommandsAfterCheck().empty());
    m_Platform.ClearTrace();
    EXPECT_EQ(kovr_GenRandom(m_pContext, 0, abBuffer, 0), KOVR_E_INVALID_ARG);
    EXPECT_TRUE(CommandsAfterCheck().empty());
}

struct RANDOM_FAULT_CASE {
    const char *szName;
    std::uint32_t uLength;
    std::uint64_t qwFailAt; // exchange index; 0 is the context check
    Stage eStage;
    KOVR_STATUS dwExpected;
    // Includes the command that fails.
    std::size_t nCommands;
};

class RandomFaultTest : public RandomTest,
                        public ::testing::WithParamInterface<RANDOM_FAULT_CASE> {};

TEST_P(RandomFaultTest, FailedCommandEndsTheCallWithItsResult)
{
    const RANDOM_FAULT_CASE &c = GetParam();
    // Has to be set before the call, as it names an exchange still to come.
    m_Platform.FailExchange(c.qwFailAt, c.eStage);
    std::vector<std::uint8_t> buffer = Pattern(c.uLength);
    EXPECT_EQ(kovr_GenRandom(m_pContext, 0, buffer.data(), c.uLength), c.dwExpected);
    EXPECT_EQ(CommandsAfterCheck().size(), c.nCommands);
    // Blocks mixed before the failure stay mixed, the rest keeps its old bytes.
    EXPECT_EQ(buffer, Mixed(Pattern(c.uLength), RandomReplies()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RandomFaultTest,
    ::testing::Values(
        RANDOM_FAULT_CASE{"SecondBlockOf24", 24, 2, Stage::Read, TOKEN_E_GET_FEATURE, 2},
        RANDOM_FAULT_CASE{"FirstBlockOf8", 8, 1, Stage::Write, TOKEN_E_SET_FEATURE, 1},
        // The tail was not randomised: that is an error, not a success.
        RANDOM_FAULT_CASE{"TailOf13", 13, 2, Stage::Read, TOKEN_E_GET_FEATURE, 2},
        RANDOM_FAULT_CASE{"TailOf5", 5, 1, Stage::Flush, TOKEN_E_FLUSH, 1},
        // No tail: the closing command's result does not matter.
        RANDOM_FAULT_CASE{"ClosingCommandOf8", 8, 2, Stage::Read, KOVR_OK, 2}),
    [](const auto &info) { return std::string(info.param.szName); });

TEST_F(RandomTest, BlockedStatusOfTheTokenIsPassedThrough)
{
    m_Platform.ForceStatus(1, 0x63);
    std::uint8_t abBuffer[3] = {1, 2, 3};
    EXPECT_EQ(kovr_GenRandom(m_pContext, 0, abBuffer, 3), TOKEN_E_STATUS_63);
    // The three bytes are a tail without a full block, and they must survive the refusal.
    EXPECT_EQ(abBuffer[0], 1);
    EXPECT_EQ(abBuffer[2], 3);
}

} // namespace
} // namespace kovrand::test
