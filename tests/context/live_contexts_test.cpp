// SPDX-License-Identifier: BSD-2-Clause
// Handles that are no live context: one deleted, one deleted twice, and a
// pointer that was never a context are refused by every export that takes a
// context, and nothing is read or written through them (ASan and UBSan see
// any touch of the freed or foreign memory). The table of live contexts
// holds when threads create, use and delete contexts at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "emulator/virtual_token_platform.h"
#include "kovrandapi.h"

namespace kovrand::test {
namespace {

struct CONTEXT_CALL {
    const char *szName;
    std::function<KOVR_STATUS(KOVR_CONTEXT)> call;
};

// Every export that takes a context, but the two that make and take one
// back, each with arguments it would accept.
std::vector<CONTEXT_CALL> EveryContextCall()
{
    static std::uint8_t abBuffer[64];
    static FILE_INFO info;
    static std::uint16_t wCount;
    static std::uint8_t bDirId;
    static std::uint32_t dwLength;
    static const std::int32_t iEight = 8;
    return {
        {"OpenDevice", [](KOVR_CONTEXT p) { return kovr_OpenDevice(p, 1, 0); }},
        {"CloseDevice", [](KOVR_CONTEXT p) { return kovr_CloseDevice(p); }},
        {"Cleanup", [](KOVR_CONTEXT p) { return kovr_Cleanup(p, 0); }},
        {"CreateDir",
         [](KOVR_CONTEXT p) {
             info = FILE_INFO{};
             info.bId = 0x40;
             return kovr_CreateDir(p, DIR_BY_NAME, "d", nullptr, &info, sizeof info);
         }},
        {"DeleteDir", [](KOVR_CONTEXT p) { return kovr_DeleteDir(p, 0, 0x40, nullptr); }},
        {"ChangeDir", [](KOVR_CONTEXT p) { return kovr_ChangeDir(p, 0, 0, nullptr); }},
        {"Directory", [](KOVR_CONTEXT p) { return kovr_Directory(p, 0, 0, &info, 0); }},
        {"GetCurrentDir", [](KOVR_CONTEXT p) { return kovr_GetCurrentDir(p, 0, &bDirId, 0, 0); }},
        {"CreateFile",
         [](KOVR_CONTEXT p) {
             info = FILE_INFO{};
             info.bId = 1;
             info.bType = FILE_TYPE_DATA;
             info.wSize = 8;
             return kovr_CreateFile(p, 0, &info, sizeof info);
         }},
        {"DeleteFile", [](KOVR_CONTEXT p) { return kovr_DeleteFile(p, 0, 1); }},
        {"GetFileInfo", [](KOVR_CONTEXT p) { return kovr_GetFileInfo(p, 0, 1, 0, &info, 0); }},
        {"OpenFile", [](KOVR_CONTEXT p) { return kovr_OpenFile(p, 0, 1, &info, sizeof info); }},
        {"Read", [](KOVR_CONTEXT p) { return kovr_Read(p, 0, 0, abBuffer, 1, &wCount); }},
        {"Write", [](KOVR_CONTEXT p) { return kovr_Write(p, 0, 0, abBuffer, 1, &wCount); }},
        {"CloseFile", [](KOVR_CONTEXT p) { return kovr_CloseFile(p); }},
        {"Verify", [](KOVR_CONTEXT p) { return kovr_Verify(p, 1, "1234", 4); }},
        {"ChangeCode", [](KOVR_CONTEXT p) { return kovr_ChangeCode(p, 1, "1234", 4); }},
        {"ResetSecurityState", [](KOVR_CONTEXT p) { return kovr_ResetSecurityState(p, 0); }},
        {"GenRandom", [](KOVR_CONTEXT p) { return kovr_GenRandom(p, 0, abBuffer, 8); }},
        {"HashToken",
         [](KOVR_CONTEXT p) {
             dwLength = 16;
             return kovr_HashToken(p, 1, 0x10, "m", 1, abBuffer, 0, &dwLength);
         }},
        {"MD5_HMAC", [](KOVR_CONTEXT p) { return kovr_MD5_HMAC(p, 0x10, 0x11, "m", 1, abBuffer); }},
        {"TEA_KeyMgr", [](KOVR_CONTEXT p) { return kovr_TEA_KeyMgr(p, 0, 0, 0, 0, abBuffer); }},
        {"TEA",
         [](KOVR_CONTEXT p) {
             dwLength = sizeof abBuffer;
             return kovr_TEA(p, 0, 0, abBuffer, &iEight, abBuffer + 8, &dwLength);
         }},
        {"GetProperty",
         [](KOVR_CONTEXT p) { return kovr_GetProperty(p, PROP_TOKEN_STATUS, 0, abBuffer, 15); }},
        {"SetProperty",
         [](KOVR_CONTEXT p) { return kovr_SetProperty(p, PROP_DIR_NAME, 0, abBuffer, 1); }},
    };
}

class LiveContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pScope = m_Platform.Install();
        m_Platform.AddToken(emulator::TOKEN_OPTIONS{});
    }

    // Every call on the handle is refused with 8, and no command reaches
    // the token; deleting it gives 25.
    void ExpectRefusedUntouched(KOVR_CONTEXT pHandle, const char *szWhat)
    {
        m_Platform.ClearTrace();
        for (const CONTEXT_CALL &call : EveryContextCall())
            EXPECT_EQ(call.call(pHandle), KOVR_E_BAD_CONTEXT) << szWhat << ": " << call.szName;
        EXPECT_EQ(kovr_DeleteContext(pHandle), KOVR_E_DEVICE_TABLE) << szWhat;
        EXPECT_EQ(m_Platform.ExchangeCount(), 0u) << szWhat;
    }

    emulator::CVirtualHidPlatform m_Platform{emulator::TraceMode::On};
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
};

TEST_F(LiveContextTest, ADeletedHandleIsRefusedAndItsTokenIsFree)
{
    KOVR_CONTEXT pContext = nullptr;
    ASSERT_EQ(kovr_CreateContext(&pContext, 0, 0), KOVR_OK);
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    ASSERT_EQ(kovr_DeleteContext(pContext), KOVR_OK);
    ExpectRefusedUntouched(pContext, "deleted");
    ExpectRefusedUntouched(pContext, "deleted twice");

    KOVR_CONTEXT pOther = nullptr;
    ASSERT_EQ(kovr_CreateContext(&pOther, 0, 0), KOVR_OK);
    EXPECT_EQ(kovr_OpenDevice(pOther, 1, 0), KOVR_OK) << "the deleted context let its token go";
    EXPECT_EQ(kovr_DeleteContext(pOther), KOVR_OK);
}

TEST_F(LiveContextTest, APointerThatWasNeverAContextIsNotRead)
{
    // Bytes that look like an open context to a reader that trusts them.
    std::uint64_t aqwForeign[32];
    std::memset(aqwForeign, 0x5A, sizeof aqwForeign);
    const std::vector<std::uint64_t> before(std::begin(aqwForeign), std::end(aqwForeign));
    ExpectRefusedUntouched(aqwForeign, "a foreign pointer");
    EXPECT_EQ(std::vector<std::uint64_t>(std::begin(aqwForeign), std::end(aqwForeign)), before);

    int iOnTheStack = 0;
    ExpectRefusedUntouched(&iOnTheStack, "a pointer to an int");
    ExpectRefusedUntouched(reinterpret_cast<KOVR_CONTEXT>(std::uintptr_t(0x10)), "a small number");
}

TEST_F(LiveContextTest, ALiveContextBesideADeletedOneWorks)
{
    KOVR_CONTEXT pLive = nullptr, pGone = nullptr;
    ASSERT_EQ(kovr_CreateContext(&pLive, 0, 0), KOVR_OK);
    ASSERT_EQ(kovr_CreateContext(&pGone, 0, 0), KOVR_OK);
    ASSERT_EQ(kovr_DeleteContext(pGone), KOVR_OK);
    ASSERT_EQ(kovr_OpenDevice(pLive, 1, 0), KOVR_OK);
    EXPECT_EQ(kovr_Cleanup(pLive, 0), KOVR_OK);
    EXPECT_EQ(kovr_Cleanup(pGone, 0), KOVR_E_BAD_CONTEXT);
    EXPECT_EQ(kovr_DeleteContext(pLive), KOVR_OK);
}

// Threads make, check and delete contexts of their own while another keeps
// handing the library pointers that were never contexts: each thread's
// context is admitted once and deleted once, and the foreign pointers are
// refused throughout.
TEST(LiveContexts, HoldAcrossThreads)
{
    constexpr int kThreads = 8, kRounds = 300;
    std::atomic<int> nFaults{0};
    std::atomic<bool> bDone{false};
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < kThreads; ++t)
        vecThreads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                KOVR_CONTEXT pContext = nullptr;
                if (kovr_CreateContext(&pContext, 0, 0) != KOVR_OK ||
                    kovr_Cleanup(pContext, 0) != KOVR_E_BAD_CONTEXT ||
                    kovr_DeleteContext(pContext) != KOVR_OK ||
                    kovr_DeleteContext(pContext) != KOVR_E_DEVICE_TABLE)
                    ++nFaults;
            }
        });
    std::uint64_t aqwForeign[16] = {};
    std::thread foreign([&] {
        while (!bDone)
            for (std::uint64_t &qwForeign : aqwForeign)
                if (kovr_Cleanup(&qwForeign, 0) != KOVR_E_BAD_CONTEXT ||
                    kovr_DeleteContext(&qwForeign) != KOVR_E_DEVICE_TABLE)
                    ++nFaults;
    });
    for (std::thread &thread : vecThreads)
        thread.join();
    bDone = true;
    foreign.join();
    EXPECT_EQ(nFaults, 0);
}

} // namespace
} // namespace kovrand::test
