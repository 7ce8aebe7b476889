// SPDX-License-Identifier: BSD-2-Clause
// Reading and writing the open file: the command sequence, the size, mode
// and level rules, unit boundaries, and key files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "support/token_fixture.h"

namespace kovrand::test {
namespace {

// Exercises kovr_Read and kovr_Write on the file open in m_pContext and checks the result against
// the token's own memory. Creating a file also leaves it open, so a test calls Open only to change
// the file or the mode. Open, Write and Read are thin wrappers that pass on the status, while Unit
// reads stored bytes without going through the library's file calls. A data file keeps two bytes
// of size ahead of its data, so its first 16-byte unit holds 14 data bytes and the later ones 16.
// Where commands are compared, the trace is cleared just before the call under test.
class TransferTest : public TokenTest {
protected:
    // Drops the file information, so an open is judged by its status and by what later transfers
    // may do. No close is needed between two opens.
    KOVR_STATUS Open(std::uint8_t bId, std::uint32_t dwFlags = 0)
    {
        FILE_INFO info{};
        return kovr_OpenFile(m_pContext, dwFlags, bId, &info, sizeof info);
    }
    KOVR_STATUS Write(std::uint16_t wOffset, const std::vector<std::uint8_t> &data)
    {
        std::uint16_t wWritten = 0;
        return kovr_Write(m_pContext, 0, wOffset, data.data(), std::uint32_t(data.size()),
                          &wWritten);
    }
    KOVR_STATUS Read(std::uint16_t wOffset, std::uint16_t wLength,
                     std::vector<std::uint8_t> *pData = nullptr)
    {
        std::vector<std::uint8_t> data(wLength);
        std::uint16_t wRead = 0;
        const KOVR_STATUS status = kovr_Read(m_pContext, 0, wOffset, data.data(), wLength, &wRead);
        // The buffer is handed out whatever the status, so after a failed read it must not be
        // taken for file contents.
        if (pData != nullptr)
            *pData = data;
        return status;
    }
    // The 16 bytes of data unit n on the token.
    std::vector<std::uint8_t> Unit(int iUnit)
    {
        // Each block holds 32 units of 16 bytes, and unit 0 starts at block 2. Unit 33, for
        // example, is in block 2 + 1 = 3 at byte 1 * 16 = 16.
        return Token().ReadMemory(2 + iUnit / 32, iUnit % 32 * 16, 16);
    }
    static std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t bSeed)
    {
        std::vector<std::uint8_t> data(n);
        // Since 7 is odd, the values repeat only after 256 bytes, so a byte stored at a wrong
        // nearby offset shows up as a mismatch.
        for (std::size_t i = 0; i < n; ++i)
            data[i] = std::uint8_t(bSeed + 7 * i);
        return data;
    }
};

TEST_F(TransferTest, WriteOfTwentyBytesAtOffsetZero)
{
    for (std::uint8_t bLevel : {0, 1, 2}) {
        SCOPED_TRACE("write level " + std::to_string(bLevel));
        SetSecurityState(bLevel);
        // Every level gets a file of its own (1, 2, 3), because the files of earlier rounds are
        // still on the token.
        const std::uint8_t bId = std::uint8_t(1 + bLevel);
        ASSERT_EQ(CreateData(bId, 40, 0, bLevel), KOVR_OK);
        ASSERT_EQ(Open(bId), KOVR_OK);
        const std::vector<int> chain = ChainOnToken(ReadTokenFs(Token()), FileSystem().OpenUnit());
        ASSERT_GE(chain.size(), 2u);
        // Creating, opening and inspecting the file must not count towards the commands compared
        // below.
        m_Platform.ClearTrace();
        ASSERT_EQ(Write(0, Pattern(20, bLevel)), KOVR_OK);

        // Area 2 is rewritten once; the blocks the two units lie in are read
        // by the rewrite alone.
        std::vector<COMMAND_TRIPLE> expected;
        // A write level other than 0 costs one extra command ahead of the rewrite; level 0 goes
        // straight to it.
        if (bLevel != 0)
            expected.push_back({4, 0, 0});
        const std::vector<COMMAND_TRIPLE> rewrite = AreaRewrite(2);
        expected.insert(expected.end(), rewrite.begin(), rewrite.end());
        EXPECT_EQ(CommandsAfterCheck(), expected);
        // With the size in bytes 0 and 1 of the first unit, 20 bytes split into 14 there and 6 at
        // the start of the second.
        std::vector<std::uint8_t> first = Unit(chain[0]), second = Unit(chain[1]);
        const std::vector<std::uint8_t> pattern = Pattern(20, bLevel);
        EXPECT_EQ(std::vector<std::uint8_t>(first.begin() + 2, first.end()),
                  std::vector<std::uint8_t>(pattern.begin(), pattern.begin() + 14));
        EXPECT_EQ(std::vector<std::uint8_t>(second.begin(), second.begin() + 6),
                  std::vector<std::uint8_t>(pattern.begin() + 14, pattern.end()));
        // 42 is the 40 data bytes plus the two size bytes. Had the write set the size from its own
        // length, 22 would be stored.
        EXPECT_EQ(StoredSizeOnToken(Token(), std::uint8_t(chain[0])), 42) << "size untouched";
    }
}

// A transfer may end exactly at the size but not pass it: with 10 bytes, 9 + 1 fits and 9 + 2 does
// not. The same overrun gives a different status for a read than for a write.
TEST_F(TransferTest, OffsetsAndLengthsAgainstTheSize)
{
    ASSERT_EQ(CreateData(1, 10), KOVR_OK);
    EXPECT_EQ(Read(9, 1), KOVR_OK);
    EXPECT_EQ(Read(9, 2), KOVR_E_BEYOND_END);
    // 0xFFFF + 2 is 0x10001, which cut to 16 bits would be 1 and pass as lying inside the 10
    // bytes.
    EXPECT_EQ(Read(0xFFFF, 2), KOVR_E_BEYOND_END) << "no 16-bit wrap";
    EXPECT_EQ(Write(9, {1}), KOVR_OK);
    EXPECT_EQ(Write(9, {1, 2}), KOVR_E_INVALID_ARG);
    std::uint8_t abData[2] = {};
    std::uint16_t wCount = 0;
    EXPECT_EQ(kovr_Read(m_pContext, 0, 0, abData, 0, &wCount), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_Write(m_pContext, 0, 0, abData, 0, &wCount), KOVR_E_INVALID_ARG);
    // The low 16 bits of 0x10000 are 0, so this is refused like the zero length above. abData has
    // only two bytes, so the refusal must come before anything is copied.
    EXPECT_EQ(kovr_Read(m_pContext, 0, 0, abData, 0x10000, &wCount), KOVR_E_INVALID_ARG)
        << "the low 16 bits count";
    // From here each call has a single bad argument, so a refusal can be traced to that argument.
    EXPECT_EQ(kovr_Read(m_pContext, 1, 0, abData, 1, &wCount), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_Write(m_pContext, 1, 0, abData, 1, &wCount), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_Read(m_pContext, 0, 0, nullptr, 1, &wCount), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_Read(m_pContext, 0, 0, abData, 1, nullptr), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_Write(m_pContext, 0, 0, nullptr, 1, &wCount), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_Write(m_pContext, 0, 0, abData, 1, nullptr), KOVR_E_INVALID_ARG);
    ASSERT_EQ(kovr_CloseFile(m_pContext), KOVR_OK);
    EXPECT_EQ(Read(0, 1), KOVR_E_REFUSED);
    EXPECT_EQ(Write(0, {1}), KOVR_E_REFUSED);
    EXPECT_EQ(kovr_CloseFile(m_pContext), KOVR_OK) << "closing twice is no error";
}

TEST_F(TransferTest, ReadStoresTheCountAndAFailedReadTouchesNothing)
{
    ASSERT_EQ(CreateData(1, 10), KOVR_OK);
    std::uint8_t abData[4] = {0xAB, 0xAB, 0xAB, 0xAB};
    std::uint16_t wRead = 0;
    ASSERT_EQ(kovr_Read(m_pContext, 0, 2, abData, 3, &wRead), KOVR_OK);
    EXPECT_EQ(wRead, 3);
    // The byte just past the three requested keeps its filler, so the read did not run over its
    // length.
    EXPECT_EQ(abData[3], 0xAB);
    ASSERT_EQ(Open(1, OPEN_WRITE_ONLY), KOVR_OK);
    // The buffer and the count get values a read would be expected to change, so that a refused
    // read writing to either is noticed.
    std::memset(abData, 0x11, sizeof abData);
    wRead = 77;
    EXPECT_EQ(kovr_Read(m_pContext, 0, 0, abData, 4, &wRead), KOVR_E_REFUSED);
    EXPECT_EQ(abData[0], 0x11);
    EXPECT_EQ(wRead, 77);
}

// Each flag takes away the other direction, so both together leave neither. The bits of 0x0F
// restrict nothing. The file is opened afresh for each row, as the mode belongs to the open.
TEST_F(TransferTest, AccessModes)
{
    ASSERT_EQ(CreateData(1, 10), KOVR_OK);
    struct CASE {
        std::uint32_t dwFlags;
        KOVR_STATUS dwRead, dwWrite;
    };
    const CASE cases[] = {{0, KOVR_OK, KOVR_OK},
                          {OPEN_READ_ONLY, KOVR_OK, KOVR_E_REFUSED},
                          {OPEN_WRITE_ONLY, KOVR_E_REFUSED, KOVR_OK},
                          {OPEN_READ_ONLY | OPEN_WRITE_ONLY, KOVR_E_REFUSED, KOVR_E_REFUSED},
                          {0x0F, KOVR_OK, KOVR_OK}};
    for (const CASE &c : cases) {
        ASSERT_EQ(Open(1, c.dwFlags), KOVR_OK);
        EXPECT_EQ(Read(0, 4), c.dwRead) << c.dwFlags;
        EXPECT_EQ(Write(0, {1, 2, 3, 4}), c.dwWrite) << c.dwFlags;
    }
}

TEST_F(TransferTest, LevelsAgainstTheSecurityState)
{
    // File n has read level n and write level n; a level allows exactly its
    // own state, 0 allows every state and 3 none.
    SetSecurityState(3);
    for (std::uint8_t bLevel = 0; bLevel <= 3; ++bLevel)
        ASSERT_EQ(CreateData(std::uint8_t(10 + bLevel), 10, bLevel, bLevel), KOVR_OK);
    for (int iState = 0; iState <= 2; ++iState) {
        SetSecurityState(iState);
        for (std::uint8_t bLevel = 0; bLevel <= 3; ++bLevel) {
            // Levels are matched, not ranked: at state 2 the level 2 file is allowed but the level
            // 1 file is refused. The states tried stop at 2, so level 3 never matches.
            const KOVR_STATUS expected = bLevel == 0 || bLevel == iState ? KOVR_OK : KOVR_E_REFUSED;
            // Opening succeeds at every level; the level is enforced by the read or write that
            // follows.
            ASSERT_EQ(Open(std::uint8_t(10 + bLevel)), KOVR_OK);
            EXPECT_EQ(Read(0, 2), expected) << "read level " << int(bLevel) << ", state " << iState;
            EXPECT_EQ(Write(0, {1, 2}), expected)
                << "write level " << int(bLevel) << ", state " << iState;
        }
    }
    SetSecurityState(1);
    ASSERT_EQ(CreateData(20, 10, 0, 1), KOVR_OK);
    SetSecurityState(2);
    ASSERT_EQ(Open(20), KOVR_OK);
    EXPECT_EQ(Read(0, 2), KOVR_OK) << "the read level alone decides a read";
    EXPECT_EQ(Write(0, {1}), KOVR_E_REFUSED);
}

// Files of 14 bytes fill exactly one unit with their size bytes, and 30 bytes fill two. Deleting
// file 1 frees unit 1, so file 3 gets a chain with a gap and a write that simply ran on into the
// next unit would hit file 2.
TEST_F(TransferTest, WritesFillTheRightBytesOfScatteredUnits)
{
    ASSERT_EQ(CreateData(1, 14), KOVR_OK); // unit 1
    ASSERT_EQ(CreateData(2, 14), KOVR_OK); // unit 2
    ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 1), KOVR_OK);
    ASSERT_EQ(CreateData(3, 30), KOVR_OK); // units 1 and 3
    ASSERT_EQ(ChainOnToken(ReadTokenFs(Token()), FileSystem().OpenUnit()),
              (std::vector<int>{1, 3}));
    const std::vector<std::uint8_t> before1 = Unit(1), before3 = Unit(3), file2 = Unit(2);

    ASSERT_EQ(Write(0, Pattern(15, 0x40)), KOVR_OK);
    // Starting from the old contents means the size bytes and the bytes beyond the write are
    // compared too.
    std::vector<std::uint8_t> expected1 = before1, expected3 = before3;
    const std::vector<std::uint8_t> pattern = Pattern(15, 0x40);
    std::copy(pattern.begin(), pattern.begin() + 14, expected1.begin() + 2);
    expected3[0] = pattern[14];
    EXPECT_EQ(Unit(1), expected1);
    EXPECT_EQ(Unit(3), expected3);

    // Offset 14 plus the two size bytes is 16, the first byte of the second unit; offset 15 is the
    // byte after it.
    ASSERT_EQ(Write(14, {0xA1}), KOVR_OK);
    expected3[0] = 0xA1;
    EXPECT_EQ(Unit(3), expected3);
    ASSERT_EQ(Write(15, {0xA2}), KOVR_OK);
    expected3[1] = 0xA2;
    EXPECT_EQ(Unit(3), expected3);
    EXPECT_EQ(Unit(1), expected1);
    EXPECT_EQ(Unit(2), file2) << "the unit between belongs to another file";
}

TEST_F(TransferTest, EveryOffsetAndLengthReadsBackAcrossAnAreaBoundary)
{
    SetSecurityState(1);
    // 462 data bytes and two size bytes make 29 full units, which pushes file 2 up to the end of a
    // block. Its 40 bytes then lie as 14 in unit 62, 16 in unit 63 and 10 in unit 65, the last in
    // the next block, so the boundary falls at offset 30.
    ASSERT_EQ(CreateData(1, 29 * 16 - 2, 1, 1), KOVR_OK); // units 33..61
    ASSERT_EQ(CreateData(2, 40, 1, 1), KOVR_OK);
    ASSERT_EQ(ChainOnToken(ReadTokenFs(Token()), FileSystem().OpenUnit()),
              (std::vector<int>{62, 63, 65}));
    std::vector<std::uint8_t> model(40, 0xFF);
    std::uint8_t bSeed = 1;
    for (int iOffset = 0; iOffset < 40; ++iOffset)
        for (int iLength = 1; iOffset + iLength <= 40; ++iLength) {
            // A new seed each round keeps data left by the previous write from passing as the new
            // data.
            const std::vector<std::uint8_t> data = Pattern(std::size_t(iLength), bSeed++);
            ASSERT_EQ(Write(std::uint16_t(iOffset), data), KOVR_OK);
            std::copy(data.begin(), data.end(), model.begin() + iOffset);
            std::vector<std::uint8_t> back;
            ASSERT_EQ(Read(std::uint16_t(iOffset), std::uint16_t(iLength), &back), KOVR_OK);
            ASSERT_EQ(back, data) << iOffset << "+" << iLength;
            m_Platform.ClearTrace();
        }
    // Reading back only the range just written would miss damage beside it. This pass compares all
    // 820 ranges with the model, which has gathered every write.
    for (int iOffset = 0; iOffset < 40; ++iOffset)
        for (int iLength = 1; iOffset + iLength <= 40; ++iLength) {
            std::vector<std::uint8_t> back;
            ASSERT_EQ(Read(std::uint16_t(iOffset), std::uint16_t(iLength), &back), KOVR_OK);
            ASSERT_EQ(back, std::vector<std::uint8_t>(model.begin() + iOffset,
                                                      model.begin() + iOffset + iLength));
        }
    // Takes the bytes from the token itself, so matching errors in reading and writing cannot
    // cancel out.
    EXPECT_EQ(FileDataOnToken(Token(), 0, 2), model);
}

TEST_F(TransferTest, KeyFileTakesSixteenBytesAtOffsetZeroOnly)
{
    ASSERT_EQ(CreateKey(1), KOVR_OK);
    const std::vector<std::uint8_t> key = Pattern(16, 0x30);
    EXPECT_EQ(Read(0, 1), KOVR_E_REFUSED) << "a key is never read back";
    EXPECT_EQ(Write(1, std::vector<std::uint8_t>(16, 1)), KOVR_E_INVALID_ARG);
    EXPECT_EQ(Write(0, std::vector<std::uint8_t>(15, 1)), KOVR_E_INVALID_ARG);
    m_Platform.ClearTrace();
    ASSERT_EQ(Write(0, key), KOVR_OK);
    // The whole key goes out in one command whose last number is the slot, 23, checked below.
    EXPECT_EQ(CommandsAfterCheck(), (std::vector<COMMAND_TRIPLE>{{9, 0, 23}}));
    std::array<std::uint8_t, 16> expected{};
    std::copy(key.begin(), key.end(), expected.begin());
    EXPECT_EQ(Token().KeyBytes(23), expected);
}

TEST_F(TransferTest, KeyFileWritesFollowModeAndWriteLevel)
{
    SetSecurityState(2);
    ASSERT_EQ(CreateKey(1, 0, 0), KOVR_OK);
    // The first key file takes slot 23 and the second slot 22, which is why slot 22 is examined
    // below.
    ASSERT_EQ(CreateKey(2, 0, 1), KOVR_OK);
    const std::vector<std::uint8_t> key(16, 0x5A);
    ASSERT_EQ(Open(1, OPEN_READ_ONLY), KOVR_OK);
    EXPECT_EQ(Write(0, key), KOVR_E_REFUSED);
    ASSERT_EQ(Open(2), KOVR_OK);
    EXPECT_EQ(Write(0, key), KOVR_E_REFUSED) << "write level 1 at state 2";
    EXPECT_EQ(Token().KeyBytes(22), (std::array<std::uint8_t, 16>{}));
    // The file stays open while the state changes, so the write level is judged at each write and
    // not fixed at the open.
    SetSecurityState(1);
    EXPECT_EQ(Write(0, key), KOVR_OK);
    EXPECT_EQ(Token().KeyBytes(22)[0], 0x5A);
}

TEST_F(TransferTest, KeyFileWithoutSlotOrRefusedByTheToken)
{
    ASSERT_EQ(CreateKey(1), KOVR_OK);
    m_Platform.ClearTrace();
    m_Platform.ForceStatus(1, 0x61); // the key update after the context check
    EXPECT_EQ(Write(0, std::vector<std::uint8_t>(16, 1)), KOVR_E_NO_ROOM);
    // The forced status must be gone before the second half, which expects its own error.
    m_Platform.ClearFaults();

    m_bCheckOnTearDown = false; // an entry naming no slot is planted below
    const fs::DIR_ENTRY noSlot{0, 2, fs::kAttrKeyFile, fs::kNoKeySlot};
    // The entry is added directly to the directory. It opens normally, and the missing slot is
    // reported only by the write.
    ASSERT_TRUE(FileSystem().AddEntry(noSlot));
    ASSERT_EQ(Open(2), KOVR_OK);
    EXPECT_EQ(Write(0, std::vector<std::uint8_t>(16, 1)), KOVR_E_NO_KEY_SLOT);
}

} // namespace
} // namespace kovrand::test
