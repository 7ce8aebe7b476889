// SPDX-License-Identifier: BSD-2-Clause
// What a command leaves behind: requests carry PIN codes, keys and the
// initialisation codes, replies the token's answers. The platform is handed
// the device's own request and reply buffers; once the command returns,
// both must hold nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "device/hid_token_device.h"
#include "emulator/virtual_token_platform.h"
#include "platform/forwarding_hid_services.h"
#include "support/wire_frames.h"

namespace kovrand::test {
namespace {

using device::CHidTokenDevice;

// Remembers the buffers each exchange was given and what the request held.
class CBufferWatch final : public platform::CForwardingHidServices {
public:
    using CForwardingHidServices::CForwardingHidServices;

    bool SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                    std::size_t iLength) override
    {
        m_pRequest = pReport;
        std::copy(pReport, pReport + iLength, m_abSent.begin());
        return Inner().SetFeature(hDevice, pReport, iLength);
    }
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override
    {
        m_pReply = pReport;
        return Inner().GetFeature(hDevice, pReport, iLength);
    }

    const std::uint8_t *m_pRequest = nullptr;
    const std::uint8_t *m_pReply = nullptr;
    wire::WIRE_FRAME m_abSent{};
};

bool AllZero(const std::uint8_t *p)
{
    return std::all_of(p, p + platform::kFeatureBufferSize, [](std::uint8_t b) { return b == 0; });
}

struct SECRET_COMMAND {
    const char *szName;
    std::function<void(CHidTokenDevice &)> send;
    const char *szFrame; // what the request carried
};

void PrintTo(const SECRET_COMMAND &c, std::ostream *pStream) { *pStream << c.szName; }

const std::uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

const SECRET_COMMAND kSecretCommands[] = {
    {"VerifyCode", [](CHidTokenDevice &d) { (void)d.VerifyCode(2, wire::kCode2222.data()); },
     wire::kVerifyCode},
    {"ChangeCode", [](CHidTokenDevice &d) { (void)d.ChangeCode(1, wire::kCode1234.data()); },
     wire::kChangeCode},
    {"InitToken", [](CHidTokenDevice &d) { (void)d.InitToken("1111", "2222", 2, 3, 15); },
     wire::kInit1111},
    {"CreateKey", [](CHidTokenDevice &d) { (void)d.CreateKey(2, 3, 3, 4, kKey); },
     wire::kCreateKey},
};

class FrameWipeTest : public ::testing::TestWithParam<SECRET_COMMAND> {
protected:
    void SetUp() override
    {
        m_Platform.AddToken();
        std::uint32_t dwSelected = 0, dwTokenId = 0;
        std::uint16_t wVersion = 0;
        platform::HidHandle hDevice = 0;
        ASSERT_EQ(m_Device.Enumerate(&dwSelected, device::kSelectFirst, 0), 1u);
        ASSERT_EQ(m_Device.OpenToken(1, dwSelected, &dwTokenId, &wVersion, &hDevice), 0u);
    }
    void TearDown() override { m_Device.CloseAll(); }

    emulator::CVirtualHidPlatform m_Platform;
    CBufferWatch m_Watch{m_Platform};
    CHidTokenDevice m_Device{m_Watch};
};

TEST_P(FrameWipeTest, BothFramesAreWipedOnceTheCommandReturns)
{
    GetParam().send(m_Device);
    ASSERT_NE(m_Watch.m_pRequest, nullptr);
    ASSERT_NE(m_Watch.m_pReply, nullptr);
    EXPECT_EQ(m_Watch.m_abSent, wire::FrameOf(GetParam().szFrame)); // the secret went out
    EXPECT_TRUE(AllZero(m_Watch.m_pRequest));
    EXPECT_TRUE(AllZero(m_Watch.m_pReply));
}

INSTANTIATE_TEST_SUITE_P(SecretCarryingCommands, FrameWipeTest,
                         ::testing::ValuesIn(kSecretCommands),
                         [](const auto &info) { return std::string(info.param.szName); });

// A reply that carries data (here the token's random bytes) is wiped too,
// once the bytes are handed over.
TEST(FrameWipe, RepliesAreWipedAfterTheirDataIsHandedOver)
{
    emulator::CVirtualHidPlatform platform;
    platform.AddToken({.qwRandomSeed = 7});
    CBufferWatch watch(platform);
    CHidTokenDevice device(watch);
    std::uint32_t dwSelected = 0, dwTokenId = 0;
    std::uint16_t wVersion = 0;
    platform::HidHandle hDevice = 0;
    ASSERT_EQ(device.Enumerate(&dwSelected, device::kSelectFirst, 0), 1u);
    ASSERT_EQ(device.OpenToken(1, dwSelected, &dwTokenId, &wVersion, &hDevice), 0u);
    std::int32_t aiValues[8] = {};
    ASSERT_TRUE(device.GetRandom(aiValues).Ok());
    EXPECT_TRUE(std::any_of(aiValues, aiValues + 8, [](std::int32_t i) { return i != 0; }));
    EXPECT_TRUE(AllZero(watch.m_pReply));
    EXPECT_TRUE(AllZero(watch.m_pRequest));
    device.CloseAll();
}

} // namespace
} // namespace kovrand::test
