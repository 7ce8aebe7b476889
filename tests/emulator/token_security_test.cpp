// SPDX-License-Identifier: BSD-2-Clause
// Codes, retry counters, blocking, the security state, command 4 and the
// initialisation command of the firmware model.
#include <gtest/gtest.h>

#include "emulator/virtual_token.h"
#include "support/wire_frames.h"
#include "token_frames.h"

namespace kovrand::emulator {
namespace {

using kovrand::test::wire::FrameOf;
using test::CodeFrame;
using test::CodeOf;
using test::Frame;
namespace wire = kovrand::test::wire;
using test::Status;

// Exercises the two code levels of the firmware model: presenting a code with command 0x0D,
// changing it with 0x0E, and setting up both levels at once with the initialisation command. A
// right code sets the security state to its level, and that state then decides which changes and
// initialisations are allowed. Wrong codes use up a retry counter; at zero the level answers 0x63
// until its code is changed. The fixture gives each of its tests a token with both codes set,
// while the factory and initialisation tests build their own.
class TokenSecurity : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The limits differ, 3 tries for level 1 and 2 for level 2, so a mix-up of the two
        // counters would show.
        m_Token.SetPin(1, "user", 3);
        m_Token.SetPin(2, "admin", 2);
    }
    std::uint8_t Verify(int iLevel, const std::string &strPin)
    {
        return Status(m_Token.Process(CodeFrame(0x0D, static_cast<std::uint8_t>(iLevel), strPin)));
    }
    std::uint8_t Change(int iLevel, const std::string &strPin)
    {
        // The frame carries only the new code. The right to change it comes from the security
        // state, not from the old code.
        return Status(m_Token.Process(CodeFrame(0x0E, static_cast<std::uint8_t>(iLevel), strPin)));
    }
    CVirtualToken m_Token;
};

TEST_F(TokenSecurity, RightCodeSetsTheStateAndRefillsTheCounter)
{
    ASSERT_EQ(Verify(1, "wrong"), 0x61);
    EXPECT_EQ(m_Token.RetriesLeft(1), 2);
    EXPECT_EQ(Verify(1, "user"), 0x5A);
    EXPECT_EQ(m_Token.SecurityState(), 1);
    EXPECT_EQ(m_Token.RetriesLeft(1), 3);
    // The state is replaced by the level presented last, so 1 becomes 2 without a reset in
    // between.
    EXPECT_EQ(Verify(2, "admin"), 0x5A);
    EXPECT_EQ(m_Token.SecurityState(), 2);
    EXPECT_EQ(Status(m_Token.Process(Frame(0x0F))), 0x5A);
    EXPECT_EQ(m_Token.SecurityState(), 0);
}

TEST_F(TokenSecurity, WrongCodesBlockTheLevel)
{
    ASSERT_EQ(Verify(2, "admin"), 0x5A);
    EXPECT_EQ(Verify(1, "x"), 0x61);
    EXPECT_EQ(Verify(1, "y"), 0x61);
    EXPECT_EQ(m_Token.SecurityState(), 2); // a wrong code leaves the state alone
    // The third failure brings the counter from 1 to 0 but is itself still answered 0x61; 0x63
    // starts with the next try.
    EXPECT_EQ(Verify(1, "z"), 0x61);
    EXPECT_EQ(m_Token.RetriesLeft(1), 0);
    EXPECT_EQ(Verify(1, "user"), 0x63); // blocked: even the right code
    EXPECT_EQ(Verify(1, "x"), 0x63);
    EXPECT_EQ(m_Token.RetriesLeft(1), 0);
}

TEST_F(TokenSecurity, ChangingTheCodeUnblocksTheLevel)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Verify(1, "bad"), 0x61);
    ASSERT_EQ(Verify(1, "user"), 0x63);
    // A blocked level 1 cannot reach its own state any more, so the way out is through level 2.
    ASSERT_EQ(Verify(2, "admin"), 0x5A);
    ASSERT_EQ(Change(1, "fresh"), 0x5A);
    // The change also refills the counter to its limit; otherwise the new code would be blocked as
    // well.
    EXPECT_EQ(m_Token.RetriesLeft(1), 3);
    EXPECT_EQ(m_Token.Code(1), CodeOf("fresh"));
    EXPECT_EQ(Verify(1, "fresh"), 0x5A);
}

TEST_F(TokenSecurity, ChangeNeedsTheLevelsState)
{
    EXPECT_EQ(Change(1, "n"), 0x61); // state 0
    ASSERT_EQ(Verify(1, "user"), 0x5A);
    EXPECT_EQ(Change(2, "n"), 0x61); // state 1 is not enough for level 2
    // State 1 is enough for level 1's own code, and state 2 covers both levels.
    EXPECT_EQ(Change(1, "n1"), 0x5A);
    ASSERT_EQ(Verify(2, "admin"), 0x5A);
    EXPECT_EQ(Change(2, "n2"), 0x5A);
    EXPECT_EQ(m_Token.Code(2), CodeOf("n2"));
}

TEST_F(TokenSecurity, ChangeChecksItsXorByte)
{
    ASSERT_EQ(Verify(2, "admin"), 0x5A);
    TokenFrame frame = CodeFrame(0x0E, 1, "n");
    // Data byte 8 is the XOR byte that follows the eight code bytes.
    frame[4 + 8] ^= 0x80;
    // The frame's own check byte has to be right again, or the 0x62 would come from that and prove
    // nothing about the XOR byte.
    test::SealFrame(frame);
    EXPECT_EQ(Status(m_Token.Process(frame)), 0x62);
    EXPECT_EQ(m_Token.Code(1), CodeOf("user"));
}

TEST_F(TokenSecurity, LevelsOutsideOneAndTwoAre62)
{
    for (std::uint8_t bLevel : {0, 3, 0xFF}) {
        EXPECT_EQ(Status(m_Token.Process(CodeFrame(0x0D, bLevel, "user"))), 0x62);
        // The state is 0 here, where a change of level 1 or 2 gets 0x61, so 0x62 shows that the
        // level is checked before the state.
        EXPECT_EQ(Status(m_Token.Process(CodeFrame(0x0E, bLevel, "user"))), 0x62);
    }
}

TEST(TokenSecurityFactory, ALevelWithoutCodeRefusesEveryPresentation)
{
    CVirtualToken token;
    EXPECT_EQ(Status(token.Process(CodeFrame(0x0D, 1, ""))), 0x61);
    EXPECT_EQ(Status(token.Process(CodeFrame(0x0D, 2, ""))), 0x61);
    // A presentation to a level without a code costs no try: the counter stays at the factory's
    // 15.
    EXPECT_EQ(token.RetriesLeft(1), 15);
    EXPECT_EQ(token.SecurityState(), 0);
}

TEST(TokenStatus, ReportsStateConfigAndInformationBytes)
{
    TOKEN_IDENTITY identity;
    identity.abInfo = {9, 8, 7, 6};
    CVirtualToken token(FactoryTokenState(identity));
    token.SetPin(1, "p");
    ASSERT_EQ(Status(token.Process(CodeFrame(0x0D, 1, "p"))), 0x5A);
    const TokenFrame reply = token.Process(Frame(0x04));
    ASSERT_EQ(Status(reply), 0x5A);
    // In order: state 1, configuration 2, the four information bytes, then zeros.
    const std::vector<std::uint8_t> expected = {1, 2, 9, 8, 7, 6, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 4, reply.begin() + 12), expected);
}

TEST(TokenInitialise, SetsCodesCountsAndConfig)
{
    CVirtualToken token;
    ASSERT_EQ(Status(token.Process(FrameOf(wire::kInitOneTwo))), 0x5A);
    EXPECT_EQ(token.Code(1), wire::kCodeOne);
    EXPECT_EQ(token.Code(2), wire::kCodeTwo);
    EXPECT_EQ(token.RetryLimit(1), 4);
    EXPECT_EQ(token.RetriesLeft(1), 4);
    EXPECT_EQ(token.RetryLimit(2), 15);
    EXPECT_EQ(token.Config(), 3);
    EXPECT_EQ(Status(token.Process(CodeFrame(0x0D, 2, "two"))), 0x5A);
}

TEST(TokenInitialise, MalformedFramesAre62)
{
    struct CASE {
        const char *szName;
        std::size_t iByte; // frame byte to change
        std::uint8_t bValue;
    };
    // The data starts at frame byte 4, hence the offsets. The configuration and count values lie
    // just outside the accepted ranges, 2 to 4 and 1 to 15.
    const CASE cases[] = {
        {"guard 1", 2, 0x00},         {"guard 2", 3, 0x00},     {"marker", 4, 0x00},
        {"fixed 1", 4 + 26, 0},       {"fixed 2", 4 + 27, 0},   {"code 1 xor", 4 + 9, 0x5C},
        {"code 2 xor", 4 + 18, 0x5C}, {"config 1", 4 + 19, 1},  {"config 5", 4 + 19, 5},
        {"count 0", 4 + 20, 0},       {"count 16", 4 + 23, 16}, {"mask", 4 + 22, 0x0F},
    };
    for (const CASE &c : cases) {
        CVirtualToken token;
        TokenFrame frame = FrameOf(wire::kInitUA);
        // If the byte already holds the value, storing it would leave a valid frame, so its bits
        // are inverted instead: 0x00 becomes 0xFF.
        if (frame[c.iByte] == c.bValue)
            frame[c.iByte] ^= 0xFF;
        else
            frame[c.iByte] = c.bValue;
        test::SealFrame(frame);
        EXPECT_EQ(Status(token.Process(frame)), 0x62) << c.szName;
        // A rejected frame must not leave a code behind from a half-done initialisation.
        EXPECT_FALSE(token.IsCodeSet(2)) << c.szName;
    }
}

TEST(TokenInitialise, OnceTheLevel2CodeIsSetOnlyState2MayInitialise)
{
    CVirtualToken token;
    // No level 2 code exists yet, so the first initialisation passes in state 0.
    ASSERT_EQ(Status(token.Process(FrameOf(wire::kInitUA))), 0x5A);
    EXPECT_EQ(Status(token.Process(FrameOf(wire::kInitU2A2))), 0x61);
    ASSERT_EQ(Status(token.Process(CodeFrame(0x0D, 1, "u"))), 0x5A);
    // State 1 is not enough either, and the code check below shows that the refused frame changed
    // nothing.
    EXPECT_EQ(Status(token.Process(FrameOf(wire::kInitU2A2))), 0x61);
    EXPECT_EQ(token.Code(1), wire::kCodeU);
    ASSERT_EQ(Status(token.Process(CodeFrame(0x0D, 2, "a"))), 0x5A);
    EXPECT_EQ(Status(token.Process(FrameOf(wire::kInitU2A2))), 0x5A);
    EXPECT_EQ(token.Code(2), wire::kCodeA2);
    EXPECT_EQ(token.Config(), 4);
}

} // namespace
} // namespace kovrand::emulator
