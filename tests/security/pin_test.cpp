// SPDX-License-Identifier: BSD-2-Clause
// PIN verification, PIN change and the security-state reset, driven through
// the C API against a virtual token.
#include <cstring>

#include "security_fixture.h"

namespace kovrand::test {
namespace {

using emulator::Stage;

// Gives both token levels a known PIN with three tries each. Levels are numbered from 1 in the
// virtual token but from 0 in kovr_Verify.
class PinTest : public SecurityTest {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        m_pToken->SetPin(1, "1111", 3);
        m_pToken->SetPin(2, "2222", 3);
    }
};

// Picks out the 8-byte code at the start of the frame's data area, for comparison with CodeOf. It
// is meaningful only for verify and change frames.
std::array<std::uint8_t, 8> FrameCode(const EXCHANGE_RECORD &record)
{
    std::array<std::uint8_t, 8> code{};
    std::memcpy(code.data(), record.abRequest.data() + 4, 8);
    return code;
}

TEST_F(PinTest, VerifyAtBothLevelsMovesTheSecurityState)
{
    // API level 0 is token level 1, and success sets the state to the token level's number: 1
    // here, 2 after the next verification.
    EXPECT_EQ(kovr_Verify(m_pContext, 0, "1111", 4), KOVR_OK);
    EXPECT_EQ(m_pToken->SecurityState(), 1);
    EXPECT_EQ(kovr_Verify(m_pContext, 1, "2222", 4), KOVR_OK);
    EXPECT_EQ(m_pToken->SecurityState(), 2);

    const auto verifies = ExchangesOf(device::cmd::kVerifyCode);
    ASSERT_EQ(verifies.size(), 2u);
    EXPECT_EQ(verifies[0].abRequest[2], 1); // token level 1
    EXPECT_EQ(verifies[1].abRequest[2], 2);
    EXPECT_EQ(FrameCode(verifies[0]), CodeOf("1111"));
    EXPECT_EQ(FrameCode(verifies[1]), CodeOf("2222"));
    // The code fills frame[4] to frame[11], and the rest of the data area up to frame[67] must be
    // zero.
    for (int i = 12; i < 68; ++i)
        EXPECT_EQ(verifies[0].abRequest[i], 0) << "data byte " << i - 4;
}

TEST_F(PinTest, WrongCodesCountDownAndBlockTheLevel)
{
    // The limit is 3, so three wrong codes leave 2, 1 and 0 tries.
    for (int iLeft = 2; iLeft >= 0; --iLeft) {
        EXPECT_EQ(kovr_Verify(m_pContext, 0, "9999", 4), KOVR_E_REFUSED);
        EXPECT_EQ(m_pToken->RetriesLeft(1), iLeft);
    }
    // Blocked: the right code is refused too and the state stays put.
    EXPECT_EQ(kovr_Verify(m_pContext, 0, "1111", 4), KOVR_E_REFUSED);
    EXPECT_EQ(m_pToken->SecurityState(), 0);
    // Level 2 is not affected.
    EXPECT_EQ(kovr_Verify(m_pContext, 1, "2222", 4), KOVR_OK);
}

TEST_F(PinTest, PinIsHashedWithExactlyTheLengthGiven)
{
    // Length 5 takes in the literal's terminator, so a different code is sent. This costs one of
    // the three tries, and the correct PIN can still follow.
    EXPECT_EQ(kovr_Verify(m_pContext, 0, "1111", 5), KOVR_E_REFUSED); // the zero counts
    EXPECT_EQ(kovr_Verify(m_pContext, 0, "1111", 4), KOVR_OK);
    const auto verifies = ExchangesOf(device::cmd::kVerifyCode);
    ASSERT_EQ(verifies.size(), 2u);
    EXPECT_EQ(FrameCode(verifies[0]), CodeOf("1111", 5));
}

// A lost reply and an error status from the token both come back as KOVR_E_REFUSED, whereas
// kovr_ResetSecurityState keeps them apart, as ResetFaultTest shows.
TEST_F(PinTest, VerifyCollapsesTransportFailuresIntoRefusal)
{
    m_Platform.FailExchange(1, Stage::Read);
    EXPECT_EQ(kovr_Verify(m_pContext, 0, "1111", 4), KOVR_E_REFUSED);
    m_Platform.ClearTrace();
    m_Platform.ForceStatus(1, 0x62);
    EXPECT_EQ(kovr_Verify(m_pContext, 1, "2222", 4), KOVR_E_REFUSED);
}

// One table serves both functions; the flag decides whether the number is a level for kovr_Verify
// or a change type for kovr_ChangeCode.
struct PIN_ARG_CASE {
    const char *szName;
    bool bChange; // kovr_ChangeCode, else kovr_Verify
    std::int32_t iLevelOrType;
    const char *pPin;
    std::int32_t iLength;
};

class PinArgumentTest : public PinTest, public ::testing::WithParamInterface<PIN_ARG_CASE> {};

TEST_P(PinArgumentTest, RefusedWithInvalidArgumentBeforeAnyCommand)
{
    const PIN_ARG_CASE &c = GetParam();
    const KOVR_STATUS status = c.bChange
                                   ? kovr_ChangeCode(m_pContext, c.iLevelOrType, c.pPin, c.iLength)
                                   : kovr_Verify(m_pContext, c.iLevelOrType, c.pPin, c.iLength);
    EXPECT_EQ(status, KOVR_E_INVALID_ARG);
    EXPECT_TRUE(CommandsAfterCheck().empty());
}

// The valid ranges differ: verify takes levels 0 and 1, while change also takes type 2. Zero
// length is refused for verify only; ChangeCodeToTheEmptyPin shows that change accepts it, even
// with a null PIN. A null PIN with length 4 is refused by both.
INSTANTIATE_TEST_SUITE_P(
    Cases, PinArgumentTest,
    ::testing::Values(PIN_ARG_CASE{"VerifyNullPin", false, 0, nullptr, 4},
                      PIN_ARG_CASE{"VerifyNullPinBadLevel", false, 2, nullptr, 4},
                      PIN_ARG_CASE{"VerifyZeroLength", false, 0, "1111", 0},
                      PIN_ARG_CASE{"VerifyZeroLengthBadLevel", false, 5, "1111", 0},
                      PIN_ARG_CASE{"VerifyNegativeLength", false, 0, "1111", -1},
                      PIN_ARG_CASE{"VerifyLevel2", false, 2, "1111", 4},
                      PIN_ARG_CASE{"VerifyLevelMinus1", false, -1, "1111", 4},
                      PIN_ARG_CASE{"ChangeType3", true, 3, "1111", 4},
                      PIN_ARG_CASE{"ChangeTypeMinus1", true, -1, "1111", 4},
                      PIN_ARG_CASE{"ChangeNullPin", true, 0, nullptr, 4},
                      PIN_ARG_CASE{"ChangeNegativeLength", true, 0, "1111", -4}),
    [](const auto &info) { return std::string(info.param.szName); });

// Type 0 replaces level 1's code at state 1, and type 2 replaces level 2's code at state 2. Type
// 1, which replaces level 1's code from state 2, has its own tests below.
TEST_F(PinTest, ChangeCodeSetsTheLevelCodes)
{
    ASSERT_EQ(kovr_Verify(m_pContext, 0, "1111", 4), KOVR_OK);
    EXPECT_EQ(kovr_ChangeCode(m_pContext, 0, "314159", 6), KOVR_OK);
    EXPECT_EQ(m_pToken->Code(1), CodeOf("314159"));
    ASSERT_EQ(kovr_Verify(m_pContext, 1, "2222", 4), KOVR_OK);
    EXPECT_EQ(kovr_ChangeCode(m_pContext, 2, "27182818", 8), KOVR_OK);
    EXPECT_EQ(m_pToken->Code(2), CodeOf("27182818"));

    // Back at state 0, the two verifications that follow show that the new PINs really work.
    ASSERT_EQ(kovr_ResetSecurityState(m_pContext, 0), KOVR_OK);
    EXPECT_EQ(kovr_Verify(m_pContext, 0, "314159", 6), KOVR_OK);
    EXPECT_EQ(kovr_Verify(m_pContext, 1, "27182818", 8), KOVR_OK);
}

TEST_F(PinTest, ChangeCodeFrameCarriesTheCodeAndItsCheckByte)
{
    ASSERT_EQ(kovr_Verify(m_pContext, 0, "1111", 4), KOVR_OK);
    ASSERT_EQ(kovr_ChangeCode(m_pContext, 0, "0000", 4), KOVR_OK);
    const auto changes = ExchangesOf(device::cmd::kChangeCode);
    ASSERT_EQ(changes.size(), 1u);
    const auto &frame = changes[0].abRequest;
    const auto code = CodeOf("0000");
    // This check byte covers only the eight code bytes and travels right behind them, in
    // frame[12].
    std::uint8_t bXor = 0;
    for (std::uint8_t b : code)
        bXor ^= b;
    EXPECT_EQ(FrameCode(changes[0]), code);
    EXPECT_EQ(frame[2], 1);
    EXPECT_EQ(frame[3], 0);
    EXPECT_EQ(frame[4 + 8], bXor);
    for (int i = 13; i < 68; ++i)
        EXPECT_EQ(frame[i], 0) << "data byte " << i - 4;
    // A second, separate check over the whole frame: the XOR of bytes 1 to 67 goes into byte 68.
    // It includes the code's own check byte and leaves out byte 0.
    std::uint8_t bCheck = 0;
    for (int i = 1; i < 68; ++i)
        bCheck ^= frame[i];
    EXPECT_EQ(frame[68], bCheck);
}

TEST_F(PinTest, ChangeCodeOfLevel1FromLevel2NeedsState2)
{
    ASSERT_EQ(kovr_Verify(m_pContext, 0, "1111", 4), KOVR_OK);
    m_Platform.ClearTrace();
    // At state 1 the library sends only the state query, command 4, and stops when the answer is
    // not 2; no change command follows and the old code stays.
    EXPECT_EQ(kovr_ChangeCode(m_pContext, 1, "4444", 4), KOVR_E_REFUSED);
    EXPECT_EQ(CommandsAfterCheck(), (std::vector<COMMAND_TRIPLE>{{4, 0, 0}}));
    EXPECT_EQ(m_pToken->Code(1), CodeOf("1111"));

    // A state query that fails counts as "not 2".
    ASSERT_EQ(kovr_Verify(m_pContext, 1, "2222", 4), KOVR_OK);
    m_Platform.ClearTrace();
    // Exchange 1 is the state query. The state really is 2 here, so the refusal comes from the
    // lost answer alone.
    m_Platform.FailExchange(1, Stage::Read);
    EXPECT_EQ(kovr_ChangeCode(m_pContext, 1, "4444", 4), KOVR_E_REFUSED);
    EXPECT_EQ(CommandsAfterCheck(), (std::vector<COMMAND_TRIPLE>{{4, 0, 0}}));
}

TEST_F(PinTest, ChangeCodeOfLevel1FromLevel2UnblocksLevel1)
{
    // Uses up all three tries of level 1, so its own PIN could no longer open it. Level 2 keeps a
    // separate count and can still be verified.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(kovr_Verify(m_pContext, 0, "0000", 4), KOVR_E_REFUSED);
    ASSERT_EQ(m_pToken->RetriesLeft(1), 0);
    ASSERT_EQ(kovr_Verify(m_pContext, 1, "2222", 4), KOVR_OK);

    m_Platform.ClearTrace();
    EXPECT_EQ(kovr_ChangeCode(m_pContext, 1, "5555", 4), KOVR_OK);
    // The query answers 2, so the change command 14 follows with token level 1 in its second
    // field.
    EXPECT_EQ(CommandsAfterCheck(), (std::vector<COMMAND_TRIPLE>{{4, 0, 0}, {14, 1, 0}}));
    // The change also restores the tries to the full limit; without that the new PIN would be
    // refused as well.
    EXPECT_EQ(m_pToken->RetriesLeft(1), m_pToken->RetryLimit(1));
    EXPECT_EQ(kovr_Verify(m_pContext, 0, "5555", 4), KOVR_OK);
}

TEST_F(PinTest, ChangeCodeRefusedByTheToken)
{
    // Level 2's code at state 0.
    EXPECT_EQ(kovr_ChangeCode(m_pContext, 2, "4444", 4), KOVR_E_REFUSED);
    EXPECT_EQ(m_pToken->Code(2), CodeOf("2222"));
}

TEST_F(PinTest, ChangeCodeToTheEmptyPin)
{
    ASSERT_EQ(kovr_Verify(m_pContext, 0, "1111", 4), KOVR_OK);
    // With length 0 the pointer does not matter: null here and "x" below lead to the same stored
    // code. The second change works without a new verification, so a change leaves the state
    // usable.
    EXPECT_EQ(kovr_ChangeCode(m_pContext, 0, nullptr, 0), KOVR_OK);
    EXPECT_EQ(m_pToken->Code(1), CodeOf("", 0));
    EXPECT_EQ(kovr_ChangeCode(m_pContext, 0, "x", 0), KOVR_OK);
    EXPECT_EQ(m_pToken->Code(1), CodeOf("", 0));
}

TEST_F(PinTest, ResetReturnsTheStateToZero)
{
    // Level 2 can be verified straight from state 0, without going through level 1.
    ASSERT_EQ(kovr_Verify(m_pContext, 1, "2222", 4), KOVR_OK);
    m_Platform.ClearTrace();
    EXPECT_EQ(kovr_ResetSecurityState(m_pContext, 0), KOVR_OK);
    EXPECT_EQ(CommandsAfterCheck(), (std::vector<COMMAND_TRIPLE>{{15, 0, 0}}));
    EXPECT_EQ(m_pToken->SecurityState(), 0);
}

TEST_F(PinTest, ResetWithReservedArgumentSendsNothing)
{
    ASSERT_EQ(kovr_Verify(m_pContext, 1, "2222", 4), KOVR_OK);
    m_Platform.ClearTrace();
    // The second argument must be 0. Any check of it comes before the reset is sent, so the state
    // stays at 2.
    EXPECT_EQ(kovr_ResetSecurityState(m_pContext, 1), KOVR_E_INVALID_ARG);
    EXPECT_TRUE(CommandsAfterCheck().empty());
    EXPECT_EQ(m_pToken->SecurityState(), 2);
}

// The status byte is used only when the stage is Stage::None; the cases with a failing stage leave
// it 0.
struct RESET_FAULT_CASE {
    const char *szName;
    Stage eStage; // Stage::None: a forced status instead
    std::uint8_t bStatus;
    KOVR_STATUS dwExpected;
};

class ResetFaultTest : public PinTest, public ::testing::WithParamInterface<RESET_FAULT_CASE> {};

TEST_P(ResetFaultTest, PassesTheExchangeResultThrough)
{
    const RESET_FAULT_CASE &c = GetParam();
    // Exchange 1 is the reset itself, following the context check, so the fault hits the command
    // and not the check.
    if (c.eStage != Stage::None)
        m_Platform.FailExchange(1, c.eStage);
    else
        m_Platform.ForceStatus(1, c.bStatus);
    EXPECT_EQ(kovr_ResetSecurityState(m_pContext, 0), c.dwExpected);
}

// Write, flush and read failures each have their own result, and so do the token statuses 0x61 and
// 0x63; a caller can tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResetFaultTest,
    ::testing::Values(RESET_FAULT_CASE{"WriteFails", Stage::Write, 0, TOKEN_E_SET_FEATURE},
                      RESET_FAULT_CASE{"FlushFails", Stage::Flush, 0, TOKEN_E_FLUSH},
                      RESET_FAULT_CASE{"ReadFails", Stage::Read, 0, TOKEN_E_GET_FEATURE},
                      RESET_FAULT_CASE{"Status61", Stage::None, 0x61, TOKEN_E_STATUS_61},
                      RESET_FAULT_CASE{"Status63", Stage::None, 0x63, TOKEN_E_STATUS_63}),
    [](const auto &info) { return std::string(info.param.szName); });

// Uses the base fixture, as no PIN is needed: each call must fail on its context before the PIN,
// key or files matter.
TEST_F(SecurityTest, EveryExportRefusesAnUnusableContext)
{
    std::uint8_t abBuffer[16] = {};
    std::uint32_t dwLength = 0;
    // Null comes first because the second pass unplugs the token for good. That pass uses a
    // context that was opened properly but whose token no longer answers.
    for (KOVR_CONTEXT pContext : {static_cast<KOVR_CONTEXT>(nullptr), m_pContext}) {
        if (pContext != nullptr)
            m_Platform.Unplug(m_pToken); // the token stops answering
        EXPECT_EQ(kovr_Verify(pContext, 0, "1111", 4), KOVR_E_BAD_CONTEXT);
        EXPECT_EQ(kovr_ChangeCode(pContext, 0, "1111", 4), KOVR_E_BAD_CONTEXT);
        EXPECT_EQ(kovr_ResetSecurityState(pContext, 0), KOVR_E_BAD_CONTEXT);
        EXPECT_EQ(kovr_GenRandom(pContext, 0, abBuffer, 8), KOVR_E_BAD_CONTEXT);
        EXPECT_EQ(kovr_TEA_KeyMgr(pContext, KEYMGR_DELETE, 0, 0, 1, nullptr), KOVR_E_BAD_CONTEXT);
        EXPECT_EQ(kovr_MD5_HMAC(pContext, 1, 2, "m", 1, abBuffer), KOVR_E_BAD_CONTEXT);
        EXPECT_EQ(kovr_HashToken(pContext, 1, 2, "m", 1, abBuffer, 0, &dwLength),
                  KOVR_E_BAD_CONTEXT);
    }
    // Checked after both passes: a refused context leaves the length output untouched.
    EXPECT_EQ(dwLength, 0u);
}

} // namespace
} // namespace kovrand::test
