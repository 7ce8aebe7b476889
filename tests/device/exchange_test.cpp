// SPDX-License-Identifier: BSD-2-Clause
// The frame, its check byte, the exchange and the status mapping.
#include <cstring>

#include "device_fixture.h"
#include "kovrandapi.h"

namespace kovrand::test {
namespace {

using device::TOKEN_REPORT;
using emulator::Stage;

TEST(Frame, CheckByteIsXorOfBytesOneTo67)
{
    TOKEN_REPORT report = {};
    report.bCommand = 1;
    EXPECT_EQ(device::ComputeCheck(report), 0x01);
    report.bCommand = 7;
    report.bParam1 = 3;
    EXPECT_EQ(device::ComputeCheck(report), 0x04);
    // Data that XORs to command ^ P1 ^ P2 cancels it out; the report id never counts.
    report.bReportId = 0xFF;
    report.abData[10] = 0x04;
    EXPECT_EQ(device::ComputeCheck(report), 0x00);
}

TEST(Frame, StatusMapping)
{
    const struct {
        std::uint8_t bStatus;
        std::uint32_t dwResult;
    } cases[] = {
        {0x5A, 0},
        {0x61, TOKEN_E_STATUS_61}, // 0xA0100022: crossed with 0x62
        {0x62, TOKEN_E_STATUS_62}, // 0xA0100021
        {0x63, 99},
        {0x00, TOKEN_E_STATUS_UNKNOWN},
        {0x5B, TOKEN_E_STATUS_UNKNOWN},
        {0xFF, TOKEN_E_STATUS_UNKNOWN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(device::MapStatus(c.bStatus), c.dwResult) << int(c.bStatus);
    EXPECT_EQ(TOKEN_E_STATUS_61, 0xA0100022u);
    EXPECT_EQ(TOKEN_E_STATUS_62, 0xA0100021u);
}

using ExchangeTest = OpenDeviceTest;

TEST_F(ExchangeTest, CommandOneTravelsAsZerosWithCheckOne)
{
    std::int32_t aiValues[8];
    ASSERT_EQ(m_pDevice->GetRandom(aiValues).dwStatus, 0u);
    const auto trace = m_Platform.Trace();
    ASSERT_EQ(trace.size(), 1u);
    emulator::TokenFrame expected{};
    expected[1] = 0x01;
    expected[68] = 0x01;
    EXPECT_EQ(trace[0].abRequest, expected);
}

TEST_F(ExchangeTest, ForcedStatusBytesMapThroughTransact)
{
    const std::uint8_t abStatus[] = {0x61, 0x62, 0x63, 0x00};
    const std::uint32_t adwExpected[] = {TOKEN_E_STATUS_61, TOKEN_E_STATUS_62, 99,
                                         TOKEN_E_STATUS_UNKNOWN};
    for (int i = 0; i < 4; ++i) {
        m_Platform.ForceStatus(std::uint64_t(i), abStatus[i]);
        EXPECT_EQ(m_pDevice->ResetSecurity().dwStatus, adwExpected[i]);
    }
}

TEST_F(ExchangeTest, FailedStepsStopTheExchange)
{
    const struct {
        Stage eStage;
        std::uint32_t dwResult;
    } cases[] = {
        {Stage::Write, TOKEN_E_SET_FEATURE},
        {Stage::Flush, TOKEN_E_FLUSH},
        {Stage::Read, TOKEN_E_GET_FEATURE},
    };
    std::uint64_t qwIndex = 0;
    for (const auto &c : cases) {
        m_Platform.FailExchange(qwIndex++, c.eStage);
        std::int32_t aiValues[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        EXPECT_EQ(m_pDevice->GetRandom(aiValues).dwStatus, c.dwResult);
        // A failed exchange hands out zeros, never stale data.
        for (std::int32_t iValue : aiValues)
            EXPECT_EQ(iValue, 0);
    }
    const auto trace = m_Platform.Trace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_FALSE(trace[0].bExecuted); // the write failed: the token never saw it
    EXPECT_TRUE(trace[1].bExecuted);
}

// A platform whose token answers with fixed reply frames, to show which
// reply bytes the exchange looks at.
class CFixedReplyPlatform : public emulator::CVirtualHidPlatform {
public:
    emulator::TokenFrame reply{};
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override
    {
        if (!CVirtualHidPlatform::GetFeature(hDevice, pReport, iLength))
            return false;
        std::memcpy(pReport, reply.data(), iLength);
        return true;
    }
};

TEST(Exchange, OnlyTheStatusByteDecides)
{
    CFixedReplyPlatform platform;
    platform.AddToken();
    auto scope = platform.Install();
    device::CHidTokenDevice device;
    std::uint32_t dwSelected = 0, dwTokenId = 0;
    std::uint16_t wVersion = 0;
    platform::HidHandle hDevice = 0;
    ASSERT_EQ(device.Enumerate(&dwSelected, 1, 0), 1u);
    ASSERT_EQ(device.OpenToken(1, dwSelected, &dwTokenId, &wVersion, &hDevice), 0u);

    platform.reply.fill(0xA7); // report id, bytes 2, 3 and 68 hold anything
    platform.reply[1] = 0x5A;
    EXPECT_EQ(device.ResetSecurity().dwStatus, 0u);
    platform.reply[1] = 0x00;
    EXPECT_EQ(device.ResetSecurity().dwStatus, TOKEN_E_STATUS_UNKNOWN);
    device.CloseAll();
}

} // namespace
} // namespace kovrand::test
