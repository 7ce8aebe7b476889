// SPDX-License-Identifier: BSD-2-Clause
// Free space and unit arithmetic of the two pools, and the chains that the
// allocation builds.
#include <gtest/gtest.h>

#include "support/token_fixture.h"

namespace kovrand::test {
namespace {

class PoolTest : public TokenTest {
protected:
    std::vector<int> ChainOf(std::uint8_t bFileId)
    {
        // Takes the directory entry and the allocation table from one reading of the token, so the
        // chain is the one on the token and not the cached one. The file is looked up in the
        // current directory.
        const TOKEN_FS_VIEW view = ReadTokenFs(Token());
        fs::DIR_ENTRY entry{};
        EXPECT_TRUE(FindEntryOnToken(view, FileSystem().CurrentDir(), bFileId, &entry));
        return ChainOnToken(view, entry.bUnit);
    }
    // Both ends are included: Range(1, 31) holds 31 units.
    static std::vector<int> Range(int iFrom, int iTo)
    {
        std::vector<int> units;
        for (int i = iFrom; i <= iTo; ++i)
            units.push_back(i);
        return units;
    }
};

TEST_F(PoolTest, EmptyFileSystemHasAllUnitsFree)
{
    EXPECT_EQ(FileSystem().Header().bFreeUnits, 96);
    EXPECT_EQ(FileSystem().GetPoolFree(false), 480);
    EXPECT_EQ(FileSystem().GetPoolFree(true), 976);
    // This check counts all 96 units, including 0, 32 and 64, which no file gets. The pool figures
    // are lower: 31 usable units make 496 bytes and 62 make 992, each less 16.
    EXPECT_TRUE(FileSystem().HasFreeUnits(96 * 16));
    EXPECT_FALSE(FileSystem().HasFreeUnits(96 * 16 + 1));
}

TEST_F(PoolTest, DataSizePlusTwoDecidesTheUnits)
{
    struct CASE {
        std::uint16_t wSize;
        int nUnits;
    };
    // The two size bytes move the limits: 14 + 2 = 16 fills one unit, 15 + 2 = 17 starts a second,
    // and 31 + 2 = 33 a third. The five files hold 9 units, which leaves 496 - 144 - 16 = 336
    // bytes in the open pool.
    const CASE cases[] = {{1, 1}, {14, 1}, {15, 2}, {30, 2}, {31, 3}};
    std::uint8_t bId = 1;
    int nHeld = 0;
    for (const CASE &c : cases) {
        ASSERT_EQ(CreateData(bId, c.wSize), KOVR_OK) << c.wSize;
        EXPECT_EQ(ChainOf(bId).size(), std::size_t(c.nUnits)) << c.wSize;
        EXPECT_EQ(StoredSizeOnToken(Token(), std::uint8_t(ChainOf(bId).front())), c.wSize + 2);
        nHeld += c.nUnits;
        EXPECT_EQ(FileSystem().Header().bFreeUnits, 96 - nHeld);
        EXPECT_EQ(FileSystem().GetPoolFree(false), 496 - nHeld * 16 - 16);
        ++bId;
    }
    EXPECT_EQ(FileSystem().GetPoolFree(true), 976);
}

TEST_F(PoolTest, LargestOpenFileTakesAllOfArea2)
{
    // 481 + 2 bytes would still fit into the 31 units, so the refusal follows the reported 480
    // bytes and not the number of free units.
    EXPECT_EQ(CreateData(1, 481), KOVR_E_NO_ROOM);
    ASSERT_EQ(CreateData(1, 480), KOVR_OK);
    EXPECT_EQ(ChainOf(1), Range(1, 31)); // unit 0 is never used
    EXPECT_EQ(FileSystem().GetPoolFree(false), 0);
    EXPECT_EQ(CreateData(2, 1), KOVR_E_NO_ROOM);
    SetSecurityState(1);
    EXPECT_EQ(CreateData(2, 1, 1, 1), KOVR_OK) << "the protected pool is untouched";
}

TEST_F(PoolTest, LargestProtectedFileSkipsTheFirstUnitOfEachArea)
{
    SetSecurityState(1);
    // As in the open pool, 977 + 2 bytes would fit into the 62 units, but 976 is the most that is
    // reported free.
    EXPECT_EQ(CreateData(1, 977, 1, 1), KOVR_E_NO_ROOM);
    ASSERT_EQ(CreateData(1, 976, 1, 1), KOVR_OK);
    std::vector<int> expected = Range(33, 63); // 32 and 64 skipped: 63 goes on to 65
    const std::vector<int> tail = Range(65, 95);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(ChainOf(1), expected);
    EXPECT_EQ(FileSystem().Header().bFreeUnits, 96 - 62);
    EXPECT_EQ(FileSystem().GetPoolFree(true), 0);
    EXPECT_EQ(FileSystem().GetPoolFree(false), 480);
}

TEST_F(PoolTest, PoolWithSixteenBytesLeftReportsThem)
{
    // 30 units held: 496 - 480 = 16, which is not reduced further.
    ASSERT_EQ(CreateData(1, 478), KOVR_OK);
    ASSERT_EQ(ChainOf(1).size(), 30u);
    // The single unit left can be used in full: 14 + 2 bytes fill unit 31, and the pool then
    // reports 0.
    EXPECT_EQ(FileSystem().GetPoolFree(false), 16);
    ASSERT_EQ(CreateData(2, 14), KOVR_OK);
    EXPECT_EQ(FileSystem().GetPoolFree(false), 0);
}

TEST_F(PoolTest, LevelsChooseThePool)
{
    SetSecurityState(2);
    struct CASE {
        std::uint8_t bRead, bWrite;
        bool bProtected;
    };
    // Both levels must be above 0 for the protected pool; 1/0 and 0/2 still go to the open one.
    const CASE cases[] = {{0, 0, false}, {1, 0, false}, {0, 2, false}, {1, 2, true}, {2, 1, true}};
    std::uint8_t bId = 1;
    for (const CASE &c : cases) {
        ASSERT_EQ(CreateData(bId, 10, c.bRead, c.bWrite), KOVR_OK);
        const int iUnit = ChainOf(bId).front();
        // Open files use units 1 to 31 and protected ones start at 33, so 32 separates the two.
        EXPECT_EQ(iUnit > 32, c.bProtected) << int(c.bRead) << "/" << int(c.bWrite);
        ++bId;
    }
}

TEST_F(PoolTest, KeyFileTakesNoUnit)
{
    ASSERT_EQ(CreateKey(1), KOVR_OK);
    EXPECT_EQ(FileSystem().Header().bFreeUnits, 96);
    EXPECT_EQ(FileSystem().GetPoolFree(false), 480);
    EXPECT_EQ(FileSystem().GetPoolFree(true), 976);
}

TEST_F(PoolTest, DeletionGivesEveryUnitBack)
{
    SetSecurityState(1);
    ASSERT_EQ(CreateData(1, 100), KOVR_OK);
    ASSERT_EQ(CreateData(2, 300, 1, 1), KOVR_OK);
    // Files 1 and 2 stay in place while 3 and 4 come and go, so the figures must return to values
    // other than those of an empty token. File 4 needs 32 units and, starting after file 2, runs
    // from area 3 into area 4.
    const std::uint8_t bFreeBefore = FileSystem().Header().bFreeUnits;
    const std::int32_t iOpenBefore = FileSystem().GetPoolFree(false);
    const std::int32_t iProtectedBefore = FileSystem().GetPoolFree(true);
    ASSERT_EQ(CreateData(3, 200), KOVR_OK);
    ASSERT_EQ(CreateData(4, 500, 1, 1), KOVR_OK);
    ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 3), KOVR_OK);
    ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 4), KOVR_OK);
    EXPECT_EQ(FileSystem().Header().bFreeUnits, bFreeBefore);
    EXPECT_EQ(FileSystem().GetPoolFree(false), iOpenBefore);
    EXPECT_EQ(FileSystem().GetPoolFree(true), iProtectedBefore);
    ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 1), KOVR_OK);
    ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 2), KOVR_OK);
    EXPECT_EQ(FileSystem().Header().bFreeUnits, 96);
    const TOKEN_FS_VIEW view = ReadTokenFs(Token());
    for (int i = 0; i < fs::kAllocEntries; ++i)
        EXPECT_EQ(view.abAllocTable[i], fs::kUnitFree) << i;
    // A reopened context has to work the figures out from the token, which shows that the
    // deletions were stored there and not just counted in the cache.
    EXPECT_EQ(Reopen(), KOVR_OK);
    EXPECT_EQ(FileSystem().GetPoolFree(false), 480);
    EXPECT_EQ(FileSystem().GetPoolFree(true), 976);
}

TEST_F(PoolTest, FreedUnitsAreReusedLowestFirst)
{
    ASSERT_EQ(CreateData(1, 30), KOVR_OK); // units 1, 2
    ASSERT_EQ(CreateData(2, 30), KOVR_OK); // units 3, 4
    ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 1), KOVR_OK);
    // 60 + 2 bytes need four units. The chain takes the freed 1 and 2 first, then jumps over file
    // 2 to 5 and 6, so a file's units need not be adjacent.
    ASSERT_EQ(CreateData(3, 60), KOVR_OK);
    EXPECT_EQ(ChainOf(3), (std::vector<int>{1, 2, 5, 6}));
}

} // namespace
} // namespace kovrand::test
