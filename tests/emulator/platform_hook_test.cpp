// SPDX-License-Identifier: BSD-2-Clause
// What the fuzz harnesses and the benchmarks take from the virtual HID
// platform: a reply hook in the tokens' place, raw identity strings, and
// handle checks that abort on a caller's misuse.
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "emulator/virtual_hid_platform.h"
#include "token_frames.h"

namespace kovrand::emulator {
namespace {

using platform::HidHandle;
using platform::OpenOutcome;

HidHandle Open(CVirtualHidPlatform &platform, InterfaceId id)
{
    HidHandle hDevice = 0;
    EXPECT_EQ(platform.OpenExclusive(platform.PathOf(id).c_str(), &hDevice), OpenOutcome::Opened);
    return hDevice;
}

TEST(PlatformHook, TheHookAnswersInPlaceOfTheTokens)
{
    CVirtualHidPlatform platform(TraceMode::On);
    const TokenPtr pToken = platform.AddToken();
    const InterfaceId bare =
        platform.AddInterface(INTERFACE_SETUP::TokenIdentity("1111222233334444"));
    bool bAnswers = true;
    platform.SetReplyHook([&bAnswers](const std::uint8_t *pRequest, std::uint8_t *pReply) {
        pReply[1] = 0x5A;
        pReply[4] = pRequest[1]; // echoes the command
        return bAnswers;
    });
    const TokenFrame request = test::Frame(0x02, 1);
    for (const InterfaceId id : {platform.InterfaceOf(pToken), bare}) {
        const HidHandle hDevice = Open(platform, id);
        TokenFrame reply{};
        bAnswers = true;
        ASSERT_TRUE(platform.SetFeature(hDevice, request.data(), request.size()));
        ASSERT_TRUE(platform.FlushQueue(hDevice));
        ASSERT_TRUE(platform.GetFeature(hDevice, reply.data(), reply.size()));
        EXPECT_EQ(reply[1], 0x5A);
        EXPECT_EQ(reply[4], 0x02);
        // A hook that gives no reply makes the read fail.
        bAnswers = false;
        ASSERT_TRUE(platform.SetFeature(hDevice, request.data(), request.size()));
        EXPECT_FALSE(platform.GetFeature(hDevice, reply.data(), reply.size()));
        platform.Close(hDevice);
    }
    EXPECT_EQ(platform.Trace().back().eFailed, Stage::Read);
    EXPECT_EQ(pToken->Flag(), 0) << "the token saw none of the commands";

    platform.SetReplyHook({}); // the token answers again; the bare interface does not
    const HidHandle hBare = Open(platform, bare);
    EXPECT_FALSE(platform.SetFeature(hBare, request.data(), request.size()));
}

TEST(PlatformHook, RawIdentityBytesArriveAsTheyAre)
{
    CVirtualHidPlatform platform;
    INTERFACE_SETUP setup = INTERFACE_SETUP::TokenIdentity();
    setup.vecRawProduct = std::vector<std::uint8_t>(8, 'P'); // no terminator
    setup.vecRawSerial = std::vector<std::uint8_t>{};
    const HidHandle hDevice = Open(platform, platform.AddInterface(setup));
    std::uint8_t abBuffer[6];
    std::memset(abBuffer, 0xEE, sizeof abBuffer);
    ASSERT_TRUE(platform.GetProductString(hDevice, abBuffer, sizeof abBuffer));
    EXPECT_EQ(std::vector<std::uint8_t>(abBuffer, abBuffer + 6), std::vector<std::uint8_t>(6, 'P'));
    ASSERT_TRUE(platform.GetSerialNumberString(hDevice, abBuffer, sizeof abBuffer));
    EXPECT_EQ(std::vector<std::uint8_t>(abBuffer, abBuffer + 6), std::vector<std::uint8_t>(6, 0));
}

TEST(PlatformHandleChecksDeathTest, MisuseAborts)
{
    struct CASE {
        const char *szName;
        std::function<void(CVirtualHidPlatform &, HidHandle)> fnMisuse;
        const char *szMessage;
    };
    const CASE cases[] = {
        {"closed twice", [](CVirtualHidPlatform &p, HidHandle h) { p.Close(h), p.Close(h); },
         "closed twice"},
        {"used after its close",
         [](CVirtualHidPlatform &p, HidHandle h) {
             p.Close(h);
             p.FlushQueue(h);
         },
         "used after its close"},
        {"read with no request",
         [](CVirtualHidPlatform &p, HidHandle h) {
             TokenFrame reply{};
             p.GetFeature(h, reply.data(), reply.size());
         },
         "without a request"},
        {"list released twice",
         [](CVirtualHidPlatform &p, HidHandle) {
             const platform::HidList list = p.GetInterfaceList();
             p.DestroyInterfaceList(list), p.DestroyInterfaceList(list);
         },
         "released twice"},
        {"left open", [](CVirtualHidPlatform &p, HidHandle) { p.CheckAllReleased(); }, "left open"},
    };
    for (const CASE &c : cases) {
        CVirtualHidPlatform platform;
        platform.EnableHandleChecks(true);
        const HidHandle hDevice = Open(platform, platform.InterfaceOf(platform.AddToken()));
        EXPECT_DEATH(c.fnMisuse(platform, hDevice), c.szMessage) << c.szName;
    }
}

} // namespace
} // namespace kovrand::emulator
