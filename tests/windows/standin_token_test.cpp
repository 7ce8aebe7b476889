// SPDX-License-Identifier: BSD-2-Clause
// The library's Windows HID services end to end on virtual tokens: the
// stand-in setupapi.dll lists them beside interfaces that are not tokens,
// CreateFileA opens their files with the system's own sharing rules, and
// the stand-in hid.dll carries the identity calls and the feature reports
// to the virtual platform, failing the test at any call outside the HID
// contract (standins/standin_control.h).
#include <windows.h>

#include <setupapi.h>

extern "C" {
#include <hidsdi.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "device/hid_token_device.h"
#include "device/token_context.h"
#include "kovrandapi.h"
#include "standin_route.h"
#include "support/fs_check.h"

namespace kovrand::test {
namespace {

using emulator::INTERFACE_SETUP;
using emulator::InterfaceId;
using emulator::TOKEN_OPTIONS;
using emulator::TokenPtr;
using platform::HidHandle;
using platform::OpenOutcome;

// Sixteen hexadecimal digits: the last eight become m_dwSerialLow, here 1, and the first eight
// differ between the tokens so that an id made from both halves tells them apart.
constexpr const char *kFirstSerial = "1111111100000001";
constexpr const char *kSecondSerial = "2222222200000002";

// A feature length of 0 makes HidP_GetCaps report no feature values, so this interface cannot pass
// for a token whatever its other answers are.
INTERFACE_SETUP Keyboard()
{
    INTERFACE_SETUP keyboard;
    keyboard.wVendorId = 0x045E;
    keyboard.wProductId = 0x0750;
    keyboard.strProduct = "Wired Keyboard";
    keyboard.wFeatureLength = 0;
    return keyboard;
}

// Gives each test its own virtual platform with a route plugged over it. Helpers record the
// contexts and raw handles they open, so that TearDown can release them even when an ASSERT leaves
// the test early.
class StandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pRoute = std::make_unique<CStandInRoute>(m_Platform);
        ASSERT_TRUE(m_pRoute->Plugged());
        // The cursor is a global of the library that outlives a test; without this the open modes
        // 0 and 3 would depend on which test ran before.
        g_iTokenCursor = 1;
    }
    void TearDown() override
    {
        for (KOVR_CONTEXT pContext : m_vecContexts)
            kovr_DeleteContext(pContext);
        for (HANDLE hHeld : m_vecHeld)
            CloseHandle(hHeld);
        m_pRoute.reset();
    }

    // Beside every token: another vendor's interface, a keyboard that the
    // system reads, the token's ids with 64-byte reports, and with another
    // product string.
    void AddOthers()
    {
        m_Platform.AddInterface(INTERFACE_SETUP::Foreign());
        // Marked after it is added, since the access is kept by the interface id that AddInterface
        // returns.
        m_pRoute->SetSystemInput(m_Platform.AddInterface(Keyboard()));
        m_Platform.AddInterface(INTERFACE_SETUP::ShortReports());
        m_Platform.AddInterface(INTERFACE_SETUP::WrongProduct());
    }
    TokenPtr AddToken(const char *szSerial)
    {
        return m_Platform.AddToken(TOKEN_OPTIONS{.strSerial = szSerial});
    }
    KOVR_CONTEXT NewContext()
    {
        KOVR_CONTEXT pContext = nullptr;
        // An EXPECT, so a failed creation still returns: the caller then holds a null context and
        // its next call shows the failure.
        EXPECT_EQ(kovr_CreateContext(&pContext, 0, 0), KOVR_OK);
        m_vecContexts.push_back(pContext);
        return pContext;
    }
    // The path of an interface as the device-setup calls give it (after a scan).
    std::string PathOf(const TokenPtr &pToken)
    {
        return m_pRoute->WindowsPath(m_Platform.InterfaceOf(pToken));
    }
    // Another program holds the interface's path alone.
    void HoldElsewhere(const std::string &strPath)
    {
        // Share mode 0 refuses later opens that ask for read or write access until the handle is
        // closed in TearDown. CreateFileA is called directly, so the library knows nothing of this
        // holder.
        HANDLE hHeld = CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        // An ASSERT in a helper leaves only the helper; the test itself goes on with the failure
        // recorded.
        ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);
        m_vecHeld.push_back(hHeld);
    }
    platform::IHidServices &Os() { return platform::OsHidServices(); }

    // Declared before the route, and so destroyed after it: the route keeps a reference to the
    // platform.
    emulator::CVirtualHidPlatform m_Platform{emulator::TraceMode::On};
    std::unique_ptr<CStandInRoute> m_pRoute;
    std::vector<KOVR_CONTEXT> m_vecContexts;
    std::vector<HANDLE> m_vecHeld;
};

TEST_F(StandInTest, TheScanFindsTheTokensAmongInterfacesThatAreNone)
{
    // The two tokens end up at interfaces 4 and 6, with foreign interfaces before and between
    // them, so a scan that stopped at the first mismatch or counted interfaces instead of tokens
    // would fail below.
    AddOthers();
    AddToken(kFirstSerial);
    m_Platform.AddInterface(INTERFACE_SETUP::Foreign());
    AddToken(kSecondSerial);

    device::CHidTokenDevice device(Os());
    std::uint32_t dwSelected = 0;
    // The return counts both tokens, while dwSelected receives the low serial half of the first.
    EXPECT_EQ(device.Enumerate(&dwSelected, 1, 0), 2u);
    EXPECT_EQ(device.GetDeviceCount(), 2);
    EXPECT_EQ(dwSelected, 0x00000001u);
    EXPECT_EQ(m_Platform.ExchangeCount(), 0u) << "a scan sends no report";

    // Slots and open modes: 1 the first (the cursor at the second), 0 the
    // one under the cursor and on.
    const KOVR_CONTEXT pContext = NewContext();
    // The cursor counts from 0. Mode 1 leaves it at 1, so the next open in mode 0 takes the second
    // token and moves it past the end, and the one after that finds none.
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    EXPECT_EQ(ContextOf(pContext).m_dwSerialLow, 0x00000001u);
    // The token id is the two serial halves combined by exclusive or: 0x11111111 and 0x00000001
    // give 0x11111110.
    EXPECT_EQ(ContextOf(pContext).m_dwTokenId, 0x11111111u ^ 0x00000001u);
    ASSERT_EQ(kovr_OpenDevice(pContext, 0, 0), KOVR_OK);
    EXPECT_EQ(ContextOf(pContext).m_dwSerialLow, 0x00000002u);
    EXPECT_EQ(kovr_OpenDevice(pContext, 0, 0), KOVR_E_NO_TOKEN);
    g_iTokenCursor = 1; // 3: the one under the cursor, which stays
    // Two passes, because a cursor that moved in mode 3 would show only at the second open.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(kovr_OpenDevice(pContext, 3, 0), KOVR_OK);
        EXPECT_EQ(ContextOf(pContext).m_dwSerialLow, 0x00000002u);
    }
    EXPECT_EQ(m_pRoute->ContractBreaks(), 0);
}

TEST_F(StandInTest, IdentityStringsArriveAsUtf16WithinTheirSizeRules)
{
    TOKEN_OPTIONS options{.strSerial = "0123456789abcdef"};
    // The version is binary-coded decimal: 0x0231 stands for 2.31.
    options.wVersion = 0x0231;
    const TokenPtr pToken = m_Platform.AddToken(options);
    INTERFACE_SETUP longName = INTERFACE_SETUP::Foreign();
    longName.strProduct = std::string(200, 'n'); // longer than any USB string
    m_Platform.AddInterface(longName);

    const KOVR_CONTEXT pContext = NewContext();
    // The open also scans, and the scan is what makes the Windows paths of both interfaces known
    // to PathOf and WindowsPath.
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    EXPECT_EQ(ContextOf(pContext).m_dwSerialLow, 0x89ABCDEFu) << "lower-case digits read too";
    EXPECT_EQ(ContextOf(pContext).m_abVersion[0], 2);
    // Turns the two decimal digits of 0x31 into a number: 3 * 10 + 1 = 31.
    EXPECT_EQ(ContextOf(pContext).m_abVersion[1], 0x31 / 16 * 10 + 0x31 % 16);

    // The strings as the HID class hands them out, on a handle opened to
    // examine while the library holds the token.
    for (const std::string &strPath : {PathOf(pToken), m_pRoute->WindowsPath(1)}) {
        HidHandle hDevice = 0;
        // Succeeds although the context above has the token open for itself, because an examining
        // open asks for no access.
        ASSERT_EQ(Os().OpenToExamine(strPath.c_str(), {}, &hDevice), OpenOutcome::Opened);
        std::uint8_t abText[platform::kStringBufferSize];
        // A fill that is not zero tells bytes the call left alone from zeros it wrote.
        std::memset(abText, 0xEE, sizeof abText);
        ASSERT_TRUE(Os().GetProductString(hDevice, abText, sizeof abText));
        std::u16string strText;
        // Each character is two bytes, the low one first, and the text ends at the first pair that
        // is zero in both.
        for (std::size_t i = 0; abText[2 * i] != 0 || abText[2 * i + 1] != 0; ++i)
            strText += char16_t(abText[2 * i] | abText[2 * i + 1] << 8);
        // Interface 0 is the token with its nine-character product name; interface 1 has the 200
        // letters, cut to 126.
        EXPECT_EQ(strText.size(), strPath == PathOf(pToken) ? 9u : 126u);
        // The terminator takes bytes 2n and 2n + 1, so 2n + 2 is the first byte beyond it: for
        // nine characters the text fills bytes 0 to 17, the terminator 18 and 19, and byte 20 must
        // still hold the fill.
        EXPECT_EQ(abText[2 * strText.size() + 2], 0xEE) << "nothing written past the terminator";
        std::uint8_t abShort[6] = {};
        // Six bytes hold three characters and no terminator, and the token's serial must still be
        // read that way. For the foreign interface either result is accepted.
        ASSERT_TRUE(Os().GetSerialNumberString(hDevice, abShort, sizeof abShort) ||
                    strPath != PathOf(pToken));
        Os().Close(hDevice);
    }
    EXPECT_EQ(m_pRoute->ContractBreaks(), 0);
}

// A session of every kind of command: each call's status and every frame
// both ways the same through the Windows path as on the virtual platform.
struct SESSION_RUN {
    // One entry per call, while vecTrace has one per report exchange; a single call may need
    // several exchanges, so the two lists do not line up with each other.
    std::vector<KOVR_STATUS> vecStatus;
    std::vector<emulator::EXCHANGE_RECORD> vecTrace;
};

SESSION_RUN RunSession(bool bThroughStandIns)
{
    emulator::CVirtualHidPlatform platform{emulator::TraceMode::On};
    // Serial, random seed and PINs are the same in both runs. A seed that differed would change
    // the random replies, and the traces could not be compared byte for byte.
    const TokenPtr pToken =
        platform.AddToken(TOKEN_OPTIONS{.strSerial = kFirstSerial, .qwRandomSeed = 7});
    pToken->SetPin(1, "1111");
    pToken->SetPin(2, "2222");
    // Both are declared after the platform, so whichever is set is destroyed first and the library
    // lets go of the platform while it still exists. One run sets just one of them.
    std::unique_ptr<CStandInRoute> pRoute;
    std::unique_ptr<platform::ScopedHidServices> pDirect;
    if (bThroughStandIns)
        pRoute = std::make_unique<CStandInRoute>(platform);
    else
        pDirect = platform.Install();
    g_iTokenCursor = 1;

    KOVR_CONTEXT pContext = nullptr;
    kovr_CreateContext(&pContext, 0, 0);
    std::uint8_t abBuffer[64] = {};
    std::uint16_t wCount = 0;
    std::uint32_t dwLength = 0;
    std::int32_t iLength = 16;
    // Forty bytes leave room for the 26 that the session writes and reads back.
    const FILE_INFO data = {.bId = 6, .wSize = 40, .bType = FILE_TYPE_DATA};
    const FILE_INFO key = {.bId = 5, .wSize = 16, .bType = FILE_TYPE_KEY};
    std::uint8_t abValue[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The order matters: the device opens first, each PIN is verified before the code changes that
    // follow it, the data file exists before it is written, and key 7 is installed before it is
    // changed, used and deleted.
    const std::function<KOVR_STATUS()> calls[] = {
        [&] { return kovr_OpenDevice(pContext, 1, 0); },
        [&] { return kovr_Verify(pContext, 0, "1111", 4); },
        [&] { return kovr_ChangeCode(pContext, 0, "3333", 4); },
        [&] { return kovr_Verify(pContext, 1, "2222", 4); },
        [&] { return kovr_ChangeCode(pContext, 2, "4444", 4); },
        [&] { return kovr_GenRandom(pContext, 0, abBuffer, 20); },
        [&] { return kovr_CreateFile(pContext, 0, &data, sizeof data); },
        [&] { return kovr_Write(pContext, 0, 0, "carried by feature reports", 26, &wCount); },
        [&] { return kovr_Read(pContext, 0, 0, abBuffer, 26, &wCount); },
        [&] { return kovr_TEA_KeyMgr(pContext, KEYMGR_INSTALL, 0, 0, 7, "sixteen-byte-key"); },
        [&] { return kovr_TEA_KeyMgr(pContext, KEYMGR_CHANGE, 0, 0, 7, "another-16-bytes"); },
        [&] { return kovr_TEA(pContext, 1, 7, "eight by", &iLength, abBuffer, &dwLength); },
        [&] { return kovr_CreateFile(pContext, 0, &key, sizeof key); },
        [&] {
            // The 5 names the key file that the call before this one created.
            return kovr_HashToken(pContext, KOVR_HASH_HMAC_MD5, 5, "message", 7, abBuffer, 0,
                                  &dwLength);
        },
        [&] { return kovr_TEA_KeyMgr(pContext, KEYMGR_DELETE, 0, 0, 7, nullptr); },
        [&] { return kovr_SetProperty(pContext, PROP_FLAG_ON, 0, nullptr, 0); },
        [&] { return kovr_SetProperty(pContext, PROP_TOKEN_VALUE, 0, abValue, sizeof abValue); },
        [&] { return kovr_GetProperty(pContext, PROP_TOKEN_STATUS, 0, abBuffer, sizeof abBuffer); },
        [&] { return kovr_ResetSecurityState(pContext, 0); },
        [&] { return kovr_CloseDevice(pContext); },
    };
    SESSION_RUN run;
    // Statuses are collected without a check here, so a failing call does not end the run and both
    // runs keep one entry per call for the comparison.
    for (const auto &fnCall : calls)
        run.vecStatus.push_back(fnCall());
    kovr_DeleteContext(pContext);
    // Taken after the context is deleted, so any exchange made by the deletion would be compared
    // too. It is a copy, since the platform ends with this function.
    run.vecTrace = platform.Trace();
    if (pRoute != nullptr) {
        // Has to be asked before the return, which destroys the route and its count.
        EXPECT_EQ(pRoute->ContractBreaks(), 0);
    }
    return run;
}

TEST_F(StandInTest, EveryCommandCrossesTheWindowsPathAsOnTheVirtualPlatform)
{
    m_pRoute.reset(); // each run plugs a platform of its own
    const SESSION_RUN direct = RunSession(false);
    const SESSION_RUN windows = RunSession(true);
    EXPECT_EQ(windows.vecStatus, direct.vecStatus);
    // An ASSERT, because the loop below uses the length of one trace to index both.
    ASSERT_EQ(windows.vecTrace.size(), direct.vecTrace.size());
    std::set<std::uint8_t> setCommands;
    for (std::size_t i = 0; i < direct.vecTrace.size(); ++i) {
        EXPECT_EQ(windows.vecTrace[i].abRequest, direct.vecTrace[i].abRequest) << "exchange " << i;
        EXPECT_EQ(windows.vecTrace[i].abReply, direct.vecTrace[i].abReply) << "exchange " << i;
        // Byte 1 of a request tells the kinds of command apart, and the set drops the repeats.
        setCommands.insert(direct.vecTrace[i].abRequest[1]);
    }
    // Equal runs prove little if both failed alike, so the direct run must also have succeeded
    // throughout.
    for (std::size_t i = 0; i < direct.vecStatus.size(); ++i)
        EXPECT_EQ(direct.vecStatus[i], KOVR_OK) << "call " << i;
    // Guards the reach of the session itself: with fewer kinds of command the comparison above
    // would still pass but show less.
    EXPECT_GE(setCommands.size(), 14u) << "kinds of command in the session";
}

// Another context, or another program, holds a token: only the caller
// that selects it gets 21, the scan examines it without taking it (an open
// with no access, sharing everything), and a free token opens beside it.
TEST_F(StandInTest, AHeldTokenGives21OnlyToTheCallerThatSelectsIt)
{
    AddOthers();
    const TokenPtr pFirst = AddToken(kFirstSerial);
    const TokenPtr pSecond = AddToken(kSecondSerial);
    const TokenPtr pThird = AddToken("3333333300000003");
    const KOVR_CONTEXT pHolder = NewContext();
    // This first open also lists the interfaces, without which PathOf below would return an empty
    // path.
    ASSERT_EQ(kovr_OpenDevice(pHolder, 1, 0), KOVR_OK);

    const KOVR_CONTEXT pOther = NewContext();
    // Mode 1 selects the first token and does not fall through to a free one when it is held.
    EXPECT_EQ(kovr_OpenDevice(pOther, 1, 0), KOVR_E_IN_USE) << "the first token is held";
    HoldElsewhere(PathOf(pSecond)); // as another program would
    // The cursor counts from 0, so 1 is the second token; mode 3 tries exactly the one under it.
    g_iTokenCursor = 1;
    EXPECT_EQ(kovr_OpenDevice(pOther, 3, 0), KOVR_E_IN_USE) << "the second token is held elsewhere";
    // The third token, which nobody holds. That it opens also shows that the held ones before it
    // still count as slots in the scan.
    g_iTokenCursor = 2;
    ASSERT_EQ(kovr_OpenDevice(pOther, 3, 0), KOVR_OK) << "the free token opens beside them";
    EXPECT_EQ(ContextOf(pOther).m_dwSerialLow, 0x00000003u);

    // Two contexts on two tokens at once, each with its own data.
    for (int iRound = 0; iRound < 3; ++iRound) {
        // The contexts take turns within a round, so state shared between them by mistake would be
        // used by one right after the other.
        for (const KOVR_CONTEXT pContext : {pHolder, pOther}) {
            // Both tokens get the same file ids, 0x10 to 0x12. The text differs, as in "1 round 0"
            // and "3 round 0", so data sent to the wrong token shows in the read.
            const std::uint8_t bId = std::uint8_t(0x10 + iRound);
            const FILE_INFO info = {.bId = bId, .wSize = 32, .bType = FILE_TYPE_DATA};
            const std::string strText = std::to_string(ContextOf(pContext).m_dwSerialLow) +
                                        " round " + std::to_string(iRound);
            std::uint16_t wCount = 0;
            ASSERT_EQ(kovr_CreateFile(pContext, 0, &info, sizeof info), KOVR_OK);
            ASSERT_EQ(
                kovr_Write(pContext, 0, 0, strText.data(), std::uint32_t(strText.size()), &wCount),
                KOVR_OK);
            // Zeroed and longer than any of the texts, so what is read back is terminated for the
            // string comparison.
            char szBack[32] = {};
            ASSERT_EQ(kovr_Read(pContext, 0, 0, szBack, std::uint32_t(strText.size()), &wCount),
                      KOVR_OK);
            EXPECT_EQ(std::string(szBack), strText);
        }
    }
    EXPECT_TRUE(FileSystemConsistent(*pFirst));
    EXPECT_TRUE(FileSystemConsistent(*pThird));
    EXPECT_EQ(m_pRoute->ContractBreaks(), 0);
}

TEST_F(StandInTest, AnInterfaceOpenForUseRefusesASecondOpenButNotAnExamination)
{
    const TokenPtr pToken = AddToken(kFirstSerial);
    device::CHidTokenDevice scan(Os());
    std::uint32_t dwSelected = 0;
    // Needed for its side effect as well: the scan lists the interface, and only then does it have
    // a Windows path.
    ASSERT_EQ(scan.Enumerate(&dwSelected, 1, 0), 1u);
    const std::string strPath = PathOf(pToken);

    HidHandle hDevice = 0, hSecond = 0, hExamined = 0;
    ASSERT_EQ(Os().OpenExclusive(strPath.c_str(), &hDevice), OpenOutcome::Opened);
    EXPECT_EQ(Os().OpenExclusive(strPath.c_str(), &hSecond), OpenOutcome::SharingViolation);
    // Read straight after the refused open, before another call can replace the thread's last
    // error.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // Asking for no access avoids the sharing conflict that stopped the open above.
    ASSERT_EQ(Os().OpenToExamine(strPath.c_str(), {}, &hExamined), OpenOutcome::Opened);
    platform::HidAttributes attributes;
    ASSERT_TRUE(Os().GetAttributes(hExamined, &attributes));
    EXPECT_EQ(attributes.wVendorId, device::kTokenVendorId);
    Os().Close(hExamined);

    std::uint8_t abReport[platform::kFeatureBufferSize] = {0, 0x04};
    abReport[68] = 0x04;
    EXPECT_TRUE(Os().SetFeature(hDevice, abReport, sizeof abReport));
    EXPECT_TRUE(Os().FlushQueue(hDevice));
    EXPECT_TRUE(Os().GetFeature(hDevice, abReport, sizeof abReport));
    // The reply arrives in the buffer that carried the request, so byte 1 must no longer be the
    // 0x04 that was sent.
    EXPECT_EQ(abReport[1], 0x5A);
    Os().Close(hDevice);
    // Shows that neither closed handle leaves a share lock behind.
    ASSERT_EQ(Os().OpenExclusive(strPath.c_str(), &hSecond), OpenOutcome::Opened)
        << "free once closed";
    Os().Close(hSecond);
    EXPECT_EQ(m_pRoute->ContractBreaks(), 0);
}

TEST_F(StandInTest, APulledTokenFailsTheNextCallAsWindowsDoes)
{
    const TokenPtr pToken = AddToken(kFirstSerial);
    const KOVR_CONTEXT pContext = NewContext();
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    const FILE_INFO info = {.bId = 9, .wSize = 100, .bType = FILE_TYPE_DATA};
    ASSERT_EQ(kovr_CreateFile(pContext, 0, &info, sizeof info), KOVR_OK);

    // Pulled in the middle of a write: the write fails, and so does every
    // HID call on the handle, with the error of a device gone.
    m_Platform.ClearTrace();
    m_Platform.UnplugAtExchange(5, pToken);
    std::uint16_t wCount = 0;
    // A hundred bytes cannot fit in one 69-byte report, so the write needs several exchanges and
    // can be cut between them.
    const std::vector<std::uint8_t> text(100, 0x77);
    // Which status comes back is left open; what counts is that the cut write does not report
    // success.
    EXPECT_NE(kovr_Write(pContext, 0, 0, text.data(), 100, &wCount), KOVR_OK);
    platform::HidAttributes attributes;
    // The context still keeps its handle after the failed write, so the call goes through the very
    // handle whose device is gone.
    EXPECT_FALSE(Os().GetAttributes(ContextOf(pContext).m_hDevice, &attributes));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(kovr_CloseDevice(pContext), KOVR_E_BAD_CONTEXT);
    // The pulled token no longer appears in the scan, so this differs from the status of a token
    // that is present but held.
    EXPECT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_E_NO_TOKEN);

    // Plugged in again, the token opens with its file system whole.
    m_Platform.Replug(pToken);
    // The same context is used again, so the failed close above must not have left it unusable.
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    // The write was cut partway, and the token's file system has to be consistent in spite of
    // that.
    EXPECT_TRUE(FileSystemConsistent(*pToken));
    EXPECT_EQ(m_pRoute->ContractBreaks(), 0);
}

// Replies outside the contract give a status, not a crash or a read past
// the report, and the next exchange is whole again.
TEST_F(StandInTest, RepliesOutsideTheContractGiveAClearStatus)
{
    AddToken(kFirstSerial);
    const KOVR_CONTEXT pContext = NewContext();
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    // The first read of a call answers the context check, the second the
    // random command itself.
    const struct {
        standin::Misbehaviour eHow;
        // Reads let through before the spoiled one: 0 spoils the reply to the context check, 1
        // spares it and spoils the reply to the random command.
        std::uint32_t nGoodReads;
        KOVR_STATUS dwStatus;
    } cases[] = {
        {standin::Misbehaviour::WrongReportId, 0, KOVR_E_BAD_CONTEXT},
        {standin::Misbehaviour::WrongReportId, 1, TOKEN_E_GET_FEATURE},
        {standin::Misbehaviour::ShortReport, 0, KOVR_E_BAD_CONTEXT},
        {standin::Misbehaviour::ShortReport, 1, TOKEN_E_STATUS_UNKNOWN},
    };
    for (const auto &c : cases) {
        std::uint8_t abRandom[8] = {};
        // Just one read is spoiled, so the exchanges after it show whether the library recovers.
        m_pRoute->Misbehave(c.eHow, c.nGoodReads, 1);
        EXPECT_EQ(kovr_GenRandom(pContext, 0, abRandom, 1), c.dwStatus)
            << int(c.eHow) << c.nGoodReads;
        if (c.dwStatus == KOVR_E_BAD_CONTEXT) {
            // After a failed context check the device must be opened again. When only the
            // command's reply was bad, the context stays usable and the call below goes straight
            // on.
            ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
        }
        EXPECT_EQ(kovr_GenRandom(pContext, 0, abRandom, sizeof abRandom), KOVR_OK) << int(c.eHow);
    }
    EXPECT_EQ(m_pRoute->ContractBreaks(), 0);
}

// The stand-ins themselves: each call outside the contract fails as the
// system's would, and is reported.
TEST_F(StandInTest, CallsOutsideTheContractAreCaught)
{
    const TokenPtr pToken = AddToken(kFirstSerial);
    device::CHidTokenDevice scan(Os());
    std::uint32_t dwSelected = 0;
    // Lists the interface, so that it has a path to open below.
    ASSERT_EQ(scan.Enumerate(&dwSelected, 1, 0), 1u);
    const std::string strPath = PathOf(pToken);
    // Opened directly, not through the library, whose services would not pass on the wrong
    // arguments used below.
    HANDLE hDevice = CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    // No access is asked for, so this open succeeds beside the exclusive handle above.
    HANDLE hExamined = CreateFileA(strPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hDevice, INVALID_HANDLE_VALUE);
    ASSERT_NE(hExamined, INVALID_HANDLE_VALUE);
    // Longer than the 70 bytes that one case claims, so the claimed length stays inside the array.
    std::uint8_t abReport[80] = {};
    // Switched on after the setup, so a break during the scan or the opens would still fail the
    // test.
    m_pRoute->ExpectBreaks(true);

    const struct {
        const char *szWhat;
        // Returns whether the last call in it succeeded, which it must not, and makes exactly one
        // break on the way.
        std::function<bool()> fnCall;
    } cases[] = {
        {"a report one byte short",
         [&] { return HidD_SetFeature(hDevice, abReport, 68) != FALSE; }},
        {"a report one byte long", [&] { return HidD_GetFeature(hDevice, abReport, 70) != FALSE; }},
        {"a report id the interface lacks",
         [&] {
             abReport[0] = 5;
             const bool b = HidD_SetFeature(hDevice, abReport, 69);
             // Put back because the cases share the buffer, and a wrong id left in it could change
             // what a later one tests.
             abReport[0] = 0;
             return b;
         }},
        {"a report on a handle for examining",
         [&] { return HidD_SetFeature(hExamined, abReport, 69) != FALSE; }},
        {"a string buffer over 4093 bytes",
         [&] {
             // The buffer really is 5000 bytes, so nothing but the length rule is broken.
             std::vector<std::uint8_t> text(5000);
             return HidD_GetProductString(hExamined, text.data(), 5000) != FALSE;
         }},
        {"preparsed data freed twice",
         [&] {
             PHIDP_PREPARSED_DATA pData = nullptr;
             // The first two calls must succeed for the last to run. If one of them failed the
             // result would also be false, and the count of breaks would then give it away.
             return HidD_GetPreparsedData(hExamined, &pData) && HidD_FreePreparsedData(pData) &&
                    HidD_FreePreparsedData(pData);
         }},
        {"a list destroyed twice",
         [&] {
             GUID guid;
             HidD_GetHidGuid(&guid);
             HDEVINFO hList = SetupDiGetClassDevsA(&guid, nullptr, nullptr,
                                                   DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
             return SetupDiDestroyDeviceInfoList(hList) && SetupDiDestroyDeviceInfoList(hList);
         }},
        {"a detail record of the wrong size",
         [&] {
             GUID guid;
             HidD_GetHidGuid(&guid);
             HDEVINFO hList = SetupDiGetClassDevsA(&guid, nullptr, nullptr,
                                                   DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
             // The system's enumeration call requires the record's size to be set beforehand, so
             // only the detail record below is wrong.
             SP_DEVICE_INTERFACE_DATA data = {sizeof data, {}, 0, 0};
             char abDetail[256] = {};
             auto *pDetail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(abDetail);
             // cbSize should be the size of the fixed structure; the size of the whole buffer,
             // 256, is the mistake being tested.
             pDetail->cbSize = sizeof abDetail;
             const bool b = SetupDiEnumDeviceInterfaces(hList, nullptr, &guid, 0, &data) &&
                            SetupDiGetDeviceInterfaceDetailA(hList, &data, pDetail, sizeof abDetail,
                                                             nullptr, nullptr);
             // Destroyed once and properly, so it adds no break to the one expected.
             SetupDiDestroyDeviceInfoList(hList);
             return b;
         }},
    };
    for (const auto &c : cases) {
        const int nBefore = m_pRoute->ContractBreaks();
        EXPECT_FALSE(c.fnCall()) << c.szWhat;
        // Exactly one more: no report would mean the mistake went unseen, two that a single
        // mistake was reported twice.
        EXPECT_EQ(m_pRoute->ContractBreaks(), nBefore + 1) << c.szWhat;
    }
    // These handles are not in m_vecHeld, so TearDown would not close them.
    CloseHandle(hExamined);
    CloseHandle(hDevice);
}

} // namespace
} // namespace kovrand::test
