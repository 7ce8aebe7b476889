// SPDX-License-Identifier: BSD-2-Clause
// The firmware model takes the frames written out for every command (the
// initialisation frame included) and does what each one says.
#include <gtest/gtest.h>

#include "emulator/virtual_token.h"
#include "support/wire_frames.h"

namespace kovrand::emulator {
namespace {

namespace wire = kovrand::test::wire;

// Feeds the written-out frames to the firmware model and checks their effect through its
// inspection methods, so the byte layout of the commands is tested apart from the helpers that
// build frames. Accept sends a frame, expects 0x5A and hands back the reply's 64 data bytes.
// Within a test the frames share one token and build on each other, so their order matters: a
// rewrite is opened before it is staged, and a key is created before it is used. Counting supplies
// the rising byte runs that the frames carry.
std::vector<std::uint8_t> Counting(std::uint8_t bFirst, std::size_t iCount)
{
    std::vector<std::uint8_t> v(iCount);
    for (std::size_t i = 0; i < iCount; ++i)
        v[i] = std::uint8_t(bFirst + i);
    return v;
}

class TokenWire : public ::testing::Test {
protected:
    // The reply's data bytes of a written frame that the token accepts.
    std::vector<std::uint8_t> Accept(const char *szFrame)
    {
        const TokenFrame reply = m_Token.Process(wire::FrameOf(szFrame));
        // A non-fatal check: after a refusal the test goes on, and the frame's text tells which
        // one failed.
        EXPECT_EQ(reply[1], 0x5A) << szFrame;
        return {reply.begin() + 4, reply.begin() + 68};
    }
    CVirtualToken m_Token;
};

TEST_F(TokenWire, StatusFlagValueAndMemoryCommands)
{
    Accept(wire::kGetRandom);
    Accept(wire::kSetTokenFlag);
    EXPECT_EQ(m_Token.Flag(), 1);
    Accept(wire::kSetTokenValue);
    const auto value = m_Token.Value();
    EXPECT_EQ(std::vector<std::uint8_t>(value.begin(), value.end()), Counting(0x11, 8));
    EXPECT_EQ(Accept(wire::kGetStatus)[1], 2); // the factory configuration
    EXPECT_EQ(Accept(wire::kReadCommitted), m_Token.ReadMemory(2, 5 * 64, 64));

    Accept(wire::kOpenRewrite);
    EXPECT_EQ(m_Token.RewriteArea(), 3);
    Accept(wire::kStageBlock);
    Accept(wire::kCompleteRewrite);
    EXPECT_FALSE(m_Token.RewriteOpen());
    // Block 7 starts at byte 7 * 64 = 448 and holds the staged bytes 1 to 64.
    EXPECT_EQ(m_Token.ReadMemory(3, 7 * 64, 64), Counting(1, 64));
}

TEST_F(TokenWire, KeyCommands)
{
    Accept(wire::kCreateKey);
    EXPECT_EQ(m_Token.KeyTable()[4], 0xF5);
    const auto created = m_Token.KeyBytes(4);
    EXPECT_EQ(std::vector<std::uint8_t>(created.begin(), created.end()), Counting(1, 16));
    Accept(wire::kUpdateKey);
    const auto updated = m_Token.KeyBytes(4);
    EXPECT_EQ(std::vector<std::uint8_t>(updated.begin(), updated.end()), Counting(0xF0, 16));
    // The update replaced the key bytes only, so the attribute is still the one from the create.
    EXPECT_EQ(Accept(wire::kGetKeyTable)[4], 0xF5);
    // These two need the slot still filled, so they come before the erase. Only their acceptance
    // is checked here, not their results.
    Accept(wire::kHmacMd5);
    Accept(wire::kTeaBlock);
    Accept(wire::kEraseKeySlot);
    EXPECT_EQ(m_Token.KeyTable()[4], 0);
}

TEST_F(TokenWire, InitialisationAndCodeCommands)
{
    Accept(wire::kInit1111);
    EXPECT_EQ(m_Token.Code(1), wire::kCode1111);
    EXPECT_EQ(m_Token.Code(2), wire::kCode2222);
    EXPECT_EQ(m_Token.RetryLimit(1), 3);
    EXPECT_EQ(m_Token.RetryLimit(2), 15);
    EXPECT_EQ(m_Token.Config(), 2);
    // Brings the token to state 2, which the change of the level 1 code below depends on.
    Accept(wire::kVerifyCode);
    EXPECT_EQ(m_Token.SecurityState(), 2);
    Accept(wire::kChangeCode);
    EXPECT_EQ(m_Token.Code(1), wire::kCode1234);
    Accept(wire::kResetSecurity);
    EXPECT_EQ(m_Token.SecurityState(), 0);
}

} // namespace
} // namespace kovrand::emulator
