// SPDX-License-Identifier: BSD-2-Clause
// Memory of the firmware model: factory layout, block reads, the area
// rewrite and its atomicity, and frame validation.
#include <algorithm>

#include <gtest/gtest.h>

#include "emulator/virtual_token.h"
#include "token_frames.h"

namespace kovrand::emulator {
namespace {

using test::Frame;
using test::Status;

// Checks the five 512-byte areas of the firmware model, both through commands and through direct
// inspection. Command 5 reads one 64-byte block; command 7 opens a rewrite of one area, command 6
// stages blocks for it, and command 7 with P2 = 1 commits them together. The order matters:
// staging or committing without an open rewrite is refused with 0x61, and losing power before the
// commit leaves the memory as it was. Frames with a bad check byte or bad parameters are answered
// 0x62.
std::vector<std::uint8_t> Filled(std::size_t n, std::uint8_t b)
{
    return std::vector<std::uint8_t>(n, b);
}

TEST(TokenMemory, FactoryTokenHoldsAnEmptyFileSystemInArea1)
{
    CVirtualToken token;
    // The four ranges checked here join up to the whole area: 12 + 100 + 4 + 396 = 512 bytes.
    const std::vector<std::uint8_t> header = {1, 1, 0, 96, 16, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(token.ReadMemory(1, 0, 12), header);
    EXPECT_EQ(token.ReadMemory(1, 12, 100), Filled(100, 0xFE));
    // The first four-byte directory entry is the root; the 396 zero bytes after it are room for 99
    // more.
    EXPECT_EQ(token.ReadMemory(1, 112, 4), (std::vector<std::uint8_t>{0, 0, 0x40, 0}));
    EXPECT_EQ(token.ReadMemory(1, 116, 396), Filled(396, 0));
    for (int iArea : {0, 2, 3, 4})
        EXPECT_EQ(token.ReadMemory(iArea, 0, kAreaSize), Filled(kAreaSize, 0xFF)) << iArea;
    EXPECT_EQ(token.Config(), 2);
    EXPECT_EQ(token.SecurityState(), 0);
}

TEST(TokenMemory, BlankTokenIsAllFF)
{
    CVirtualToken token(BlankTokenState(TOKEN_IDENTITY{}));
    for (int iArea = 0; iArea < kAreaCount; ++iArea)
        EXPECT_EQ(token.ReadMemory(iArea, 0, kAreaSize), Filled(kAreaSize, 0xFF));
}

TEST(TokenMemory, ReadBlockReturnsCommittedBytes)
{
    CVirtualToken token;
    const TokenFrame reply = token.Process(Frame(0x05, 1, 0));
    ASSERT_EQ(Status(reply), 0x5A);
    // The reply's data starts at byte 4 and is one block long, so it ends before byte 68, the
    // check byte.
    EXPECT_EQ(std::vector<std::uint8_t>(reply.begin() + 4, reply.begin() + 68),
              token.ReadMemory(1, 0, 64));
}

TEST(TokenMemory, RewriteCommitsTheStagedAreaInOneStep)
{
    CVirtualToken token;
    ASSERT_EQ(Status(token.Process(Frame(0x07, 2, 0))), 0x5A);
    const std::vector<std::uint8_t> block = Filled(64, 0xA7);
    // P1 stays 0, because the area was fixed when the rewrite was opened; P2 is the block, here
    // bytes 320 to 383.
    ASSERT_EQ(Status(token.Process(Frame(0x06, 0, 5, block.data(), 64))), 0x5A);
    // Staged bytes are not visible before the commit.
    EXPECT_EQ(token.Process(Frame(0x05, 2, 5))[4], 0xFF);
    EXPECT_EQ(token.ReadMemory(2, 5 * 64, 64), Filled(64, 0xFF));

    ASSERT_EQ(Status(token.Process(Frame(0x07, 0, 1))), 0x5A);
    EXPECT_EQ(token.ReadMemory(2, 5 * 64, 64), block);
    EXPECT_EQ(token.ReadMemory(2, 0, 5 * 64), Filled(5 * 64, 0xFF)); // unstaged blocks kept
    EXPECT_FALSE(token.RewriteOpen());
}

TEST(TokenMemory, RewriteNeverCompletedChangesNothing)
{
    CVirtualToken token;
    const auto before = token.Memory();
    ASSERT_EQ(Status(token.Process(Frame(0x07, 1, 0))), 0x5A);
    const std::vector<std::uint8_t> block = Filled(64, 0x11);
    // Stages the whole area, so that even a complete set of blocks counts for nothing without the
    // commit.
    for (std::uint8_t b = 0; b < 8; ++b)
        ASSERT_EQ(Status(token.Process(Frame(0x06, 0, b, block.data(), 64))), 0x5A);
    token.PowerCycle(); // pulled out before the completing command
    EXPECT_EQ(token.Memory(), before);
    // The power cycle has also closed the rewrite, so a late commit finds nothing to complete.
    EXPECT_EQ(Status(token.Process(Frame(0x07, 0, 1))), 0x61);
    EXPECT_EQ(token.Memory(), before);
}

TEST(TokenMemory, StagingOrCompletingWithoutOpenRewriteIsRefused)
{
    CVirtualToken token;
    const auto before = token.Memory();
    EXPECT_EQ(Status(token.Process(Frame(0x06, 0, 0, {1, 2, 3}))), 0x61);
    EXPECT_EQ(Status(token.Process(Frame(0x07, 0, 1))), 0x61);
    // A completed rewrite is closed: completing it again is refused.
    ASSERT_EQ(Status(token.Process(Frame(0x07, 3, 0))), 0x5A);
    // Nothing was staged, so this commit leaves area 3 with the bytes it had, and the comparison
    // at the end still holds.
    ASSERT_EQ(Status(token.Process(Frame(0x07, 0, 1))), 0x5A);
    EXPECT_EQ(Status(token.Process(Frame(0x07, 0, 1))), 0x61);
    EXPECT_EQ(Status(token.Process(Frame(0x06, 0, 0))), 0x61);
    EXPECT_EQ(token.Memory(), before);
}

TEST(TokenMemory, BadFramesAreAnswered62AndDoNothing)
{
    struct CASE {
        const char *szName;
        TokenFrame abRequest;
    };
    TokenFrame badCheck = Frame(0x07, 2, 0);
    // One flipped bit in the check byte; the rest of the frame is a valid request to open area 2.
    badCheck[68] ^= 0x01;
    // Areas run from 0 to 4 and blocks from 0 to 7, so 5 and 8 are the first values out of range.
    const CASE cases[] = {
        {"check byte", badCheck},
        {"unknown command", Frame(0x03)},
        {"read area 5", Frame(0x05, 5, 0)},
        {"read block 8", Frame(0x05, 0, 8)},
        {"open area 5", Frame(0x07, 5, 0)},
        {"complete with P1", Frame(0x07, 1, 1)},
        {"area control P2 2", Frame(0x07, 0, 2)},
    };
    for (const CASE &c : cases) {
        // A new token for each case, so that a rewrite opened by one frame could not be blamed on
        // another.
        CVirtualToken token;
        const TokenFrame reply = token.Process(c.abRequest);
        EXPECT_EQ(Status(reply), 0x62) << c.szName;
        EXPECT_FALSE(token.RewriteOpen()) << c.szName;
        EXPECT_TRUE(std::all_of(reply.begin() + 4, reply.begin() + 68, [](auto b) {
            return b == 0;
        })) << c.szName;
    }
    CVirtualToken token;
    // The rewrite has to be open here: without one, staging is refused with 0x61 even for a valid
    // block.
    ASSERT_EQ(Status(token.Process(Frame(0x07, 0, 0))), 0x5A);
    EXPECT_EQ(Status(token.Process(Frame(0x06, 0, 8))), 0x62) << "stage block 8";
}

TEST(TokenMemory, ReplyCarriesItsOwnCheckByte)
{
    CVirtualToken token;
    const TokenFrame reply = token.Process(Frame(0x05, 1, 0));
    std::uint8_t bCheck = 0;
    // The check byte is the XOR of bytes 1 to 67; byte 0 stays outside it.
    for (std::size_t i = 1; i < 68; ++i)
        bCheck ^= reply[i];
    EXPECT_EQ(reply[68], bCheck);
    EXPECT_EQ(reply[0], 0);
}

TEST(TokenMemory, InspectionIsBoundedToOneArea)
{
    CVirtualToken token;
    EXPECT_THROW(token.ReadMemory(5, 0, 1), std::out_of_range);
    // The end of the range counts, not just its start: 500 + 13 = 513 is one byte too far, while
    // 510 + 2 = 512 below just fits.
    EXPECT_THROW(token.ReadMemory(0, 500, 13), std::out_of_range);
    EXPECT_THROW(token.WriteMemory(4, 511, {1, 2}), std::out_of_range);
    token.WriteMemory(4, 510, {1, 2});
    EXPECT_EQ(token.ReadMemory(4, 510, 2), (std::vector<std::uint8_t>{1, 2}));
}

} // namespace
} // namespace kovrand::emulator
