// SPDX-License-Identifier: BSD-2-Clause
// The tools' door: the figures it reports are the ones the library itself
// goes by (the largest data file is exactly what a creation still takes),
// the key files come with their slots, and the current directory stays.
#include <gtest/gtest.h>

#include <cstring>

#include "api/tool_access.h"
#include "support/token_fixture.h"

namespace kovrand::test {
namespace {

// Compares what the tool functions report with what the library then does and with the emulated
// token's own tables. Space() takes a new reading at each call, so a test can ask before and after
// a change and see the figures move. It checks with EXPECT because a gtest ASSERT cannot be used
// in a function that returns a value; after a failed read the test goes on with whatever the
// record holds.
class ToolAccessTest : public TokenTest {
protected:
    api::SPACE_USE Space()
    {
        api::SPACE_USE use;
        EXPECT_EQ(api::ReadSpaceUse(m_pContext, &use), KOVR_OK);
        return use;
    }
};

TEST_F(ToolAccessTest, TheLargestFileIsWhatACreationStillTakes)
{
    SetSecurityState(2);
    // One file in each pool first, so that the largest size is tested on a token already in use.
    ASSERT_EQ(CreateData(1, 100), KOVR_OK);
    ASSERT_EQ(CreateData(2, 300, 1, 1), KOVR_OK);
    for (const bool bProtected : {false, true}) {
        const std::int32_t iLargest = bProtected ? Space().iLargestProtected : Space().iLargestOpen;
        ASSERT_GT(iLargest, 0);
        // Level 1 places the file in the protected pool and level 0 in the open one, matching the
        // figure chosen above.
        const std::uint8_t bLevel = bProtected ? 1 : 0;
        // The attempt with one byte too many comes first, while the space is still free. It must
        // leave nothing behind, because the next call uses the same file id.
        EXPECT_EQ(CreateData(9, std::uint16_t(iLargest + 1), bLevel, bLevel), KOVR_E_NO_ROOM)
            << "protected " << bProtected;
        ASSERT_EQ(CreateData(9, std::uint16_t(iLargest), bLevel, bLevel), KOVR_OK)
            << "protected " << bProtected;
        // A file of the largest size uses up its pool, so nothing more fits.
        EXPECT_EQ(bProtected ? Space().iLargestProtected : Space().iLargestOpen, 0);
        // Id 9 has to be free again for the turn with the protected pool.
        ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 9), KOVR_OK);
    }
}

TEST_F(ToolAccessTest, TheTableAndTheNameFileCountWhatTheyHold)
{
    EXPECT_EQ(Space().iTableEntries, 1) << "the root alone";
    EXPECT_EQ(Space().iNameFileBytes, 0) << "no name file yet";
    CreateSystemFiles();
    FILE_INFO dir{};
    dir.bId = 0x40;
    ASSERT_EQ(kovr_CreateDir(m_pContext, DIR_BY_NAME, "docs", nullptr, &dir, sizeof dir), KOVR_OK);
    // The new directory is current after its creation, so this file goes into docs and not into
    // the root.
    ASSERT_EQ(CreateData(3, 10), KOVR_OK);

    const api::SPACE_USE use = Space();
    EXPECT_EQ(use.iTableEntries, 5) << "root, name file, label, docs, its file";
    // A name record takes 3 bytes besides the name's letters, so 'docs' gives 7.
    EXPECT_EQ(use.iNameFileBytes, 3 + 4) << "one name record of 'docs'";
    std::uint8_t bCurrent = 0;
    ASSERT_EQ(kovr_GetCurrentDir(m_pContext, 0, &bCurrent, 0, 0), KOVR_OK);
    EXPECT_EQ(bCurrent, 0x40) << "the current directory stays";
}

TEST_F(ToolAccessTest, KeyFilesComeWithTheirSlots)
{
    ASSERT_EQ(CreateKey(0x10), KOVR_OK);
    api::KEY_SLOTS slots;
    ASSERT_EQ(api::ReadKeySlots(m_pContext, &slots), KOVR_OK);
    ASSERT_EQ(slots.vecTable.size(), std::size_t(api::TokenLimits().iKeySlots));
    ASSERT_EQ(slots.vecKeyFiles.size(), 1u);
    const api::KEY_FILE_BINDING file = slots.vecKeyFiles[0];
    EXPECT_EQ(file.bDirId, 0);
    EXPECT_EQ(file.bFileId, 0x10);
    EXPECT_NE(slots.vecTable[file.bSlot], 0) << "the slot holds the file's key";
    // The table handed out must agree with the token's own, not just be nonzero at this slot.
    EXPECT_EQ(Token().KeyTable()[file.bSlot], slots.vecTable[file.bSlot]);
}

TEST_F(ToolAccessTest, AHandleWithoutATokenIsRefusedAsByTheExports)
{
    api::SPACE_USE use;
    api::KEY_SLOTS slots;
    EXPECT_EQ(api::ReadSpaceUse(nullptr, &use), KOVR_E_BAD_CONTEXT);
    EXPECT_EQ(api::ReadKeySlots(nullptr, &slots), KOVR_E_BAD_CONTEXT);
    EXPECT_EQ(api::ReadSpaceUse(m_pContext, nullptr), KOVR_E_INVALID_ARG);
    ASSERT_EQ(kovr_CloseDevice(m_pContext), KOVR_OK);
    // A closed context still exists but has no token, and it gets the same status as a null one.
    EXPECT_EQ(api::ReadSpaceUse(m_pContext, &use), KOVR_E_BAD_CONTEXT);
    EXPECT_EQ(api::ReadKeySlots(m_pContext, &slots), KOVR_E_BAD_CONTEXT);
}

// A plain TEST without the fixture: TokenLimits takes no context, so the limits can be asked
// before any token is open.
TEST(ToolAccessLimits, AreTheTokensOwn)
{
    const api::TOKEN_LIMITS limits = api::TokenLimits();
    EXPECT_EQ(limits.iTableEntries, 100);
    EXPECT_EQ(limits.iNameFileBytes, 128);
    EXPECT_EQ(limits.iKeySlots, 24);
}

} // namespace
} // namespace kovrand::test
