// SPDX-License-Identifier: BSD-2-Clause
// Contexts and the open device: creation and deletion, the four open modes
// with the process-wide cursor, the context check, and opens that fail.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/token_context.h"
#include "emulator/virtual_token_platform.h"
#include "fs/file_system.h"
#include "kovrandapi.h"

namespace kovrand::test {
namespace {

using emulator::TOKEN_OPTIONS;
using emulator::TokenPtr;

// Each test gets its own virtual HID platform and scope, so tokens, handles and recorded traffic
// never carry over. The one thing shared between tests is the process-wide cursor, which SetUp
// puts back. Tests drive the exported functions and then look behind the handle with ContextOf to
// see which token is held.
class ContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pScope = m_Platform.Install();
        // The cursor outlives a test. Without this, the value left by an earlier test would decide
        // which token modes 0 and 3 pick in the next one.
        g_iTokenCursor = 1;
    }
    void TearDown() override
    {
        // Contexts must go while the virtual services are still installed, because deleting one
        // also closes the token it holds.
        for (KOVR_CONTEXT pContext : m_vecContexts)
            kovr_DeleteContext(pContext);
        m_pScope.reset();
    }

    // EXPECT is used because ASSERT cannot return from a function with a result. After a failed
    // creation the handle is still stored, and TearDown ignores the status of deleting it.
    KOVR_CONTEXT NewContext()
    {
        KOVR_CONTEXT pContext = nullptr;
        EXPECT_EQ(kovr_CreateContext(&pContext, 0, 0), KOVR_OK);
        m_vecContexts.push_back(pContext);
        return pContext;
    }
    // A context deleted by the test itself.
    void Forget(KOVR_CONTEXT pContext) { std::erase(m_vecContexts, pContext); }

    // The order of the calls matters: the tests count on the first token added being the first one
    // the scan finds.
    TokenPtr AddToken(const std::string &strSerial, std::uint16_t wVersion = 0x0100,
                      emulator::TokenMemory eMemory = emulator::TokenMemory::Formatted)
    {
        TOKEN_OPTIONS options;
        options.strSerial = strSerial;
        options.wVersion = wVersion;
        options.eMemory = eMemory;
        return m_Platform.AddToken(options);
    }
    // The second half of a serial as the device table keeps it.
    static std::uint32_t SerialLow(const std::string &strSerial)
    {
        // Needs a serial of 16 hex digits. "00000000000000A1" leaves "000000A1", which gives 0xA1;
        // eight digits always fit into 32 bits.
        return std::uint32_t(std::stoul(strSerial.substr(8), nullptr, 16));
    }

    // Declared before the scope, so it is destroyed after it. The trace is on because many tests
    // count exchanges or compare commands.
    emulator::CVirtualHidPlatform m_Platform{emulator::TraceMode::On};
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
    // Holds the handles TearDown still has to delete. A test that deletes one itself must call
    // Forget, or it would be deleted twice.
    std::vector<KOVR_CONTEXT> m_vecContexts;
};

// The two serials differ in their last eight digits, the only part that SerialLow compares.
constexpr const char *kFirst = "00000000000000A1";
constexpr const char *kSecond = "00000000000000B2";

TEST_F(ContextTest, CreateAndDeleteArguments)
{
    EXPECT_EQ(kovr_CreateContext(nullptr, 0, 0), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_DeleteContext(nullptr), KOVR_E_DEVICE_TABLE);
    EXPECT_EQ(kovr_OpenDevice(nullptr, 1, 0), KOVR_E_BAD_CONTEXT);
    EXPECT_EQ(kovr_GetLibVersion(), 0x01010000u);
    KOVR_CONTEXT pContext = nullptr;
    ASSERT_EQ(kovr_CreateContext(&pContext, 7, 9), KOVR_OK) << "reserved arguments are ignored";
    EXPECT_EQ(ContextOf(pContext).m_hDevice, 0u);
    EXPECT_TRUE(fs::FileSystemOf(ContextOf(pContext)).Entries().empty());
    EXPECT_EQ(kovr_DeleteContext(pContext), KOVR_OK);
}

// The same list of calls runs in three states without a token: a new context, one whose open was
// refused for its mode, and one closed again. All must give the same status whatever their other
// arguments are.
TEST_F(ContextTest, EveryCheckedOperationGives8UntilAnOpenSucceeds)
{
    AddToken(kFirst);
    KOVR_CONTEXT pContext = NewContext();
    auto checkAll = [&](const char *szWhen) {
        std::uint8_t abBuffer[16] = {};
        std::uint16_t wCount = 0;
        FILE_INFO info{};
        EXPECT_EQ(kovr_CloseDevice(pContext), KOVR_E_BAD_CONTEXT) << szWhen;
        EXPECT_EQ(kovr_Cleanup(pContext, 0), KOVR_E_BAD_CONTEXT) << szWhen;
        EXPECT_EQ(kovr_ChangeDir(pContext, 0, 0, nullptr), KOVR_E_BAD_CONTEXT) << szWhen;
        EXPECT_EQ(kovr_GetFileInfo(pContext, 0, 1, 0, &info, 0), KOVR_E_BAD_CONTEXT) << szWhen;
        EXPECT_EQ(kovr_Read(pContext, 0, 0, abBuffer, 1, &wCount), KOVR_E_BAD_CONTEXT) << szWhen;
        EXPECT_EQ(kovr_CloseFile(pContext), KOVR_E_BAD_CONTEXT) << szWhen;
        EXPECT_EQ(kovr_GenRandom(pContext, 0, abBuffer, 8), KOVR_E_BAD_CONTEXT) << szWhen;
    };
    checkAll("new context");
    EXPECT_EQ(kovr_OpenDevice(pContext, 4, 0), KOVR_E_INVALID_ARG);
    checkAll("after a bad mode");
    EXPECT_EQ(m_Platform.ExchangeCount(), 0u) << "a context without a token sends nothing";
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    // Drops the traffic of the open, so that the comparison below sees only what Cleanup sends.
    m_Platform.ClearTrace();
    EXPECT_EQ(kovr_Cleanup(pContext, 0), KOVR_OK);
    EXPECT_EQ(m_Platform.Commands(), (std::vector<emulator::COMMAND_TRIPLE>{{1, 0, 0}}))
        << "the check is one command 1, and Cleanup changes nothing";
    ASSERT_EQ(kovr_CloseDevice(pContext), KOVR_OK);
    checkAll("after closing");
}

TEST_F(ContextTest, ModeOneOpensTheFirstTokenAndSetsTheCursor)
{
    AddToken(kFirst);
    KOVR_CONTEXT pContext = NewContext();
    for (int iMode : {1, 2}) {
        // Position 5 does not exist with one token, so an open that succeeds shows that modes 1
        // and 2 do not start from the old cursor.
        g_iTokenCursor = 5;
        ASSERT_EQ(kovr_OpenDevice(pContext, iMode, 0), KOVR_OK) << iMode;
        EXPECT_EQ(g_iTokenCursor, 1) << iMode;
        EXPECT_EQ(ContextOf(pContext).m_dwSerialLow, SerialLow(kFirst));
        EXPECT_NE(ContextOf(pContext).m_hDevice, 0u);
        EXPECT_EQ(kovr_CloseDevice(pContext), KOVR_OK);
    }
}

// Mode 0 first moves the cursor and then opens the token at that position, counted from 1.
// Starting from 1 it looks for token 2, finds none and keeps the new value, so the next call looks
// for token 3. A failed open does not move the cursor back.
TEST_F(ContextTest, ModeZeroStartsAtTheSecondTokenAndMovesOn)
{
    AddToken(kFirst);
    KOVR_CONTEXT pContext = NewContext();
    EXPECT_EQ(kovr_OpenDevice(pContext, 0, 0), KOVR_E_NO_TOKEN);
    EXPECT_EQ(g_iTokenCursor, 2);
    EXPECT_EQ(kovr_OpenDevice(pContext, 0, 0), KOVR_E_NO_TOKEN);
    EXPECT_EQ(g_iTokenCursor, 3);
}

TEST_F(ContextTest, ModesWithTwoTokens)
{
    AddToken(kFirst);
    AddToken(kSecond);
    KOVR_CONTEXT pContext = NewContext();
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    EXPECT_EQ(ContextOf(pContext).m_dwSerialLow, SerialLow(kFirst));
    ASSERT_EQ(kovr_OpenDevice(pContext, 0, 0), KOVR_OK) << "the open token is closed first";
    EXPECT_EQ(ContextOf(pContext).m_dwSerialLow, SerialLow(kSecond));
    EXPECT_EQ(g_iTokenCursor, 2);
    // The cursor goes from 2 to 3, where no token is. The token held before was closed ahead of
    // the search, so the failure leaves the context with none.
    EXPECT_EQ(kovr_OpenDevice(pContext, 0, 0), KOVR_E_NO_TOKEN);
    EXPECT_EQ(ContextOf(pContext).m_hDevice, 0u);

    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    // Mode 3 opens the token after the cursor without storing the step: with the cursor at 1 it is
    // the second token both times. The second round also closes and reopens the token the context
    // already holds.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(kovr_OpenDevice(pContext, 3, 0), KOVR_OK);
        EXPECT_EQ(ContextOf(pContext).m_dwSerialLow, SerialLow(kSecond));
        EXPECT_EQ(g_iTokenCursor, 1) << "mode 3 leaves the cursor";
    }
}

// The mode has to be checked before anything else happens. If the open token were closed or the
// cursor moved first, a wrong argument would cost the caller a working device.
TEST_F(ContextTest, ARefusedModeLeavesTheOpenTokenOpen)
{
    TokenPtr pToken = AddToken(kFirst);
    KOVR_CONTEXT pContext = NewContext();
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    const CTokenContext &context = ContextOf(pContext);
    const platform::HidHandle hOpen = context.m_hDevice;
    for (const std::int32_t iMode : {4, 7, -1}) {
        // A value that neither the setup nor the open leaves behind, so a write to the cursor by
        // the refused call would show.
        g_iTokenCursor = 5;
        m_Platform.ClearTrace();
        EXPECT_EQ(kovr_OpenDevice(pContext, iMode, 0), KOVR_E_INVALID_ARG) << iMode;
        EXPECT_EQ(m_Platform.ExchangeCount(), 0u) << iMode;
        EXPECT_EQ(g_iTokenCursor, 5) << iMode;
        EXPECT_EQ(context.m_hDevice, hOpen) << iMode;
        EXPECT_EQ(context.m_dwSerialLow, SerialLow(kFirst)) << iMode;
        EXPECT_TRUE(m_Platform.IsOpen(m_Platform.InterfaceOf(pToken))) << iMode;
        // Goes to the token itself, so it shows that the handle still works and not just that the
        // fields kept their values.
        EXPECT_EQ(kovr_Cleanup(pContext, 0), KOVR_OK) << iMode;
    }
    KOVR_CONTEXT pOther = NewContext();
    EXPECT_EQ(kovr_OpenDevice(pOther, 1, 0), KOVR_E_IN_USE) << "the token is still held";
    EXPECT_EQ(kovr_CloseDevice(pContext), KOVR_OK);
    EXPECT_EQ(kovr_OpenDevice(pOther, 1, 0), KOVR_OK);
}

// A failure status does not always mean that no token is held. Here the open reports the missing
// file system but keeps the device, so the caller still has to close it.
TEST_F(ContextTest, UnformattedTokenOpensWith16AndStaysOpen)
{
    AddToken(kFirst, 0x0100, emulator::TokenMemory::Blank);
    KOVR_CONTEXT pContext = NewContext();
    EXPECT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_E_NO_ROOM);
    EXPECT_EQ(kovr_Cleanup(pContext, 0), KOVR_OK);
    std::uint8_t abRandom[8] = {};
    EXPECT_EQ(kovr_GenRandom(pContext, 0, abRandom, sizeof abRandom), KOVR_OK)
        << "what needs no file system works";
    EXPECT_EQ(kovr_ChangeDir(pContext, 0, 0, nullptr), KOVR_E_NO_DIRECTORY);
    EXPECT_EQ(kovr_CloseDevice(pContext), KOVR_OK);
}

TEST_F(ContextTest, TokenHeldByAnotherContextGives21)
{
    AddToken(kFirst);
    AddToken(kSecond);
    KOVR_CONTEXT pHolder = NewContext(), pOther = NewContext();
    ASSERT_EQ(kovr_OpenDevice(pHolder, 1, 0), KOVR_OK);
    EXPECT_EQ(kovr_OpenDevice(pOther, 1, 0), KOVR_E_IN_USE);
    // The refused open left this context without a token, so it fails the context check.
    EXPECT_EQ(kovr_Cleanup(pOther, 0), KOVR_E_BAD_CONTEXT);
    // The scan passes the held token by; only the caller that picks it is refused.
    g_iTokenCursor = 0;
    // From cursor 0 both modes pick the first token, which is held. Mode 3 leaves the cursor at 0
    // and mode 0 moves it to 1, so the next mode 0 call reaches the second token.
    EXPECT_EQ(kovr_OpenDevice(pOther, 3, 0), KOVR_E_IN_USE);
    EXPECT_EQ(kovr_OpenDevice(pOther, 0, 0), KOVR_E_IN_USE);
    EXPECT_EQ(g_iTokenCursor, 1) << "mode 0 moves on past the held token";
    ASSERT_EQ(kovr_OpenDevice(pOther, 0, 0), KOVR_OK) << "the free token opens";
    EXPECT_EQ(ContextOf(pOther).m_dwSerialLow, SerialLow(kSecond));
    ASSERT_EQ(kovr_CloseDevice(pOther), KOVR_OK);
    ASSERT_EQ(kovr_CloseDevice(pHolder), KOVR_OK);
    EXPECT_EQ(kovr_OpenDevice(pOther, 1, 0), KOVR_OK);
}

// The upper half of this serial is not zero, but the lower half alone decides: with 0 there the
// token is treated as absent, not as busy or faulty.
TEST_F(ContextTest, SerialEndingInEightZerosIsNeverOpened)
{
    AddToken("ABCDEF0100000000");
    KOVR_CONTEXT pContext = NewContext();
    EXPECT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_E_NO_TOKEN);
    EXPECT_EQ(kovr_Cleanup(pContext, 0), KOVR_E_BAD_CONTEXT);
}

TEST_F(ContextTest, NoTokenPresentGives6)
{
    // An interface that is no token, so the scan has something to pass over instead of an empty
    // list.
    m_Platform.AddInterface(emulator::INTERFACE_SETUP::Foreign());
    KOVR_CONTEXT pContext = NewContext();
    for (int iMode : {0, 1, 3})
        EXPECT_EQ(kovr_OpenDevice(pContext, iMode, 0), KOVR_E_NO_TOKEN) << iMode;
}

// The high byte is the major version. The low byte's hex digits are read as decimal up to the
// first letter: 0x10 gives 10, 0x1A gives 1, and 0xA5 gives 0.
TEST_F(ContextTest, VersionBytes)
{
    struct CASE {
        std::uint16_t wVersion;
        std::uint8_t bMajor, bMinor;
    };
    const CASE cases[] = {
        {0x0110, 1, 10}, {0x0209, 2, 9}, {0x011A, 1, 1}, {0x03A5, 3, 0}, {0x0100, 1, 0}};
    // The reference points into the array, so the subtraction gives the case's index. Counting
    // from 10 keeps two digits, which makes 16 with the zeros and a different, nonzero lower half
    // for each token.
    for (const CASE &c : cases)
        AddToken("00000000000000" + std::to_string(10 + (&c - cases)), c.wVersion);
    KOVR_CONTEXT pContext = NewContext();
    for (const CASE &c : cases) {
        // Mode 3 opens the token after the cursor, so index 0 selects the first token and each
        // case meets the token made from it.
        g_iTokenCursor = std::int32_t(&c - cases);
        ASSERT_EQ(kovr_OpenDevice(pContext, 3, 0), KOVR_OK);
        const CTokenContext &context = ContextOf(pContext);
        EXPECT_EQ(context.m_abVersion[0], c.bMajor) << std::hex << c.wVersion;
        EXPECT_EQ(context.m_abVersion[1], c.bMinor) << std::hex << c.wVersion;
        EXPECT_EQ(context.m_abVersion[2], 16);
    }
}

TEST_F(ContextTest, UnpluggedTokenGives8AndIsReleasedWithoutTraffic)
{
    TokenPtr pToken = AddToken(kFirst);
    KOVR_CONTEXT pContext = NewContext();
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    m_Platform.Unplug(pToken);
    EXPECT_EQ(kovr_CloseDevice(pContext), KOVR_E_BAD_CONTEXT);
    EXPECT_EQ(kovr_Cleanup(pContext, 0), KOVR_E_BAD_CONTEXT);
    m_Platform.Replug(pToken);
    // The dead table goes with the next open: its handle would block the interface.
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);

    m_Platform.Unplug(pToken);
    m_Platform.ClearTrace();
    // Deleting must release the handle of an unplugged token without sending it anything. The
    // replug below then finds the interface closed, and a new context can open it.
    EXPECT_EQ(kovr_DeleteContext(pContext), KOVR_OK);
    Forget(pContext);
    EXPECT_EQ(m_Platform.ExchangeCount(), 0u);
    m_Platform.Replug(pToken);
    EXPECT_FALSE(m_Platform.IsOpen(m_Platform.InterfaceOf(pToken)));
    EXPECT_EQ(kovr_OpenDevice(NewContext(), 1, 0), KOVR_OK);
}

// Deleting without a CloseDevice is allowed: the token is released, again without a command being
// sent.
TEST_F(ContextTest, DeletingAContextClosesItsToken)
{
    TokenPtr pToken = AddToken(kFirst);
    KOVR_CONTEXT pContext = NewContext();
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    m_Platform.ClearTrace();
    EXPECT_EQ(kovr_DeleteContext(pContext), KOVR_OK);
    Forget(pContext);
    EXPECT_EQ(m_Platform.ExchangeCount(), 0u);
    EXPECT_FALSE(m_Platform.IsOpen(m_Platform.InterfaceOf(pToken)));
    EXPECT_EQ(kovr_OpenDevice(NewContext(), 1, 0), KOVR_OK);
}

// The token was found and opened before the read failed, so the context keeps it and passes the
// check. Only the file system stays unready, and the caller still has to close the device.
TEST_F(ContextTest, FailedDirectoryLoadGives255WithTheDeviceOpen)
{
    AddToken(kFirst);
    KOVR_CONTEXT pContext = NewContext();
    m_Platform.FailExchange(3, emulator::Stage::Read); // the allocation table's block 1
    EXPECT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_E_CONTEXT);
    EXPECT_EQ(kovr_Cleanup(pContext, 0), KOVR_OK);
    EXPECT_FALSE(fs::FileSystemOf(ContextOf(pContext)).Ready());
    EXPECT_EQ(kovr_CloseDevice(pContext), KOVR_OK);
}

} // namespace
} // namespace kovrand::test
