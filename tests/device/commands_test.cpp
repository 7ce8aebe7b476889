// SPDX-License-Identifier: BSD-2-Clause
// The command functions: what each sends and how it unpacks the reply.
#include <array>
#include <cstring>

#include "crypto/md5.h"
#include "device_fixture.h"
#include "kovrandapi.h"
#include "support/wire_frames.h"

namespace kovrand::test {
namespace {

using emulator::COMMAND_TRIPLE;
using emulator::Stage;
namespace cmd = device::cmd;

using CommandTest = OpenDeviceTest;

// Drives the command methods of an opened device against an emulated token and checks both ends:
// the frames recorded in the platform's trace, and the memory, keys and settings the token ends up
// with. The fixture clears the trace after opening, so exchange 0 is the first command a test
// sends. Frames are read by offset: byte 1 is the command, bytes 2 and 3 its parameters, and 64
// data bytes start at 4. RewriteOf builds the command list expected from a one-block write, which
// reads a whole area and writes it back.
std::vector<COMMAND_TRIPLE> RewriteOf(std::uint8_t bArea)
{
    std::vector<COMMAND_TRIPLE> commands = {{cmd::kAreaControl, bArea, 0}};
    for (std::uint8_t i = 0; i < 8; ++i)
        commands.push_back({cmd::kReadBlock, bArea, i});
    // The index is signed because an unsigned one is always at least 0 and the loop would not end.
    // The first parameter is 0 in these writes: only the opening command and the reads name the
    // area.
    for (int i = 7; i >= 0; --i)
        commands.push_back({cmd::kWriteBlock, 0, std::uint8_t(i)});
    // The second parameter tells completing (1) from opening (0), even for area 0. The full list
    // has 1 + 8 + 8 + 1 = 18 commands.
    commands.push_back({cmd::kAreaControl, 0, 1});
    return commands;
}

TEST_F(CommandTest, WriteBlockRewritesTheWholeAreaInDescendingOrder)
{
    std::uint8_t abData[64];
    // Bytes 0xC0 to 0xFF, all different, so a shifted or shortened copy cannot compare equal.
    for (int i = 0; i < 64; ++i)
        abData[i] = std::uint8_t(0xC0 + i);
    const auto before = m_pToken->ReadMemory(1, 0, 512);

    ASSERT_TRUE(m_pDevice->WriteBlock(1, 3, abData));

    EXPECT_EQ(Commands(), RewriteOf(1));
    const auto trace = m_Platform.Trace();
    // Blocks go back 7, 6, 5, 4, 3, ...: the fifth command 6 carries the data.
    const auto &blockThree = trace[1 + 8 + 4].abRequest;
    // Index 1 + 8 + 4 = 13 skips the opening command, the eight reads and the writes of blocks 7
    // to 4. Byte 3 is the second parameter, which holds the block number.
    EXPECT_EQ(blockThree[3], 3);
    EXPECT_EQ(std::memcmp(blockThree.data() + 4, abData, 64), 0);

    // Only bytes 192 to 255 of the area may differ; the other seven blocks must come back exactly
    // as they were read.
    auto expected = before;
    std::memcpy(expected.data() + 3 * 64, abData, 64);
    EXPECT_EQ(m_pToken->ReadMemory(1, 0, 512), expected);
}

// Each call breaks one limit: area 5 with a valid block, then block 8, one past the last, with a
// valid area. The refusal has to come before the opening command, or a rewrite would be left open
// on the token.
TEST_F(CommandTest, WriteBlockOutOfRangeSendsNothing)
{
    std::uint8_t abData[64] = {};
    EXPECT_FALSE(m_pDevice->WriteBlock(5, 0, abData));
    EXPECT_FALSE(m_pDevice->WriteBlock(0, 8, abData));
    EXPECT_EQ(m_Platform.ExchangeCount(), 0u);
}

// WriteBlock has to stop at the failed read. Going on would write back a block whose contents it
// never received, and completing the rewrite would make that permanent.
TEST_F(CommandTest, FailedReadLeavesTheRewriteOpenAndTheAreaUnchanged)
{
    const auto before = m_pToken->ReadMemory(2, 0, 512);
    // Exchange 0 opens the rewrite and 1 to 8 are the reads. The failed exchange is still
    // recorded, which is why six commands are expected below.
    m_Platform.FailExchange(1 + 4, Stage::Read); // the read of block 4
    std::uint8_t abData[64];
    std::memset(abData, 0x11, sizeof abData);
    EXPECT_FALSE(m_pDevice->WriteBlock(2, 0, abData));

    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 6u); // command 7 and five reads
    EXPECT_EQ(m_Platform.CountCommand(cmd::kWriteBlock), 0u);
    EXPECT_EQ(m_Platform.CountCommand(cmd::kAreaControl, 0, 1), 0u);
    EXPECT_EQ(m_pToken->ReadMemory(2, 0, 512), before);
    // A rewrite that is never completed changes nothing, even after power-off.
    m_pToken->PowerCycle();
    EXPECT_EQ(m_pToken->ReadMemory(2, 0, 512), before);
}

// The four block commands check the handle themselves and return before any exchange. The count is
// tested before GetRandom runs, because that command does go as far as the write.
TEST_F(CommandTest, BlockCommandsNeedAnOpenHandle)
{
    m_pDevice->CloseCurrent();
    std::uint8_t abBlock[64];
    EXPECT_EQ(m_pDevice->ReadCommitted(1, 0, abBlock).dwStatus, TOKEN_E_NOT_OPEN);
    EXPECT_EQ(m_pDevice->OpenRewrite(1).dwStatus, TOKEN_E_NOT_OPEN);
    EXPECT_EQ(m_pDevice->StageBlock(0, abBlock).dwStatus, TOKEN_E_NOT_OPEN);
    EXPECT_EQ(m_pDevice->CompleteRewrite().dwStatus, TOKEN_E_NOT_OPEN);
    EXPECT_EQ(m_Platform.ExchangeCount(), 0u);
    // Other commands go to the write, which fails on a null handle.
    std::int32_t aiValues[8];
    EXPECT_EQ(m_pDevice->GetRandom(aiValues).dwStatus, TOKEN_E_SET_FEATURE);
    // This method returns the state itself and has no status, so failure is -1, a value outside
    // the range of a byte.
    EXPECT_EQ(m_pDevice->GetSecurityState(), -1);
}

TEST_F(CommandTest, ReadBlockReturnsCommittedMemory)
{
    std::uint8_t abBlock[64];
    ASSERT_EQ(m_pDevice->ReadCommitted(1, 0, abBlock).dwStatus, 0u);
    const std::uint8_t abHeader[12] = {1, 1, 0, 96, 16, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(abBlock, abHeader, 12), 0);
    EXPECT_EQ(abBlock[12], 0xFE); // allocation table: all free
}

TEST_F(CommandTest, StatusAndSecurityState)
{
    device::TOKEN_STATUS status{};
    ASSERT_TRUE(m_pDevice->GetStatus(&status).Ok());
    EXPECT_EQ(status.bSecurityState, 0);
    EXPECT_EQ(status.dwConfig, 2u);
    EXPECT_EQ(std::memcmp(status.abInfo, m_pToken->Identity().abInfo.data(), 4), 0);

    m_pToken->SetSecurityState(2);
    EXPECT_EQ(m_pDevice->GetSecurityState(), 2);
    // ExchangeCount is also the index the next exchange will get, so this fails the very next
    // command however many ran before it.
    m_Platform.FailExchange(m_Platform.ExchangeCount(), Stage::Write);
    EXPECT_EQ(m_pDevice->GetSecurityState(), -1);
    device::TOKEN_STATUS untouched{};
    // A marker value: filling the structure before checking the result would overwrite the 77.
    untouched.dwConfig = 77;
    m_Platform.FailExchange(m_Platform.ExchangeCount(), Stage::Read);
    EXPECT_FALSE(m_pDevice->GetStatus(&untouched).Ok());
    EXPECT_EQ(untouched.dwConfig, 77u); // written only on success
}

// The first argument sets the low four bits of the attribute byte, 2 giving 5 and 1 giving 3. The
// next two fill the high four bits: 3 and 3 give 0xF, 0 and 0 give 0. So the two keys are sent as
// 0xF5 and 0x03, with the slot number in the following byte.
TEST_F(CommandTest, KeyAttributeByte)
{
    const std::uint8_t abKey[16] = {1};
    ASSERT_TRUE(m_pDevice->CreateKey(2, 3, 3, 4, abKey).Ok());
    ASSERT_TRUE(m_pDevice->CreateKey(1, 0, 0, 5, abKey).Ok());
    const auto trace = m_Platform.Trace();
    EXPECT_EQ(trace[0].abRequest[2], 0xF5);
    EXPECT_EQ(trace[0].abRequest[3], 4);
    EXPECT_EQ(trace[1].abRequest[2], 0x03);
    EXPECT_EQ(m_pToken->KeyTable()[4], 0xF5);
    EXPECT_FALSE(m_pDevice->CreateKey(1, 0, 0, 5, abKey).Ok()); // slot in use
    // A used slot refuses CreateKey but accepts UpdateKey, which replaces the key in place. Once
    // DeleteKey has emptied the slot, erasing it again is an error and not a silent success.
    EXPECT_TRUE(m_pDevice->UpdateKey(5, abKey).Ok());
    EXPECT_TRUE(m_pDevice->DeleteKey(5));
    EXPECT_FALSE(m_pDevice->EraseKeySlot(5).Ok());
}

TEST_F(CommandTest, FreeKeySlotIsTheHighest)
{
    const std::array<std::uint8_t, 16> key{};
    // Leaves three of the 24 slots free, so that a search returning the lowest or a middle gap
    // would give 2 or 9 and fail.
    for (int i = 0; i < 24; ++i)
        if (i != 2 && i != 9 && i != 17)
            m_pToken->PlantKey(i, 0x03, key);
    // 0xAA is no slot number, so it shows whether the output was written. It must survive the
    // second search, when the table is full.
    std::uint8_t bSlot = 0xAA;
    ASSERT_TRUE(m_pDevice->FindFreeKeySlot(&bSlot).Ok());
    EXPECT_EQ(bSlot, 17);

    for (int i : {2, 9, 17})
        m_pToken->PlantKey(i, 0x03, key);
    bSlot = 0xAA;
    EXPECT_FALSE(m_pDevice->FindFreeKeySlot(&bSlot).Ok());
    EXPECT_EQ(bSlot, 0xAA);
}

TEST_F(CommandTest, HmacFrameCarriesLengthInByte63)
{
    std::uint8_t abMessage[20];
    for (int i = 0; i < 20; ++i)
        abMessage[i] = std::uint8_t(i + 1);
    std::uint8_t abDigest[16];
    (void)m_pDevice->HmacMd5(3, 4, abMessage, 20, abDigest); // free slots: refused, sent
    const auto request = m_Platform.Trace().at(0).abRequest;
    EXPECT_EQ(request[1], cmd::kHmacMd5);
    EXPECT_EQ(request[2], 3);
    EXPECT_EQ(request[3], 4);
    EXPECT_EQ(std::memcmp(request.data() + 4, abMessage, 20), 0);
    for (int i = 20; i < 63; ++i)
        EXPECT_EQ(request[4 + i], 0);
    // Data byte 63 is frame byte 67, the last one before the check byte at 68.
    EXPECT_EQ(request[4 + 63], 20);

    // MD5 padding takes at least one byte plus an 8-byte length, so 55 bytes is the most that fits
    // one 64-byte block: 55 + 1 + 8 = 64.
    EXPECT_FALSE(m_pDevice->HmacMd5(3, 4, abMessage, 56, abDigest).Ok());
    EXPECT_EQ(m_Platform.ExchangeCount(), 1u); // a 56-byte message is never sent
}

// The host turns the key into two 16-byte MD5 states and stores only those, inner in slot 6 and
// outer in slot 7; szKey itself is never sent. The slots must be passed in that order. Both sides
// leave out the terminator, so they hash the same 21 bytes.
TEST_F(CommandTest, TokenComputesHmacFromTheTwoStates)
{
    const char szKey[] = "a key that only the host saw";
    const char szText[] = "message for the token";
    std::array<std::uint8_t, 16> inner{}, outer{};
    std::uint8_t abExpected[16];
    crypto::HmacMd5(szText, sizeof szText - 1, szKey, sizeof szKey - 1, inner.data(), outer.data(),
                    abExpected);
    ASSERT_TRUE(m_pDevice->CreateKey(1, 0, 0, 6, inner.data()).Ok());
    ASSERT_TRUE(m_pDevice->CreateKey(1, 0, 0, 7, outer.data()).Ok());
    std::uint8_t abDigest[16] = {};
    ASSERT_TRUE(m_pDevice
                    ->HmacMd5(6, 7, reinterpret_cast<const std::uint8_t *>(szText),
                              sizeof szText - 1, abDigest)
                    .Ok());
    EXPECT_EQ(std::memcmp(abDigest, abExpected, 16), 0);
}

TEST_F(CommandTest, PinCodeIsTheFirstHalfOfMd5)
{
    std::array<std::uint8_t, 8> code{};
    device::PinToCode("1234", 4, code.data());
    EXPECT_EQ(code, wire::kCode1234);
    // The length is taken as given, so a PIN set with one way of counting does not verify with the
    // other.
    device::PinToCode("1234", 5, code.data()); // the terminator counts when it is given
    EXPECT_EQ(code, wire::kCode1234Nul);
}

// The frame's bytes are in frames_test; here the token takes it.
TEST_F(CommandTest, InitTokenSetsBothCodesAndTheCounts)
{
    // The last two arguments are the retry limits of codes 1 and 2, in the same order as the PINs.
    // They differ so that a swap would show.
    ASSERT_TRUE(m_pDevice->InitToken("1111", "2222", 2, 3, 15).Ok());
    EXPECT_EQ(m_pToken->RetryLimit(1), 3);
    EXPECT_EQ(m_pToken->RetryLimit(2), 15);
    EXPECT_EQ(m_pDevice->VerifyCode(2, wire::kCode2222.data()).dwStatus, 0u);
    // The state follows the code verified last: 2 here, then back to 1 after the other code.
    EXPECT_EQ(m_pDevice->GetSecurityState(), 2);
    EXPECT_EQ(m_pDevice->VerifyCode(1, wire::kCode1111.data()).dwStatus, 0u);
    EXPECT_EQ(m_pDevice->GetSecurityState(), 1);
}

// The third argument is refused at 1 and 5, a retry limit at 0, and the first limit also at 16,
// while the test above has 15 accepted for the second. Initialising replaces both codes, so bad
// arguments must be caught before anything is sent.
TEST_F(CommandTest, InitOutOfRangeSendsNothing)
{
    EXPECT_FALSE(m_pDevice->InitToken("a", "b", 5, 3, 3).Ok());
    EXPECT_FALSE(m_pDevice->InitToken("a", "b", 1, 3, 3).Ok());
    EXPECT_FALSE(m_pDevice->InitToken("a", "b", 2, 0, 3).Ok());
    EXPECT_FALSE(m_pDevice->InitToken("a", "b", 2, 16, 3).Ok());
    EXPECT_FALSE(m_pDevice->InitToken("a", "b", 2, 3, 0).Ok());
    EXPECT_EQ(m_Platform.ExchangeCount(), 0u);
}

TEST_F(CommandTest, RandomValuesAreBytes)
{
    std::int32_t aiValues[8];
    ASSERT_EQ(m_pDevice->GetRandom(aiValues).dwStatus, 0u);
    const auto reply = m_Platform.Trace().at(0).abReply;
    // Each reply byte from offset 4 becomes one 32-bit value, so the results lie in 0 to 255 and
    // do not use the full width.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(aiValues[i], reply[4 + i]);
}

TEST_F(CommandTest, TeaBlockRoundTripAndFlagAndValue)
{
    const std::array<std::uint8_t, 16> key = {'0', '1', '2', '3', '4', '5', '6', '7',
                                              '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    // Planted straight into the token, without a command. The low four bits, 5, are those
    // CreateKey gives a type 2 key.
    m_pToken->PlantKey(0, 0x05, key);
    std::uint8_t abBlock[8] = {};
    // Mode 1 encrypts and mode 2 decrypts, both in place: the zero block becomes abExpected and
    // then zeros again.
    ASSERT_TRUE(m_pDevice->TeaBlock(1, 0, abBlock).Ok());
    const std::uint8_t abExpected[8] = {0x32, 0xdd, 0x9f, 0xc4, 0xdf, 0xb0, 0x24, 0x23};
    EXPECT_EQ(std::memcmp(abBlock, abExpected, 8), 0);
    ASSERT_TRUE(m_pDevice->TeaBlock(2, 0, abBlock).Ok());
    EXPECT_EQ(std::memcmp(abBlock, std::array<std::uint8_t, 8>{}.data(), 8), 0);

    EXPECT_TRUE(m_pDevice->SetTokenFlag(1).Ok());
    EXPECT_EQ(m_pToken->Flag(), 1);
    const std::uint8_t abValue[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(m_pDevice->SetTokenValue(abValue).Ok());
    // Looking at the last of the eight bytes catches a value that was cut short.
    EXPECT_EQ(m_pToken->Value()[7], 8);
}

} // namespace
} // namespace kovrand::test
