// SPDX-License-Identifier: BSD-2-Clause
// Formatting: the geometry, what area 1 holds afterwards, and the context.
#include <gtest/gtest.h>

#include "fs/format_geometry.h"
#include "support/token_fixture.h"

namespace kovrand::test {
namespace {

// The first two areas hold no file data and each further one adds 512 bytes, so 5 areas give 3 *
// 512 = 1536 bytes, or 96 units of 16. At 2048 bytes the unit is 32, which gives 64 units and not
// 128. Two areas leave nothing to divide, and all fields are 0.
TEST(FormatGeometryTest, UnitSizeFromTheDataAreas)
{
    struct CASE {
        int iAreas;
        std::uint16_t wCapacity;
        std::uint8_t bUnitSize, bUnits;
    };
    const CASE cases[] = {{5, 1536, 16, 96}, {3, 512, 16, 32}, {6, 2048, 32, 64}, {2, 0, 0, 0}};
    for (const CASE &c : cases) {
        const fs::FORMAT_GEOMETRY geometry = fs::FormatGeometry(c.iAreas);
        EXPECT_EQ(geometry.wCapacity, c.wCapacity) << c.iAreas;
        EXPECT_EQ(geometry.bUnitSize, c.bUnitSize) << c.iAreas;
        EXPECT_EQ(geometry.bUnitCount, c.bUnits) << c.iAreas;
    }
}

class FormatTest : public TokenTest {
protected:
    // A token with something to lose: system files, directories, files.
    void Populate()
    {
        CreateSystemFiles();
        SetSecurityState(1);
        for (std::uint8_t bDir = 0x90; bDir < 0x98; ++bDir) {
            FILE_INFO info{};
            info.bId = bDir;
            // CreateDir makes the new directory current, so each round first returns to the root;
            // otherwise the directories would nest. Eight rounds add 24 entries: 8 directories, 8
            // data files and 8 key files.
            ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
            ASSERT_EQ(kovr_CreateDir(m_pContext, 0, nullptr, nullptr, &info, sizeof info), KOVR_OK);
            ASSERT_EQ(CreateData(1, 20, 1, 1), KOVR_OK);
            ASSERT_EQ(CreateKey(2), KOVR_OK);
        }
        ASSERT_GT(ReadTokenFs(Token()).vecEntries.size(), 20u);
    }
    std::vector<std::uint8_t> Area1() { return Token().ReadMemory(1, 0, 512); }
};

TEST_F(FormatTest, WritesAnEmptyFileSystem)
{
    Populate();
    m_Platform.ClearTrace();
    ASSERT_TRUE(FileSystem().FormatFileSystem());
    EXPECT_EQ(m_Platform.CountCommand(7, 1, 0), 1u) << "one rewrite of area 1, read by itself";
    EXPECT_EQ(m_Platform.CountCommand(5), 8u);
    EXPECT_EQ(m_Platform.CountCommand(7, 2, 0) + m_Platform.CountCommand(7, 3, 0) +
                  m_Platform.CountCommand(7, 4, 0),
              0u)
        << "the data areas are left alone";

    // Area 1 starts with a 12-byte header, in which 96 and 16 agree with the unit count and unit
    // size for five areas. Bytes 12 to 111 are the allocation table, and the directory follows
    // from byte 112 with the root as its first entry.
    const std::vector<std::uint8_t> area = Area1();
    EXPECT_EQ(std::vector<std::uint8_t>(area.begin(), area.begin() + 12),
              (std::vector<std::uint8_t>{1, 1, 0, 96, 16, 0, 0, 0, 0, 0, 0, 0}));
    for (int i = 12; i < 112; ++i)
        EXPECT_EQ(area[i], fs::kUnitFree) << i;
    EXPECT_EQ(std::vector<std::uint8_t>(area.begin() + 112, area.begin() + 128),
              (std::vector<std::uint8_t>{0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(FileSystemConsistent(Token()));
    const auto keys = Token().KeyTable();
    // Populate installed one key in each of its eight directories. Formatting removes the key
    // files' entries but leaves their slots taken, so 16 of the 24 read 0.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 0), 24 - 8) << "key slots keep their keys";
}

TEST_F(FormatTest, FormattingTwiceGivesTheSameArea1)
{
    Populate();
    ASSERT_TRUE(FileSystem().FormatFileSystem());
    const std::vector<std::uint8_t> once = Area1();
    ASSERT_TRUE(FileSystem().FormatFileSystem());
    EXPECT_EQ(Area1(), once);
}

// The root entry is on the token right after formatting, but the cache stays empty until a file is
// created. Until then even changing to the root gives KOVR_E_NO_DIRECTORY.
TEST_F(FormatTest, TheCacheIsEmptyUntilTheFirstEntry)
{
    Populate();
    FILE_INFO info{};
    ASSERT_EQ(kovr_OpenFile(m_pContext, 0, 1, &info, sizeof info), KOVR_OK);
    const std::uint8_t bCurrent = FileSystem().CurrentDir();
    ASSERT_TRUE(FileSystem().FormatFileSystem());
    EXPECT_TRUE(FileSystem().Entries().empty());
    EXPECT_EQ(FileSystem().Header().bFreeUnits, 96);
    EXPECT_EQ(FileSystem().UnitSize(), 16);
    // Populate left 0x97 current, and that id outlives the directory itself. ReturnToDirectory(0)
    // therefore has to come before the first creation below, so that the name file goes into the
    // root.
    EXPECT_EQ(FileSystem().CurrentDir(), bCurrent) << "the current directory stays";
    EXPECT_EQ(FileSystem().OpenSize(), fs::kNoFileOpen) << "the selection ends";
    std::uint8_t abData[4] = {};
    std::uint16_t wCount = 0;
    EXPECT_EQ(kovr_Read(m_pContext, 0, 0, abData, 4, &wCount), KOVR_E_REFUSED);
    EXPECT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_E_NO_DIRECTORY);
    EXPECT_EQ(kovr_Directory(m_pContext, 0, 0, &info, 0), KOVR_E_NO_FILE);
    EXPECT_EQ(FileSystem().GetPoolFree(false), 480);
    EXPECT_EQ(FileSystem().GetPoolFree(true), 976);

    // As initialisation goes on: the root comes back with the first entry.
    FileSystem().ReturnToDirectory(0);
    ASSERT_EQ(CreateData(NAME_FILE_ID, 128), KOVR_OK);
    EXPECT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    EXPECT_EQ(FileSystem().Entries().size(), 2u);
}

TEST_F(FormatTest, ReopenedTokenHoldsTheRootOnly)
{
    Populate();
    ASSERT_TRUE(FileSystem().FormatFileSystem());
    ASSERT_EQ(Reopen(), KOVR_OK);
    ASSERT_EQ(FileSystem().Entries().size(), 1u);
    EXPECT_EQ(FileSystem().Entries().begin()->second, (fs::DIR_ENTRY{0, 0, fs::kAttrRoot, 0}));
    EXPECT_EQ(FileSystem().Header().bFreeUnits, 96);
    EXPECT_EQ(FileSystem().GetPoolFree(false), 480);
    EXPECT_EQ(FileSystem().GetPoolFree(true), 976);
}

TEST_F(FormatTest, UnformattedTokenCanBeFormatted)
{
    // Overwrites area 1 directly, so the context learns of it at the reopen. Formatting has to
    // work while Ready() is false, because it is what brings such a token into use.
    Token().WriteMemory(1, 0, std::vector<std::uint8_t>(512, 0xFF));
    ASSERT_EQ(Reopen(), KOVR_E_NO_ROOM);
    ASSERT_FALSE(FileSystem().Ready());
    ASSERT_TRUE(FileSystem().FormatFileSystem());
    EXPECT_TRUE(FileSystem().Ready());
    EXPECT_TRUE(FileSystemConsistent(Token()));
    ASSERT_EQ(Reopen(), KOVR_OK);
}

TEST_F(FormatTest, FailedFormattingLeavesTheFileSystemRefused)
{
    // A rewrite broken off halfway need not leave an area 1 that passes the fixture's closing
    // check.
    m_bCheckOnTearDown = false;
    m_Platform.ClearTrace();
    m_Platform.FailExchange(4, emulator::Stage::Write); // a read inside the rewrite
    EXPECT_FALSE(FileSystem().FormatFileSystem());
    EXPECT_FALSE(FileSystem().Ready());
    // Creation must be refused and not carry on with the cache from before the failure.
    EXPECT_EQ(CreateData(1, 10), KOVR_E_REFUSED);
}

} // namespace
} // namespace kovrand::test
