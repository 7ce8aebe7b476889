// SPDX-License-Identifier: BSD-2-Clause
// Creating, deleting and reporting files, and what the context selects.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "support/token_fixture.h"

namespace kovrand::test {
namespace {

using emulator::Stage;

// Calls go through the kovr_ functions, and the results are checked in two places: the context's
// own state through FileSystem(), and the emulated token's memory and key table through Token().
// Looking at one side alone would miss an operation that updated the cache but not the token.
class FilesTest : public TokenTest {
protected:
    bool FileOnToken(std::uint8_t bDirId, std::uint8_t bFileId)
    {
        // Parses the token memory afresh on each call, so the answer does not depend on what the
        // context has cached.
        return FindEntryOnToken(ReadTokenFs(Token()), bDirId, bFileId, nullptr);
    }
    bool NoKeyInstalled()
    {
        // A zero byte marks a free key slot; creating a key file puts 0x03 there, and deleting it
        // puts the zero back.
        const auto table = Token().KeyTable();
        return std::all_of(table.begin(), table.end(), [](std::uint8_t b) { return b == 0; });
    }
};

// Each table case starts from values that would be accepted and spoils one of them, so a wrong
// status points at a single check. The trace is cleared before each call; a count of 1 then shows
// that the bad value was found before any exchange for the creation itself.
TEST_F(FilesTest, CreationArgumentsAreCheckedBeforeTheToken)
{
    struct CASE {
        const char *szWhat;
        FILE_INFO info;
        std::int32_t iReserved;
    };
    FILE_INFO readNever = DataFile(1, 10), writeNever = DataFile(1, 10), idZero = DataFile(0, 10),
              sizeZero = DataFile(1, 0), typeDir = DataFile(1, 10), typeThree = DataFile(1, 10);
    readNever.bReadLevel = LEVEL_NEVER;
    writeNever.bWriteLevel = LEVEL_NEVER;
    typeDir.bType = FILE_TYPE_DIR;
    typeThree.bType = 3;
    const CASE cases[] = {{"read level 7", readNever, 0},   {"write level 7", writeNever, 0},
                          {"reserved", DataFile(1, 10), 1}, {"id 0", idZero, 0},
                          {"size 0", sizeZero, 0},          {"type 1", typeDir, 0},
                          {"type 3", typeThree, 0}};
    for (const CASE &c : cases) {
        m_Platform.ClearTrace();
        EXPECT_EQ(kovr_CreateFile(m_pContext, c.iReserved, &c.info, sizeof c.info),
                  KOVR_E_INVALID_ARG)
            << c.szWhat;
        EXPECT_EQ(m_Platform.ExchangeCount(), 1u) << c.szWhat << ": only the context check";
    }
    EXPECT_EQ(kovr_CreateFile(m_pContext, 0, nullptr, 0), KOVR_E_INVALID_ARG);
    const FILE_INFO key15 = [] {
        FILE_INFO info = KeyFile(1);
        info.wSize = 15;
        return info;
    }();
    EXPECT_EQ(kovr_CreateFile(m_pContext, 0, &key15, sizeof key15), KOVR_E_INVALID_ARG);
    // The same bad FILE_INFO without a context gives the context error, so the context is checked
    // before the arguments.
    EXPECT_EQ(kovr_CreateFile(nullptr, 0, &key15, sizeof key15), KOVR_E_BAD_CONTEXT);
}

// The security state has to reach the higher of the two levels. In state 1, levels 2/0 and 0/2 are
// both refused, so testing one level alone would not do, while 1/1 passes; state 2 then allows
// 1/2.
TEST_F(FilesTest, CreationNeedsTheHigherLevel)
{
    SetSecurityState(1);
    EXPECT_EQ(CreateData(1, 10, 2, 0), KOVR_E_REFUSED);
    EXPECT_EQ(CreateData(1, 10, 0, 2), KOVR_E_REFUSED);
    EXPECT_EQ(CreateKey(1, 0, 2), KOVR_E_REFUSED);
    EXPECT_EQ(CreateData(1, 10, 1, 1), KOVR_OK);
    SetSecurityState(2);
    EXPECT_EQ(CreateData(2, 10, 1, 2), KOVR_OK);
    EXPECT_FALSE(FileOnToken(0, 3));
}

TEST_F(FilesTest, NewDataFileIsFilledAndSelected)
{
    ASSERT_EQ(CreateData(7, 40), KOVR_OK);
    EXPECT_EQ(FileDataOnToken(Token(), 0, 7), std::vector<std::uint8_t>(40, 0xFF));
    EXPECT_EQ(FileSystem().OpenFileId(), 7);
    EXPECT_EQ(FileSystem().OpenMode(), 0);
    EXPECT_EQ(FileSystem().OpenSize(), 42);
    std::uint8_t abData[3] = {1, 2, 3};
    std::uint16_t wWritten = 0;
    // Offset 37 plus 3 bytes ends exactly at 40, the end of the data. Offsets count data bytes,
    // while OpenSize() above also counts the two size bytes: 40 + 2 = 42.
    EXPECT_EQ(kovr_Write(m_pContext, 0, 37, abData, 3, &wWritten), KOVR_OK);
    EXPECT_EQ(wWritten, 3);
}

TEST_F(FilesTest, SameIdTwiceInOneDirectoryOnly)
{
    ASSERT_EQ(CreateData(5, 10), KOVR_OK);
    EXPECT_EQ(CreateData(5, 10), KOVR_E_EXISTS);
    EXPECT_EQ(CreateKey(5), KOVR_E_EXISTS);
    FILE_INFO dir{};
    dir.bId = 0x90;
    // CreateDir makes the new directory current, so the next CreateData lands in 0x90 and does not
    // meet file 5 of the root.
    ASSERT_EQ(kovr_CreateDir(m_pContext, 0, nullptr, nullptr, &dir, sizeof dir), KOVR_OK);
    EXPECT_EQ(CreateData(5, 20), KOVR_OK) << "another directory, another file";
    EXPECT_TRUE(FileOnToken(0x90, 5));
    EXPECT_TRUE(FileOnToken(0, 5));
}

TEST_F(FilesTest, KeyFileTakesTheHighestFreeSlotWithAZeroKey)
{
    const std::array<std::uint8_t, 16> key = {9, 9, 9};
    // Slots 23 and 21 are taken and 22 is free between them. Going one below the lowest used slot
    // would give 20, so the layout tells a search for a free slot from a simple countdown.
    Token().PlantKey(23, 0x03, key);
    Token().PlantKey(21, 0x03, key);
    ASSERT_EQ(CreateKey(1), KOVR_OK);
    const TOKEN_FS_VIEW view = ReadTokenFs(Token());
    fs::DIR_ENTRY entry{};
    ASSERT_TRUE(FindEntryOnToken(view, 0, 1, &entry));
    // For a key file the entry's unit field holds the key slot and not a memory unit, which is
    // also why all 96 units stay free.
    EXPECT_EQ(entry.bUnit, 22);
    EXPECT_EQ(entry.bAttr, fs::kAttrKeyFile);
    EXPECT_EQ(Token().KeyTable()[22], 0x03);
    EXPECT_EQ(Token().KeyBytes(22), (std::array<std::uint8_t, 16>{}));
    EXPECT_EQ(FileSystem().Header().bFreeUnits, 96);
    EXPECT_TRUE(FileSystem().KeyFileOpen());
    EXPECT_EQ(FileSystem().OpenKeySlot(), 22);
}

TEST_F(FilesTest, NoFreeKeySlotGives16AndNoFile)
{
    for (int i = 0; i < 24; ++i)
        Token().PlantKey(i, 0x03, {});
    // The failure must leave no directory entry behind, or file 1 would point at a slot that
    // belongs to another key.
    EXPECT_EQ(CreateKey(1), KOVR_E_NO_ROOM);
    EXPECT_FALSE(FileOnToken(0, 1));
}

// A fault at any one exchange of a creation leaves either the whole file
// or nothing: no units, no free-count change, no key, no entry.
TEST_F(FilesTest, FailedCreationGivesBackWhatItTook)
{
    struct CASE {
        const char *szWhat;
        FILE_INFO info;
    };
    const CASE cases[] = {{"data file", DataFile(3, 40)}, {"key file", KeyFile(3)}};
    for (const CASE &c : cases) {
        m_Platform.ClearTrace();
        // A run without faults counts the exchanges this kind of creation takes. The count bounds
        // the loop below, so the sweep adapts when the creation needs more or fewer of them.
        ASSERT_EQ(kovr_CreateFile(m_pContext, 0, &c.info, sizeof c.info), KOVR_OK);
        const std::uint64_t nExchanges = m_Platform.ExchangeCount();
        ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 3), KOVR_OK);
        int nFailed = 0;
        // k begins at 1 because exchange 0 is the context check. Stage::Write stops a command
        // before the token sees it; Stage::Read loses the reply after the token has acted. The
        // second is the harder case: the token may have changed although the caller sees an error.
        for (Stage eStage : {Stage::Write, Stage::Read})
            for (std::uint64_t k = 1; k < nExchanges; ++k) {
                SCOPED_TRACE(std::string(c.szWhat) + ", exchange " + std::to_string(k) +
                             (eStage == Stage::Write ? " never sent" : " reply lost"));
                // Restarts the exchange count, so that k is relative to the creation below and not
                // to the cleanup of the round before.
                m_Platform.ClearTrace();
                m_Platform.ClearFaults();
                m_Platform.FailExchange(k, eStage);
                const KOVR_STATUS status = kovr_CreateFile(m_pContext, 0, &c.info, sizeof c.info);
                m_Platform.ClearFaults();
                ASSERT_TRUE(FileSystemConsistent(Token()));
                ASSERT_TRUE(CacheMatchesToken(Context(), Token()));
                // Status and token must agree both ways: success without a file and an error with
                // a file left behind are equally wrong.
                ASSERT_EQ(FileOnToken(0, 3), status == KOVR_OK) << "status " << status;
                nFailed += status != KOVR_OK;
                // A file left in place would make the next round end in KOVR_E_EXISTS before it
                // reached the fault.
                if (status == KOVR_OK) {
                    ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 3), KOVR_OK);
                }
                ASSERT_EQ(FileSystem().Header().bFreeUnits, 96);
                ASSERT_TRUE(NoKeyInstalled());
            }
        // Guards the sweep itself: if the faults no longer hit the creation, the checks above
        // would pass without testing anything.
        EXPECT_GT(nFailed, 10) << c.szWhat;
    }
}

// A fault at any one exchange of a deletion leaves the file whole (4), or
// gone with its units given back when the token completed the commit whose
// reply was lost (0); nothing else is ever wrong.
TEST_F(FilesTest, FailedDeletionKeepsTheFileOrRemovesItWhole)
{
    ASSERT_EQ(CreateData(1, 40), KOVR_OK);
    m_Platform.ClearTrace();
    ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 1), KOVR_OK);
    const std::uint64_t nExchanges = m_Platform.ExchangeCount();
    std::set<KOVR_STATUS> seen;
    for (Stage eStage : {Stage::Write, Stage::Read})
        for (std::uint64_t k = 1; k < nExchanges; ++k) {
            SCOPED_TRACE("exchange " + std::to_string(k) +
                         (eStage == Stage::Write ? " never sent" : " reply lost"));
            // Gives each round the same start, whether the last one left the file whole or removed
            // it.
            ASSERT_TRUE(FileSystem().FormatFileSystem());
            ASSERT_EQ(CreateData(1, 40), KOVR_OK);
            m_Platform.ClearTrace();
            m_Platform.ClearFaults();
            m_Platform.FailExchange(k, eStage);
            const KOVR_STATUS status = kovr_DeleteFile(m_pContext, 0, 1);
            m_Platform.ClearFaults();
            seen.insert(status);
            // 16: the file is gone, but the rewrite that overwrites its units failed.
            ASSERT_TRUE(status == KOVR_OK || status == KOVR_E_REFUSED || status == KOVR_E_NO_ROOM)
                << "status " << status;
            // The status alone must tell a caller whether the file still exists: KOVR_E_REFUSED
            // means it is untouched, on the token and in the cache, while KOVR_OK and
            // KOVR_E_NO_ROOM mean its entry is gone.
            ASSERT_EQ(FileOnToken(0, 1), status == KOVR_E_REFUSED) << "status " << status;
            ASSERT_EQ(FileSystem().FileExists(1), status == KOVR_E_REFUSED) << "status " << status;
            ASSERT_TRUE(FileSystemConsistent(Token())) << "status " << status;
            ASSERT_TRUE(CacheMatchesToken(Context(), Token())) << "status " << status;
            // 40 data bytes and 2 size bytes need three 16-byte units, so 96 - 3 = 93 are free
            // while the file stands. The units count as free even when overwriting them failed.
            ASSERT_EQ(FileSystem().Header().bFreeUnits, status == KOVR_E_REFUSED ? 93 : 96);
            if (status == KOVR_E_REFUSED) {
                EXPECT_EQ(ReadFile(1, 0, 40), std::vector<std::uint8_t>(40, 0xFF));
            }
        }
    // A missing outcome would mean that the sweep no longer reaches one phase of the deletion.
    EXPECT_EQ(seen, (std::set<KOVR_STATUS>{KOVR_OK, KOVR_E_REFUSED, KOVR_E_NO_ROOM}))
        << "every exchange counts";
    ASSERT_TRUE(FileSystem().FormatFileSystem());
}

// What a deleted data file held does not stay in token memory: its units
// are overwritten in one more rewrite per area it used, in the same call.
TEST_F(FilesTest, DeletingADataFileOverwritesItsUnits)
{
    struct CASE {
        const char *szWhat;
        std::uint16_t wSize;
        std::uint8_t bLevel;
        int iAreas; // the data areas the file's units lie in
    };
    // The size and levels decide the areas. 40 bytes stay in area 2 and 100 in area 3. 600 + 2
    // bytes need 38 units: 33 to 63 give 31 of them, and the last 7 lie in area 4 from unit 65 on.
    const CASE cases[] = {{"open pool", 40, 0, 1},
                          {"protected pool", 100, 1, 1},
                          {"protected pool, areas 3 and 4", 600, 1, 2}};
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.szWhat);
        SetSecurityState(c.bLevel);
        ASSERT_EQ(CreateData(7, c.wSize, c.bLevel, c.bLevel), KOVR_OK);
        std::vector<std::uint8_t> secret(c.wSize);
        // Makes a pattern that can be told from the 0xFF fill: 0x5A, then 0x5A ^ 13 = 0x57, then
        // 0x5A ^ 26 = 0x40. The first eight bytes all differ, and those are what the search below
        // looks for.
        for (std::size_t i = 0; i < secret.size(); ++i)
            secret[i] = std::uint8_t(0x5A ^ i * 13);
        ASSERT_EQ(WriteFile(7, 0, secret), KOVR_OK);
        // Has to be read before the deletion, which frees the table entries that link the units.
        const std::vector<int> chain = ChainOnToken(ReadTokenFs(Token()), FileSystem().OpenUnit());
        m_Platform.ClearTrace();
        ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 7), KOVR_OK);
        // Unit u lies in area 2 + u / 32 at offset u % 32 * 16, so unit 65 is in area 4 at offset
        // 16.
        for (const int iUnit : chain)
            EXPECT_EQ(Token().ReadMemory(2 + iUnit / 32, iUnit % 32 * 16, 16),
                      std::vector<std::uint8_t>(16, 0xFF))
                << "unit " << iUnit;
        const auto memory = Token().Memory();
        EXPECT_EQ(std::search(memory.begin(), memory.end(), secret.begin(), secret.begin() + 8),
                  memory.end());
        EXPECT_EQ(m_Platform.CountCommand(7, 0, 1), std::size_t(1 + c.iAreas))
            << "area 1, then each data area once";
        EXPECT_EQ(FileSystem().Header().bFreeUnits, 96);
    }
}

TEST_F(FilesTest, DeletionArguments)
{
    // The system files must exist here, or their refusal could not be told from the answer for a
    // missing file.
    CreateSystemFiles();
    EXPECT_EQ(kovr_DeleteFile(m_pContext, 0, 0), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_DeleteFile(m_pContext, 1, 5), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_DeleteFile(m_pContext, 0, NAME_FILE_ID), KOVR_E_REFUSED);
    EXPECT_EQ(kovr_DeleteFile(m_pContext, 0, LABEL_FILE_ID), KOVR_E_REFUSED);
    EXPECT_EQ(kovr_DeleteFile(m_pContext, 0, 5), KOVR_E_NO_FILE);
    EXPECT_TRUE(FileOnToken(0, NAME_FILE_ID));
}

// The write level decides: the read level is 0, yet state 1 is refused because the write level is
// 2. State 2 comes first since a file cannot be created with a level above the current state.
TEST_F(FilesTest, DeletionRefusedByTheSecurityStateChangesNothing)
{
    SetSecurityState(2);
    ASSERT_EQ(CreateData(1, 10, 0, 2), KOVR_OK);
    SetSecurityState(1);
    m_Platform.ClearTrace();
    EXPECT_EQ(kovr_DeleteFile(m_pContext, 0, 1), KOVR_E_REFUSED);
    EXPECT_EQ(m_Platform.CountCommand(7), 0u) << "no memory was rewritten";
    EXPECT_TRUE(FileOnToken(0, 1));
    EXPECT_TRUE(FileSystem().FileExists(1));
}

TEST_F(FilesTest, DeletingAKeyFileFreesItsSlot)
{
    ASSERT_EQ(CreateKey(1), KOVR_OK);
    ASSERT_EQ(Token().KeyTable()[23], 0x03);
    ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 1), KOVR_OK);
    EXPECT_TRUE(NoKeyInstalled());
    EXPECT_FALSE(FileOnToken(0, 1));
}

// A selection has to end with its file. Each 20-byte file takes two units, and file 3 gets units
// that files 1 and 2 gave back; a selection that outlived file 1 could then read and write file 3.
TEST_F(FilesTest, DeletingTheSelectedFileEndsTheSelection)
{
    ASSERT_EQ(CreateData(1, 20), KOVR_OK);
    ASSERT_EQ(CreateData(2, 20), KOVR_OK);
    FILE_INFO info{};
    ASSERT_EQ(kovr_OpenFile(m_pContext, 0, 1, &info, sizeof info), KOVR_OK);
    ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 2), KOVR_OK);
    EXPECT_EQ(FileSystem().OpenFileId(), 1) << "another file's deletion keeps it";
    ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 1), KOVR_OK);
    ASSERT_EQ(CreateData(3, 20), KOVR_OK); // takes the freed units
    ASSERT_EQ(kovr_CloseFile(m_pContext), KOVR_OK);
    // The same for a selection made before: nothing reaches file 3 through it.
    ASSERT_EQ(CreateData(4, 20), KOVR_OK);
    // Creating file 4 selected it, so this deletes the selected file without an open in between.
    // Read and write must then be refused, and file 3 must keep its 0xFF fill.
    ASSERT_EQ(kovr_DeleteFile(m_pContext, 0, 4), KOVR_OK);
    std::uint8_t abData[4] = {1, 2, 3, 4};
    std::uint16_t wCount = 0;
    EXPECT_EQ(kovr_Write(m_pContext, 0, 0, abData, 4, &wCount), KOVR_E_REFUSED);
    EXPECT_EQ(kovr_Read(m_pContext, 0, 0, abData, 4, &wCount), KOVR_E_REFUSED);
    EXPECT_EQ(FileDataOnToken(Token(), 0, 3), std::vector<std::uint8_t>(20, 0xFF));
}

TEST_F(FilesTest, GetFileInfoReportsAndSelects)
{
    SetSecurityState(3); // only to create a file of stored level 3
    ASSERT_EQ(CreateData(1, 33, 3, 0), KOVR_OK);
    SetSecurityState(2);
    ASSERT_EQ(CreateKey(2, 1, 2), KOVR_OK);
    SetSecurityState(0);
    // Creation leaves its file selected; closing it ensures that the selection checked below was
    // made by kovr_GetFileInfo.
    ASSERT_EQ(kovr_CloseFile(m_pContext), KOVR_OK);

    FILE_INFO info{};
    // A field that still holds 0xAA after the call was not written by it.
    std::memset(&info, 0xAA, sizeof info);
    ASSERT_EQ(kovr_GetFileInfo(m_pContext, 0, 1, 0, &info, 0), KOVR_OK);
    EXPECT_EQ(info.bId, 1);
    EXPECT_EQ(info.wSize, 33);
    EXPECT_EQ(info.bType, FILE_TYPE_DATA);
    // A stored level of 3 is reported as LEVEL_NEVER. The call is made in state 0, so a file's
    // levels do not restrict reporting on it.
    EXPECT_EQ(info.bReadLevel, LEVEL_NEVER);
    EXPECT_EQ(info.bWriteLevel, 0);
    EXPECT_EQ(info.bFlags, 0);
    EXPECT_EQ(info.abReserved1[0], 0xAA) << "reserved bytes are not written";
    EXPECT_EQ(FileSystem().OpenFileId(), 1);

    std::memset(&info, 0xAA, sizeof info);
    ASSERT_EQ(kovr_GetFileInfo(m_pContext, 0, 2, 0, &info, 0), KOVR_OK);
    EXPECT_EQ(info.bType, FILE_TYPE_KEY);
    EXPECT_EQ(info.wSize, 16);
    EXPECT_EQ(info.bReadLevel, 0xAA) << "levels are not reported for a key file";
    EXPECT_EQ(info.bWriteLevel, 0xAA);
    EXPECT_EQ(info.bFlags, 0xAA);

    // Id 0 counts as a missing file here, whereas opening or deleting it is an argument error. The
    // final 0 is accepted too, although kovr_OpenFile refuses a size of 0.
    EXPECT_EQ(kovr_GetFileInfo(m_pContext, 0, 0, 0, &info, 0), KOVR_E_NO_FILE);
    EXPECT_EQ(kovr_GetFileInfo(m_pContext, 0, 9, 0, &info, 0), KOVR_E_NO_FILE);
    EXPECT_EQ(kovr_GetFileInfo(m_pContext, 1, 1, 0, &info, 0), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_GetFileInfo(m_pContext, 0, 1, 0, nullptr, 0), KOVR_E_INVALID_ARG);
}

TEST_F(FilesTest, UnreadableStoredSizeIsARefusalNotASize)
{
    ASSERT_EQ(CreateData(1, 20), KOVR_OK);
    FILE_INFO info{};
    struct CASE {
        const char *szWhat;
        std::function<KOVR_STATUS()> fnCall;
    };
    const CASE cases[] = {
        {"info", [&] { return kovr_GetFileInfo(m_pContext, 0, 1, 0, &info, 0); }},
        {"open", [&] { return kovr_OpenFile(m_pContext, 0, 1, &info, sizeof info); }},
        {"listing", [&] { return kovr_Directory(m_pContext, 0, 1, &info, 0); }},
    };
    for (const CASE &c : cases) {
        m_Platform.ClearTrace();
        m_Platform.ClearFaults();
        m_Platform.FailExchange(1, Stage::Read); // the block with the stored size
        // Set again before each call, since the lambdas share info by reference; a lost size must
        // not reach the caller as some other number.
        info.wSize = 0x1234;
        EXPECT_EQ(c.fnCall(), KOVR_E_REFUSED) << c.szWhat;
        EXPECT_EQ(info.wSize, 0x1234) << c.szWhat;
    }
    m_Platform.ClearFaults();
}

TEST_F(FilesTest, SystemFilesCanBeReportedButNotOpened)
{
    CreateSystemFiles();
    FILE_INFO info{};
    ASSERT_EQ(kovr_GetFileInfo(m_pContext, 0, NAME_FILE_ID, 0, &info, 0), KOVR_OK);
    EXPECT_EQ(info.wSize, 128);
    EXPECT_EQ(FileSystem().OpenFileId(), NAME_FILE_ID);
    EXPECT_EQ(kovr_OpenFile(m_pContext, 0, NAME_FILE_ID, &info, sizeof info), KOVR_E_REFUSED);
    EXPECT_EQ(kovr_OpenFile(m_pContext, 0, LABEL_FILE_ID, &info, sizeof info), KOVR_E_REFUSED);
    // The system files hold 192 bytes, or 12 units; the name file takes 9 of these for its 128 + 2
    // bytes. Units 1 to 31 offer 496 bytes and 16 are held back, which leaves 288.
    EXPECT_EQ(FileSystem().GetPoolFree(false), 496 - 192 - 16);
}

TEST_F(FilesTest, OpenFileReports)
{
    SetSecurityState(2);
    ASSERT_EQ(CreateData(1, 25, 1, 2), KOVR_OK);
    ASSERT_EQ(CreateKey(2, 0, 1), KOVR_OK);
    ASSERT_EQ(CreateKey(3, 0, 0), KOVR_OK);

    FILE_INFO info{};
    ASSERT_EQ(kovr_OpenFile(m_pContext, OPEN_READ_ONLY, 1, &info, sizeof info), KOVR_OK);
    EXPECT_EQ(info.bId, 1);
    EXPECT_EQ(info.wSize, 25);
    EXPECT_EQ(info.bType, FILE_TYPE_DATA);
    EXPECT_EQ(info.bReadLevel, 1);
    EXPECT_EQ(info.bWriteLevel, 2);
    EXPECT_EQ(FileSystem().OpenMode(), 1);

    struct CASE {
        std::uint8_t bId;
        std::uint8_t bWriteLevel;
    };
    for (const CASE &c : {CASE{2, 1}, CASE{3, 0}}) {
        info = FILE_INFO{};
        // A bit set beforehand must survive, as opening a key file adds its flag to bFlags and
        // does not replace the value.
        info.bFlags = 0x40;
        ASSERT_EQ(
            kovr_OpenFile(m_pContext, OPEN_WRITE_ONLY | OPEN_READ_ONLY, c.bId, &info, sizeof info),
            KOVR_OK);
        EXPECT_EQ(info.bType, FILE_TYPE_KEY);
        EXPECT_EQ(info.wSize, 16);
        EXPECT_EQ(info.bFlags, 0x40 | FILE_FLAG_KEY_FILE);
        // Both key files were created with read level 0, yet a key file's read level is reported
        // as LEVEL_NEVER. Only the write level comes from the stored entry.
        EXPECT_EQ(info.bReadLevel, LEVEL_NEVER);
        EXPECT_EQ(info.bWriteLevel, c.bWriteLevel) << "the stored write level";
        EXPECT_EQ(FileSystem().OpenMode(), 3);
    }

    EXPECT_EQ(kovr_OpenFile(m_pContext, 0, 9, &info, sizeof info), KOVR_E_NO_FILE);
    EXPECT_EQ(FileSystem().OpenFileId(), 3) << "a failed open keeps the selection";
    EXPECT_EQ(kovr_OpenFile(m_pContext, 0, 0, &info, sizeof info), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_OpenFile(m_pContext, 0, 1, nullptr, sizeof info), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_OpenFile(m_pContext, 0, 1, &info, 0), KOVR_E_INVALID_ARG);
}

} // namespace
} // namespace kovrand::test
