// SPDX-License-Identifier: BSD-2-Clause
// Allocation that fails part way, and chains in damaged tables: every walk
// ends and stays in its pool.
#include <gtest/gtest.h>

#include <cstring>

#include "support/token_fixture.h"

namespace kovrand::test {
namespace {

using emulator::Stage;

class ChainTest : public TokenTest {
protected:
    // Plants allocation-table entry iUnit on the token.
    void PlantTableEntry(int iUnit, std::uint8_t bValue)
    {
        Token().WriteMemory(fs::kMetadataArea, fs::kAllocTableOffset + iUnit, {bValue});
    }
};

TEST_F(ChainTest, AllocationThatRunsOutGivesEveryUnitBack)
{
    // Leave 3 free units in the open pool, then ask for a chain of 5.
    ASSERT_EQ(CreateData(1, 28 * 16 - 2), KOVR_OK);
    std::uint8_t abBefore[fs::kAllocEntries];
    std::memcpy(abBefore, FileSystem().AllocTable(), sizeof abBefore);
    m_Platform.ClearTrace();
    std::uint8_t bFirst = 0;
    EXPECT_FALSE(FileSystem().AllocateChain(5 * 16, false, &bFirst));
    EXPECT_EQ(std::memcmp(abBefore, FileSystem().AllocTable(), sizeof abBefore), 0);
    EXPECT_EQ(m_Platform.ExchangeCount(), 0u) << "nothing reached the token";
}

TEST_F(ChainTest, AllocationWhoseSizeStoreFailsGivesEveryUnitBack)
{
    std::uint8_t abBefore[fs::kAllocEntries];
    std::memcpy(abBefore, FileSystem().AllocTable(), sizeof abBefore);
    m_Platform.FailExchange(0, Stage::Write); // the read of the first unit's block
    std::uint8_t bFirst = 0;
    EXPECT_FALSE(FileSystem().AllocateChain(40, false, &bFirst));
    EXPECT_EQ(std::memcmp(abBefore, FileSystem().AllocTable(), sizeof abBefore), 0);
}

TEST_F(ChainTest, LoopingChainEndsTheTransferWithARefusal)
{
    ASSERT_EQ(CreateData(1, 60), KOVR_OK); // units 1..4
    m_bCheckOnTearDown = false;
    PlantTableEntry(4, 2); // 4 -> 2: a loop
    ASSERT_EQ(Reopen(), KOVR_OK);
    KOVR_STATUS status = 0;
    EXPECT_TRUE(ReadFile(1, 0, 60, &status).empty());
    EXPECT_EQ(status, KOVR_E_REFUSED);
    EXPECT_EQ(WriteFile(1, 50, {1, 2, 3}), KOVR_E_REFUSED);
    EXPECT_EQ(FileSystem().GetPoolFree(false), 480 - 4 * 16) << "the loop counts once";
    EXPECT_EQ(kovr_DeleteFile(m_pContext, 0, 1), KOVR_OK);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(FileSystem().AllocTable()[i], fs::kUnitFree) << i;
}

TEST_F(ChainTest, ChainLeavingItsPoolIsNotFollowed)
{
    ASSERT_EQ(CreateData(1, 60), KOVR_OK); // units 1..4
    m_bCheckOnTearDown = false;
    struct CASE {
        std::uint8_t bNext;
        const char *szWhy;
    };
    const CASE cases[] = {{0, "reserved unit 0"},  {32, "reserved unit 32"},
                          {40, "the other pool"},  {97, "beyond the data units"},
                          {fs::kUnitFree, "free"}, {200, "no unit at all"}};
    for (const CASE &c : cases) {
        PlantTableEntry(2, c.bNext);
        ASSERT_EQ(Reopen(), KOVR_OK);
        // A damaged chain refuses every transfer, also of its intact first units.
        for (std::uint16_t wOffset : {0, 50}) {
            KOVR_STATUS status = 0;
            ReadFile(1, wOffset, 10, &status);
            EXPECT_EQ(status, KOVR_E_REFUSED) << c.szWhy;
            EXPECT_EQ(WriteFile(1, wOffset, {1}), KOVR_E_REFUSED) << c.szWhy;
        }
    }
}

TEST_F(ChainTest, StoredSizeLargerThanTheChainIsNotReadPast)
{
    ASSERT_EQ(CreateData(1, 20), KOVR_OK); // 2 units
    m_bCheckOnTearDown = false;
    Token().WriteMemory(2, 16, {0x00, 0x01}); // stored size 256 in unit 1
    ASSERT_EQ(Reopen(), KOVR_OK);
    KOVR_STATUS status = 0;
    ReadFile(1, 100, 10, &status);
    EXPECT_EQ(status, KOVR_E_REFUSED);
    EXPECT_EQ(WriteFile(1, 100, {1}), KOVR_E_REFUSED);
    EXPECT_EQ(ReadFile(1, 0, 20).size(), 20u);
}

} // namespace
} // namespace kovrand::test
