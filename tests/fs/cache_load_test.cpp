// SPDX-License-Identifier: BSD-2-Clause
// The open-time load of the directory cache, and a context whose file
// system did not load.
#include <gtest/gtest.h>

#include <cstring>

#include "support/token_fixture.h"

namespace kovrand::test {
namespace {

using fs::DIR_ENTRY;

// Plants directory tables or headers straight into the token's memory, reopens the device and
// checks what the directory cache made of them. Loading reads area 1 block by block, takes entries
// in order until an end mark or the table's 100th entry, and makes sure that the root is present.
// Since the cache is filled at open time, planted bytes count only after a reopen. The later tests
// use tokens whose file system cannot be loaded, where calls that need a file or directory have to
// fail cleanly while the context itself still works.
class CacheLoadTest : public TokenTest {
protected:
    // Replaces the token's directory table by these entries (zeros after)
    // and opens the token again.
    KOVR_STATUS PlantTable(const std::vector<DIR_ENTRY> &entries)
    {
        // 100 entries of 4 bytes. The zeros left after the planted ones form the entry that ends
        // the table.
        std::vector<std::uint8_t> table(400, 0);
        for (std::size_t i = 0; i < entries.size(); ++i)
            std::memcpy(table.data() + 4 * i, &entries[i], 4);
        Token().WriteMemory(fs::kMetadataArea, fs::kDirTableOffset, table);
        return Reopen();
    }
    std::vector<DIR_ENTRY> Cached()
    {
        std::vector<DIR_ENTRY> entries;
        for (const auto &[wKey, entry] : FileSystem().Entries())
            entries.push_back(entry);
        return entries;
    }
    static DIR_ENTRY Root() { return {0, 0, fs::kAttrRoot, 0}; }
    static DIR_ENTRY Dir(std::uint8_t bId) { return {bId, 0, fs::kAttrDirectory, 0}; }
};

TEST_F(CacheLoadTest, FactoryTokenHoldsTheRootOnly)
{
    EXPECT_EQ(Cached(), (std::vector<DIR_ENTRY>{Root()}));
    EXPECT_EQ(FileSystem().CurrentDir(), 0);
    EXPECT_EQ(FileSystem().OpenSize(), fs::kNoFileOpen);
    EXPECT_EQ(FileSystem().UnitSize(), 16);
    // 1488 = 93 * 16: three data areas of 32 units each, less one unit per area.
    EXPECT_EQ(FileSystem().Capacity(), 1488);
}

TEST_F(CacheLoadTest, OpeningReadsEachBlockOfArea1OnceAndWritesNothing)
{
    kovr_CloseDevice(m_pContext);
    // Drops the trace so far, so that only the commands of the open itself are compared.
    m_Platform.ClearTrace();
    ASSERT_EQ(kovr_OpenDevice(m_pContext, 1, 0), KOVR_OK);
    std::vector<COMMAND_TRIPLE> expected;
    for (std::uint8_t i = 0; i < 8; ++i)
        expected.push_back({5, 1, i});
    EXPECT_EQ(m_Platform.Commands(), expected);
}

TEST_F(CacheLoadTest, FullTableLoadsAllHundredEntries)
{
    std::vector<DIR_ENTRY> table = {Root()};
    for (int i = 1; i < 100; ++i)
        table.push_back(Dir(std::uint8_t(i)));
    ASSERT_EQ(PlantTable(table), KOVR_OK);
    // The table starts at byte 112 and block 7 at byte 448, so (448 - 112) / 4 = 84 entries lie
    // before it and entries 84 to 99 in it.
    EXPECT_EQ(Cached(), table); // the last 16 come from block 7
    EXPECT_FALSE(FileSystem().HasRoom());
    EXPECT_EQ(CreateData(1, 10), KOVR_E_NO_ROOM);
    FILE_INFO info{};
    // The planted ids end at 99 (0x63), so 0xA0 is new and the refusal comes from the full table,
    // not from a duplicate.
    info.bId = 0xA0;
    EXPECT_EQ(kovr_CreateDir(m_pContext, 0, nullptr, nullptr, &info, sizeof info), KOVR_E_NO_ROOM);
}

TEST_F(CacheLoadTest, EntryWithAttribute0xFFEndsTheTable)
{
    ASSERT_EQ(PlantTable({Root(), Dir(1), {2, 0, 0xFF, 0}, Dir(3)}), KOVR_OK);
    // Dir(3) is a valid entry, but it lies behind the end mark and is not loaded.
    EXPECT_EQ(Cached(), (std::vector<DIR_ENTRY>{Root(), Dir(1)}));
}

TEST_F(CacheLoadTest, ZeroEntryEndsTheTable)
{
    // The 7 in the last byte does not save the entry: with the other three bytes zero it still
    // ends the table.
    ASSERT_EQ(PlantTable({Root(), {0, 0, 0, 7}, Dir(3)}), KOVR_OK);
    EXPECT_EQ(Cached(), (std::vector<DIR_ENTRY>{Root()}));
}

TEST_F(CacheLoadTest, RepeatedKeyKeepsTheFirstEntry)
{
    m_bCheckOnTearDown = false; // the planted table is not sorted
    ASSERT_EQ(PlantTable({Root(), Dir(5), {5, 0, 0x15, 9}, Dir(6)}), KOVR_OK);
    // The second entry with id 5 is skipped, not taken as the end, so Dir(6) is still loaded.
    EXPECT_EQ(Cached(), (std::vector<DIR_ENTRY>{Root(), Dir(5), Dir(6)}));
}

TEST_F(CacheLoadTest, MissingRootIsAddedAndStoredWithTheNextChange)
{
    // The planted table has no root, so the consistency check at tear-down is switched off; the
    // last line runs it by hand after the repair.
    m_bCheckOnTearDown = false;
    ASSERT_EQ(PlantTable({Dir(0x90)}), KOVR_OK);
    EXPECT_EQ(Cached(), (std::vector<DIR_ENTRY>{Root(), Dir(0x90)}));
    ASSERT_EQ(CreateData(1, 10), KOVR_OK);
    const TOKEN_FS_VIEW view = ReadTokenFs(Token());
    // Root, directory 0x90 and the new file: the root had been in the cache only and reached the
    // token with this change.
    ASSERT_EQ(view.vecEntries.size(), 3u);
    EXPECT_EQ(view.vecEntries[0], Root());
    EXPECT_TRUE(FileSystemConsistent(Token()));
}

// Contexts whose token did not give a usable file system.
class UnusableFileSystemTest : public TokenTest {};

TEST_F(UnusableFileSystemTest, FileAndDirectoryOperationsAreRefused)
{
    m_bCheckOnTearDown = false;
    struct START {
        const char *szWhat;
        std::vector<std::uint8_t> vecHeader; // planted at area 1, byte 0
        KOVR_STATUS dwOpen;
    };
    // The two cases differ at open: without a file system the open reports an error, while a unit
    // size of 32 opens normally and shows only in Ready().
    const START starts[] = {
        {"no file system", std::vector<std::uint8_t>(64, 0xFF), KOVR_E_NO_ROOM},
        {"unit size 32", {1, 1, 0, 48, 32, 0, 0, 0, 0, 0, 0, 0}, KOVR_OK},
    };
    for (const START &start : starts) {
        SCOPED_TRACE(start.szWhat);
        Token().WriteMemory(1, 0, start.vecHeader);
        ASSERT_EQ(Reopen(), start.dwOpen);
        EXPECT_FALSE(FileSystem().Ready());
        FILE_INFO info = DataFile(1, 10);
        std::uint8_t abBuffer[4] = {};
        std::uint16_t wCount = 0;
        EXPECT_EQ(kovr_CreateFile(m_pContext, 0, &info, sizeof info), KOVR_E_REFUSED);
        EXPECT_EQ(kovr_DeleteFile(m_pContext, 0, 1), KOVR_E_REFUSED);
        // Lookups find nothing and say so, whereas the calls that would change or transfer data
        // are refused.
        EXPECT_EQ(kovr_GetFileInfo(m_pContext, 0, 1, 0, &info, 0), KOVR_E_NO_FILE);
        EXPECT_EQ(kovr_OpenFile(m_pContext, 0, 1, &info, sizeof info), KOVR_E_NO_FILE);
        EXPECT_EQ(kovr_Read(m_pContext, 0, 0, abBuffer, 4, &wCount), KOVR_E_REFUSED);
        EXPECT_EQ(kovr_Write(m_pContext, 0, 0, abBuffer, 4, &wCount), KOVR_E_REFUSED);
        EXPECT_EQ(kovr_CloseFile(m_pContext), KOVR_OK);
        info.bId = 0x90;
        EXPECT_EQ(kovr_CreateDir(m_pContext, 0, nullptr, nullptr, &info, sizeof info),
                  KOVR_E_REFUSED);
        EXPECT_EQ(kovr_DeleteDir(m_pContext, 0, 0x90, nullptr), KOVR_E_REFUSED);
        EXPECT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_E_NO_DIRECTORY);
        EXPECT_EQ(kovr_Directory(m_pContext, 0, 0, &info, 0), KOVR_E_NO_FILE);
        // Starts from a value that is not a possible answer here, so the 0 below proves that the
        // call wrote it.
        std::uint8_t bDir = 0xAA;
        EXPECT_EQ(kovr_GetCurrentDir(m_pContext, 0, &bDir, 0, 0), KOVR_OK);
        EXPECT_EQ(bDir, 0);
        EXPECT_EQ(FileSystem().GetPoolFree(false), 0);
        EXPECT_EQ(FileSystem().GetPoolFree(true), 0);
    }
}

TEST_F(UnusableFileSystemTest, FailedTableReadGives255AndRefusesFiles)
{
    kovr_CloseDevice(m_pContext);
    m_Platform.ClearTrace();
    // Exchanges count from 0 and the open reads blocks 0 to 7 in order, so this hits block 5,
    // bytes 320 to 383, inside the table that starts at byte 112.
    m_Platform.FailExchange(5, emulator::Stage::Read); // a block of the directory table
    ASSERT_EQ(kovr_OpenDevice(m_pContext, 1, 0), KOVR_E_CONTEXT);
    EXPECT_EQ(kovr_Cleanup(m_pContext, 0), KOVR_OK) << "the device stays open";
    EXPECT_EQ(CreateData(1, 10), KOVR_E_REFUSED);
}

} // namespace
} // namespace kovrand::test
