// SPDX-License-Identifier: BSD-2-Clause
// The virtual HID platform's exchanges: fault injection at each stage, the
// trace and its command triples, driven through the real device table.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "device/hid_token_device.h"
#include "emulator/virtual_token_platform.h"
#include "kovrandapi.h"
#include "token_frames.h"

namespace kovrand::emulator {
namespace {

class PlatformExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pToken = m_Platform.AddToken();
        std::uint32_t dwSelected = 0, dwTokenId = 0;
        std::uint16_t wVersion = 0;
        ASSERT_EQ(m_Table.Enumerate(&dwSelected, device::kSelectFirst, 0), 1u);
        ASSERT_EQ(m_Table.OpenToken(1, dwSelected, &dwTokenId, &wVersion, &m_hDevice), 0u);
        m_Platform.ClearTrace();
    }
    // Command 2 with P1 = 1 on the token: easy to see whether it ran.
    std::uint32_t SetFlag()
    {
        device::TOKEN_REPORT request{};
        request.bCommand = device::cmd::kSetFlag;
        request.bParam1 = 1;
        request.bCheck = device::ComputeCheck(request);
        std::uint8_t abReply[platform::kFeatureBufferSize];
        return m_Table.Transact(&request, abReply);
    }

    CVirtualHidPlatform m_Platform{TraceMode::On};
    device::CHidTokenDevice m_Table{m_Platform};
    TokenPtr m_pToken;
    platform::HidHandle m_hDevice = 0;
};

TEST_F(PlatformExchange, FaultsHitTheirStage)
{
    struct CASE {
        Stage eStage;
        std::uint32_t dwResult;
        bool bExecuted;
    };
    const CASE cases[] = {
        {Stage::Write, TOKEN_E_SET_FEATURE, false},
        {Stage::Flush, TOKEN_E_FLUSH, true},
        {Stage::Read, TOKEN_E_GET_FEATURE, true},
    };
    for (const CASE &c : cases) {
        m_Platform.ClearTrace();
        m_Platform.ClearFaults();
        m_Platform.FailExchange(1, c.eStage);
        EXPECT_EQ(SetFlag(), 0u);
        m_pToken->Process(test::Frame(0x02, 0, 0)); // flag back to 0
        EXPECT_EQ(SetFlag(), c.dwResult);
        EXPECT_EQ(m_pToken->Flag(), c.bExecuted ? 1 : 0);
        const auto trace = m_Platform.Trace();
        ASSERT_EQ(trace.size(), 2u);
        EXPECT_EQ(trace[1].qwIndex, 1u);
        EXPECT_EQ(trace[1].hDevice, m_hDevice);
        EXPECT_EQ(trace[1].eFailed, c.eStage);
        EXPECT_EQ(trace[1].bExecuted, c.bExecuted);
        EXPECT_EQ(trace[0].eFailed, Stage::None);
        EXPECT_EQ(SetFlag(), 0u); // the next exchange is clean again
    }
}

TEST_F(PlatformExchange, ForcedStatusMeansTheTokenDidNothing)
{
    m_Platform.ForceStatus(0, 0x61);
    EXPECT_EQ(SetFlag(), TOKEN_E_STATUS_61);
    EXPECT_EQ(m_pToken->Flag(), 0);
    const auto trace = m_Platform.Trace();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_TRUE(trace[0].bForced);
    EXPECT_FALSE(trace[0].bExecuted);
    EXPECT_EQ(trace[0].abReply[1], 0x61);
    m_Platform.ForceStatus(1, 0x63);
    EXPECT_EQ(SetFlag(), TOKEN_E_STATUS_63);
}

TEST_F(PlatformExchange, AFaultFiresOnceAndClearingTheTraceDisarmsTheRest)
{
    // Fired faults are gone: the same index after a restart is clean.
    m_Platform.FailExchange(0, Stage::Read);
    m_Platform.ForceStatus(1, 0x61);
    EXPECT_EQ(SetFlag(), TOKEN_E_GET_FEATURE);
    EXPECT_EQ(SetFlag(), TOKEN_E_STATUS_61);
    m_Platform.ClearTrace();
    EXPECT_EQ(SetFlag(), 0u);
    EXPECT_EQ(SetFlag(), 0u);

    // Faults armed before a restart never reach the exchanges after it.
    m_Platform.FailExchange(2, Stage::Write);
    m_Platform.ForceStatus(3, 0x63);
    m_Platform.UnplugAtExchange(4, m_pToken);
    m_Platform.ClearTrace();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(SetFlag(), 0u) << "exchange " << i;
    EXPECT_TRUE(m_Platform.IsPresent(m_Platform.InterfaceOf(m_pToken)));
}

TEST_F(PlatformExchange, UnplugAtExchangePullsTheTokenBeforeIt)
{
    m_Platform.UnplugAtExchange(1, m_pToken);
    EXPECT_EQ(SetFlag(), 0u);
    EXPECT_EQ(SetFlag(), TOKEN_E_SET_FEATURE);
    EXPECT_FALSE(m_Platform.IsPresent(m_Platform.InterfaceOf(m_pToken)));
    EXPECT_EQ(SetFlag(), TOKEN_E_SET_FEATURE);
    EXPECT_EQ(m_Platform.ExchangeCount(), 3u); // failing writes count too
}

TEST_F(PlatformExchange, WithoutTraceExchangesStillCountAndFaultsStillHit)
{
    m_Platform.EnableTrace(false);
    m_Platform.FailExchange(1, Stage::Read);
    EXPECT_EQ(SetFlag(), 0u);
    EXPECT_EQ(SetFlag(), TOKEN_E_GET_FEATURE);
    EXPECT_TRUE(m_Platform.Trace().empty());
    EXPECT_EQ(m_Platform.ExchangeCount(), 2u);
}

TEST_F(PlatformExchange, AreaRewriteTraceAndResult)
{
    std::uint8_t abBlock[64];
    for (int i = 0; i < 64; ++i)
        abBlock[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(m_Table.WriteBlock(1, 3, abBlock));

    std::vector<COMMAND_TRIPLE> expected = {{0x07, 1, 0}};
    for (std::uint8_t b = 0; b < 8; ++b)
        expected.push_back({0x05, 1, b});
    for (int b = 7; b >= 0; --b)
        expected.push_back({0x06, 0, static_cast<std::uint8_t>(b)});
    expected.push_back({0x07, 0, 1});
    EXPECT_EQ(m_Platform.Commands(), expected);
    EXPECT_EQ(m_Platform.CountCommand(0x05), 8u);
    EXPECT_EQ(m_Platform.CountCommand(0x07, 0, 1), 1u);
    EXPECT_EQ(m_pToken->ReadMemory(1, 3 * 64, 64),
              std::vector<std::uint8_t>(abBlock, abBlock + 64));
}

TEST_F(PlatformExchange, ARewriteCutShortLeavesMemoryAsItWas)
{
    const auto before = m_pToken->Memory();
    std::uint8_t abBlock[64] = {0x77};
    m_Platform.FailExchange(5, Stage::Read); // the read of block 4
    EXPECT_FALSE(m_Table.WriteBlock(1, 0, abBlock));
    EXPECT_EQ(m_Platform.ExchangeCount(), 6u);
    EXPECT_TRUE(m_pToken->RewriteOpen());
    m_Platform.Unplug(m_pToken);
    EXPECT_EQ(m_pToken->Memory(), before);

    // Lost at the write of the completing command: nothing committed either.
    m_Platform.Replug(m_pToken);
    m_Table.CloseAll();
    std::uint32_t dwSelected = 0, dwTokenId = 0;
    std::uint16_t wVersion = 0;
    ASSERT_EQ(m_Table.Enumerate(&dwSelected, device::kSelectFirst, 0), 1u);
    ASSERT_EQ(m_Table.OpenToken(1, dwSelected, &dwTokenId, &wVersion, &m_hDevice), 0u);
    m_Platform.ClearTrace();
    m_Platform.ClearFaults();
    m_Platform.FailExchange(17, Stage::Write);
    EXPECT_FALSE(m_Table.WriteBlock(1, 0, abBlock));
    m_pToken->PowerCycle();
    EXPECT_EQ(m_pToken->Memory(), before);
}

TEST_F(PlatformExchange, TheLibrarysCommandFramesAreAccepted)
{
    ASSERT_TRUE(m_Table.InitToken("1234", "5678", 3, 3, 15).Ok());
    std::uint8_t abCode[8];
    device::PinToCode("5678", 4, abCode);
    EXPECT_EQ(m_Table.VerifyCode(2, abCode).dwStatus, 0u);
    EXPECT_EQ(m_Table.GetSecurityState(), 2);
    device::PinToCode("abcd", 4, abCode);
    EXPECT_TRUE(m_Table.ChangeCode(1, abCode).Ok());
    EXPECT_EQ(m_Table.ResetSecurity().dwStatus, 0u);
    EXPECT_EQ(m_Table.VerifyCode(1, abCode).dwStatus, 0u);
    device::TOKEN_STATUS status{};
    ASSERT_TRUE(m_Table.GetStatus(&status).Ok());
    EXPECT_EQ(status.bSecurityState, 1);
    EXPECT_EQ(status.dwConfig, 3u);
    const std::uint8_t abKey[16] = {5};
    EXPECT_TRUE(m_Table.CreateKey(2, 3, 3, 4, abKey).Ok());
    EXPECT_EQ(m_pToken->KeyTable()[4], 0xF5);
    std::uint8_t bSlot = 0;
    ASSERT_TRUE(m_Table.FindFreeKeySlot(&bSlot).Ok());
    EXPECT_EQ(bSlot, 23);
}

TEST_F(PlatformExchange, OddTransfersFailAtTheWrite)
{
    const TokenFrame request = test::Frame(0x04);
    EXPECT_FALSE(m_Platform.SetFeature(m_hDevice, request.data(), 64));
    EXPECT_FALSE(m_Platform.SetFeature(0x1234, request.data(), request.size()));
    EXPECT_EQ(m_Platform.Trace().back().eFailed, Stage::Write);
    EXPECT_EQ(m_Platform.ExchangeCount(), 2u);
    // Nothing pending: a read hands out zeros.
    std::uint8_t abReply[69];
    std::memset(abReply, 0xCC, sizeof abReply);
    ASSERT_TRUE(m_Platform.GetFeature(m_hDevice, abReply, sizeof abReply));
    EXPECT_TRUE(std::all_of(abReply, abReply + 69, [](auto b) { return b == 0; }));
}

} // namespace
} // namespace kovrand::emulator
