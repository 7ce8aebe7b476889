// SPDX-License-Identifier: BSD-2-Clause
// Directories: creation by id and by picked id, names and GUIDs in the
// name file, changing, listing and deleting, and where each operation
// leaves the current directory and the selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "fs/name_records.h"
#include "support/token_fixture.h"

namespace kovrand::test {
namespace {

// The same GUID as text and as binary. The first three text groups are stored low byte first, so
// 6B29FC40 becomes 40 FC 29 6B, CA47 becomes 47 CA and 1067 becomes 67 10; the last eight bytes
// keep the order of the text. The first binary byte is therefore the fourth pair of digits, which
// matters for the name list's end marks.
constexpr const char *kGuidText = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
constexpr std::array<std::uint8_t, 16> kGuid = {0x40, 0xFC, 0x29, 0x6B, 0x47, 0xCA, 0x67, 0x10,
                                                0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};

// Fixture for a token that already has its system files. The helpers mix two views: Current() and
// Selected() ask the library's file system object, while Records() decodes the name file as it
// lies on the token, so a test can tell a wrong cache from a wrong write.
class DirTest : public TokenTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because CreateSystemFiles() works on the token it prepares.
        // The name file created here is what lets the tests record names and GUIDs.
        TokenTest::SetUp();
        CreateSystemFiles();
    }

    // info.bId goes in as the wanted id and comes out as the id used. It is copied to pbChosen
    // whatever the status, because one test reads the picked id after a failed creation.
    KOVR_STATUS MakeDir(std::uint8_t bId, std::uint32_t dwFlags = 0, const char *szName = nullptr,
                        const void *pGuid = nullptr, std::uint8_t *pbChosen = nullptr)
    {
        FILE_INFO info{};
        info.bId = bId;
        const KOVR_STATUS status =
            kovr_CreateDir(m_pContext, dwFlags, szName, pGuid, &info, sizeof info);
        if (pbChosen != nullptr)
            *pbChosen = info.bId;
        return status;
    }
    // Creates a directory from the root and goes back to the root.
    void AddDir(std::uint8_t bId, const char *szName = nullptr)
    {
        // Creation is refused outside the root, and a successful one makes the new directory
        // current, hence a change to the root on both sides. A failed ASSERT here leaves only this
        // helper; the calling test goes on.
        ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
        ASSERT_EQ(MakeDir(bId, 0, szName), KOVR_OK);
        ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    }
    std::uint8_t Current() const
    {
        return fs::FileSystemOf(*static_cast<CTokenContext *>(m_pContext)).CurrentDir();
    }
    // Returns 0 when no file is open, so an expected value of 0 in the tests means an empty
    // selection.
    std::uint8_t Selected() const
    {
        const CTokenContext &context = *static_cast<CTokenContext *>(m_pContext);
        return fs::FileSystemOf(context).OpenSize() == fs::kNoFileOpen
                   ? 0
                   : fs::FileSystemOf(context).OpenFileId();
    }
    // Reads the name file from the token again at each call. The bytes go into a member so that
    // they outlive the call: the tests read pData of the returned records afterwards. The next
    // call replaces them, so use records from an earlier call before that.
    std::vector<fs::NAME_RECORD> Records()
    {
        m_vecNameFile = FileDataOnToken(Token(), 0, NAME_FILE_ID);
        EXPECT_EQ(m_vecNameFile.size(), 128u);
        return fs::ListNameRecords(m_vecNameFile.data());
    }
    // With the default id 0, a key that matches nothing falls back to the root and can still
    // return KOVR_OK. Check Current() as well as the status to prove that the key was found.
    KOVR_STATUS ChangeBy(std::uint32_t dwFlags, const void *pKey, std::uint8_t bDirId = 0)
    {
        return kovr_ChangeDir(m_pContext, dwFlags, bDirId, pKey);
    }
    // Every visible entry of the current directory, in order.
    std::vector<FILE_INFO> List()
    {
        std::vector<FILE_INFO> entries;
        for (std::uint32_t i = 0;; ++i) {
            FILE_INFO info{};
            const KOVR_STATUS status = kovr_Directory(m_pContext, 0, i, &info, 0);
            // An index past the last entry ends the listing; there is no call that gives the count
            // beforehand.
            if (status == KOVR_E_NO_FILE)
                break;
            EXPECT_EQ(status, KOVR_OK);
            entries.push_back(info);
        }
        return entries;
    }

    // Filled by Records(), and also compared as raw bytes where the content behind the last record
    // matters.
    std::vector<std::uint8_t> m_vecNameFile;
};

TEST_F(DirTest, AutoIdsStartAt0x90AndSkipIdsInUse)
{
    std::uint8_t bChosen = 0;
    // The id passed in, 0x11, is ignored with DIR_AUTO_ID: the result is 0x90.
    ASSERT_EQ(MakeDir(0x11, DIR_AUTO_ID, nullptr, nullptr, &bChosen), KOVR_OK);
    EXPECT_EQ(bChosen, 0x90);
    EXPECT_EQ(Current(), 0x90);
    AddDir(0x91);
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    // 0x90 and 0x91 are taken by now, one picked and one given, so the search ends at 0x92.
    ASSERT_EQ(MakeDir(0, DIR_AUTO_ID, nullptr, nullptr, &bChosen), KOVR_OK);
    EXPECT_EQ(bChosen, 0x92);
    EXPECT_EQ(Current(), 0x92);
    EXPECT_TRUE(FileSystem().IsDirIdUsed(0x92));
}

// The search for a free id works by changing into each candidate: 0x90 and 0x91 succeed and are in
// use, 0x92 fails and is free. The token is then left in 0x91, and that is what Current() must
// report when the creation stops there.
TEST_F(DirTest, AutoIdLeavesTheLastUsedIdCurrentWhenALaterStepFails)
{
    AddDir(0x90);
    AddDir(0x91);
    m_Platform.ClearTrace();
    // Exchanges: the check, three changes (0x90, 0x91, 0x92), then the header read.
    m_Platform.FailExchange(4, emulator::Stage::Write);
    std::uint8_t bChosen = 0;
    EXPECT_EQ(MakeDir(0, DIR_AUTO_ID, nullptr, nullptr, &bChosen), KOVR_E_NO_ROOM);
    EXPECT_EQ(bChosen, 0x92);
    EXPECT_EQ(Current(), 0x91);
    EXPECT_FALSE(FileSystem().IsDirIdUsed(0x92));
}

TEST_F(DirTest, CreationErrors)
{
    EXPECT_EQ(MakeDir(0), KOVR_E_EXISTS) << "the root's id";
    FILE_INFO info{};
    info.bId = 0x90;
    // A size of 41 is refused as too small, and a null pointer is refused even with a size given.
    EXPECT_EQ(kovr_CreateDir(m_pContext, 0, nullptr, nullptr, &info, 41), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_CreateDir(m_pContext, 0, nullptr, nullptr, nullptr, 44), KOVR_E_INVALID_ARG);
    ASSERT_EQ(MakeDir(0x90), KOVR_OK);
    // The creation just before made 0x90 current, so this call comes from inside a directory.
    EXPECT_EQ(MakeDir(0x91), KOVR_E_NOT_SUPPORTED) << "only from the root";
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    EXPECT_EQ(MakeDir(0x90), KOVR_E_EXISTS);
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x90, nullptr), KOVR_OK);
    // The file makes the directory non-empty, so the deletion below has to remove its content
    // before the id can be used again.
    ASSERT_EQ(CreateData(7, 10), KOVR_OK);
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    ASSERT_EQ(kovr_DeleteDir(m_pContext, 0, 0x90, nullptr), KOVR_OK);
    EXPECT_EQ(MakeDir(0x90), KOVR_OK) << "free again after its deletion";
}

// Lookup and creation compare in opposite directions. A lookup matches when the key is a prefix of
// a stored name, so "ab" finds "abc". Creation refuses when a stored name is a prefix of the new
// one, so "abcd" collides with "abc" while "ab" does not.
TEST_F(DirTest, NamesAndPrefixes)
{
    ASSERT_EQ(MakeDir(0x90, 0, "abc"), KOVR_OK);
    EXPECT_EQ(Current(), 0x90);
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    EXPECT_EQ(ChangeBy(DIR_BY_NAME, "ab"), KOVR_OK) << "a prefix finds the stored name";
    EXPECT_EQ(Current(), 0x90);
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    EXPECT_EQ(MakeDir(0x91, 0, "abcd"), KOVR_E_EXISTS) << "abc is a prefix of it";
    EXPECT_FALSE(FileSystem().IsDirIdUsed(0x91));
    EXPECT_EQ(MakeDir(0x91, 0, "ab"), KOVR_OK);
    const std::vector<fs::NAME_RECORD> records = Records();
    // Two records, not three: the refused "abcd" left nothing in the name file.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].head.bDirId, 0x91);
    EXPECT_EQ(records[1].head.bFlags, fs::kNameRecordName);
    // The length counts the characters alone, without a terminating zero.
    EXPECT_EQ(records[1].head.bLength, 2);
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    // Both "abc" and "ab" match this key; the later record, for 0x91, is taken. With the key "abc"
    // only the first record matches, since "ab" is shorter than the key.
    EXPECT_EQ(ChangeBy(DIR_BY_NAME, "ab"), KOVR_OK);
    EXPECT_EQ(Current(), 0x91) << "the last match wins";
    EXPECT_EQ(ChangeBy(DIR_BY_NAME, "abc"), KOVR_OK);
    EXPECT_EQ(Current(), 0x90);
}

TEST_F(DirTest, GuidsAreRecordedAndFoundInEveryForm)
{
    // A GUID alone, as text.
    ASSERT_EQ(MakeDir(0x90, DIR_BY_GUID_TEXT, nullptr, kGuidText), KOVR_OK);
    std::vector<fs::NAME_RECORD> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].IsGuid());
    EXPECT_EQ(std::memcmp(records[0].pData, kGuid.data(), 16), 0) << "the binary form";
    // A binary GUID with a name: two records, found either way.
    std::array<std::uint8_t, 16> other = kGuid;
    // One differing byte is enough to make a second GUID, so a comparison that skipped the first
    // byte would show up as a false duplicate.
    other[0] = 0x41;
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    ASSERT_EQ(MakeDir(0x91, DIR_BY_GUID, "docs", other.data()), KOVR_OK);
    records = Records();
    // One record from the first directory and two from the second. Its GUID record is written
    // before its name record, and both carry the id 0x91.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[1].IsGuid());
    EXPECT_TRUE(records[2].IsName());
    EXPECT_EQ(records[2].head.bDirId, 0x91);

    struct CASE {
        std::uint32_t dwFlags;
        const void *pKey;
        std::uint8_t bDirId;
    };
    // Text is accepted with braces and hyphens or as 32 bare digits. Each key must lead to its own
    // directory from the root, whatever form it was recorded in.
    const CASE cases[] = {{DIR_BY_GUID_TEXT, kGuidText, 0x90},
                          {DIR_BY_GUID_TEXT, "6B29FC40CA471067B31D00DD010662DA", 0x90},
                          {DIR_BY_GUID, kGuid.data(), 0x90},
                          {DIR_BY_GUID, other.data(), 0x91},
                          {DIR_BY_NAME, "docs", 0x91}};
    for (const CASE &c : cases) {
        ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
        EXPECT_EQ(ChangeBy(c.dwFlags, c.pKey), KOVR_OK);
        EXPECT_EQ(Current(), c.bDirId);
    }
    // Duplicates of either record.
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    // One duplicate is enough for a refusal: the GUID alone, a known GUID beside a new name, then
    // a known name with no GUID given. None of them may leave a directory 0x92 behind.
    EXPECT_EQ(MakeDir(0x92, DIR_BY_GUID, nullptr, kGuid.data()), KOVR_E_EXISTS);
    EXPECT_EQ(MakeDir(0x92, DIR_BY_GUID_TEXT, "new", kGuidText), KOVR_E_EXISTS);
    EXPECT_EQ(MakeDir(0x92, DIR_BY_GUID, "docs", nullptr), KOVR_E_EXISTS);
    EXPECT_FALSE(FileSystem().IsDirIdUsed(0x92));
}

TEST_F(DirTest, AGuidOrNameThatWouldEndTheNameListIsRefused)
{
    // A record whose first data byte is 0x00 or 0xFF reads as the end of the
    // list: stored, it would be lost at once, and the call would have said OK.
    AddDir(0x90, "kept");
    const std::vector<std::uint8_t> before = FileDataOnToken(Token(), 0, NAME_FILE_ID);
    // Only the first byte differs from kGuid, since that is the byte that decides whether a record
    // reads as the end of the list.
    std::array<std::uint8_t, 16> zeroFirst = kGuid, ffFirst = kGuid;
    zeroFirst[0] = 0x00;
    ffFirst[0] = 0xFF;
    struct CASE {
        std::uint32_t dwFlags;
        const char *szName;
        const void *pGuid;
    };
    // In the text form the critical byte is the FF at the end of the first group, because that
    // group is stored low byte first. A valid name does not save a bad GUID. The escape \xFF stops
    // before the n of "name", as n is not a hexadecimal digit.
    const CASE cases[] = {{DIR_BY_GUID, nullptr, zeroFirst.data()},
                          {DIR_BY_GUID, nullptr, ffFirst.data()},
                          {DIR_BY_GUID_TEXT, nullptr, "{6B29FCFF-CA47-1067-B31D-00DD010662DA}"},
                          {DIR_BY_GUID, "name", ffFirst.data()},
                          {0, "", nullptr},
                          {0, "\xFFname", nullptr}};
    for (const CASE &c : cases) {
        EXPECT_EQ(MakeDir(0x91, c.dwFlags, c.szName, c.pGuid), KOVR_E_INVALID_ARG);
        EXPECT_FALSE(FileSystem().IsDirIdUsed(0x91));
        // The refusal has to come before the first write: the record "kept" and every byte behind
        // it must be as they were.
        EXPECT_EQ(FileDataOnToken(Token(), 0, NAME_FILE_ID), before);
    }
    // A GUID whose first byte is any other value is kept and found.
    std::array<std::uint8_t, 16> oneFirst = kGuid;
    // 0x01 is the value right next to the end mark 0x00, so it catches a check that refuses too
    // much.
    oneFirst[0] = 0x01;
    ASSERT_EQ(MakeDir(0x91, DIR_BY_GUID, nullptr, oneFirst.data()), KOVR_OK);
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    EXPECT_EQ(ChangeBy(DIR_BY_GUID, oneFirst.data()), KOVR_OK);
    EXPECT_EQ(Current(), 0x91);
    EXPECT_EQ(Records().size(), 2u);
}

TEST_F(DirTest, GuidTextThatDoesNotConvertIsRefused)
{
    AddDir(0x90);
    const char *szBad = "6B29FC40CA471067B31D00DD010662D"; // 31 characters
    EXPECT_EQ(MakeDir(0x91, DIR_BY_GUID_TEXT, nullptr, szBad), KOVR_E_INVALID_ARG);
    // Directory 0x90 exists, yet the call fails: a malformed GUID is an argument error and does
    // not fall back to the id, as a well-formed key without a record would.
    EXPECT_EQ(ChangeBy(DIR_BY_GUID_TEXT, szBad, 0x90), KOVR_E_INVALID_ARG);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(kovr_DeleteDir(m_pContext, DIR_BY_GUID_TEXT, 0x90, szBad), KOVR_E_INVALID_ARG);
    EXPECT_TRUE(FileSystem().IsDirIdUsed(0x90));
    EXPECT_FALSE(FileSystem().IsDirIdUsed(0x91));
}

// The GUID pointer counts only together with one of the GUID flags. Without a name either, there
// is nothing to record, and the name file keeps the 0xFF bytes it was created with.
TEST_F(DirTest, GuidWithoutAGuidFlagIsIgnored)
{
    ASSERT_EQ(MakeDir(0x90, 0, nullptr, kGuid.data()), KOVR_OK);
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(FileDataOnToken(Token(), 0, NAME_FILE_ID), std::vector<std::uint8_t>(128, 0xFF))
        << "the name file is not touched";
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    ASSERT_EQ(MakeDir(0x91, DIR_BY_NAME, "n", kGuid.data()), KOVR_OK);
    const std::vector<fs::NAME_RECORD> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].IsName());
}

// A record takes 3 bytes plus its name. The first one fills 3 + 100 = 103 of 128 bytes and leaves
// 25, so 23 characters need 26 and are refused, while 22 need 25 and just fit.
TEST_F(DirTest, NameThatDoesNotFitIsRefusedBeforeTheDirectoryExists)
{
    const std::string strLong1(100, 'a');
    ASSERT_EQ(MakeDir(0x90, 0, strLong1.c_str()), KOVR_OK); // 103 bytes
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    const std::vector<std::uint8_t> before = FileDataOnToken(Token(), 0, NAME_FILE_ID);
    const std::string strLong2(23, 'b'); // 26 bytes: one too many
    EXPECT_EQ(MakeDir(0x91, 0, strLong2.c_str()), KOVR_E_NO_ROOM);
    EXPECT_FALSE(FileSystem().IsDirIdUsed(0x91));
    EXPECT_EQ(FileDataOnToken(Token(), 0, NAME_FILE_ID), before);
    EXPECT_EQ(MakeDir(0x91, 0, strLong2.substr(1).c_str()), KOVR_OK) << "exactly to byte 127";
    EXPECT_EQ(Records().size(), 2u);
}

// A factory token: the root has no name file.
class NoNameFileTest : public TokenTest {};

// A name needs the name file even for a single creation, and deletion needs it even by plain id,
// because the directory's records have to be looked for. Only a creation or change without name
// and GUID works without it.
TEST_F(NoNameFileTest, NamesNeedTheNameFile)
{
    ASSERT_EQ(CreateData(1, 10), KOVR_OK);
    FILE_INFO info{};
    info.bId = 0x90;
    EXPECT_EQ(kovr_CreateDir(m_pContext, 0, "abc", nullptr, &info, sizeof info), KOVR_E_NO_FILE);
    EXPECT_EQ(fs::FileSystemOf(*static_cast<CTokenContext *>(m_pContext)).OpenFileId(), 1)
        << "selection unchanged";
    EXPECT_FALSE(FileSystem().IsDirIdUsed(0x90));
    EXPECT_EQ(kovr_CreateDir(m_pContext, 0, nullptr, nullptr, &info, sizeof info), KOVR_OK)
        << "no name, no name file needed";
    // The id 0x90 exists but is not used as a fallback: a missing name file is an error, unlike a
    // name file without a matching record. The creation above had moved into 0x90, and the failed
    // lookup leaves the root current.
    EXPECT_EQ(kovr_ChangeDir(m_pContext, DIR_BY_NAME, 0x90, "abc"), KOVR_E_NO_FILE);
    EXPECT_EQ(FileSystem().CurrentDir(), 0) << "the root stays current";
    EXPECT_EQ(kovr_DeleteDir(m_pContext, 0, 0x90, nullptr), KOVR_E_NO_FILE);
    EXPECT_TRUE(FileSystem().IsDirIdUsed(0x90));
}

TEST_F(DirTest, ChangeDirFallsBackToTheIdButNeverToAMissingOne)
{
    AddDir(0x90, "abc");
    AddDir(0x91);
    // The lookup runs in the root's name file although the current directory may be another one.
    // When it finds nothing the id decides, and if that id is missing too, the directory from
    // before the call is made current again.
    EXPECT_EQ(ChangeBy(DIR_BY_NAME, "zzz", 0x91), KOVR_OK) << "no record: the id stands";
    EXPECT_EQ(Current(), 0x91);
    EXPECT_EQ(ChangeBy(DIR_BY_NAME, "zzz", 0x99), KOVR_E_NO_DIRECTORY);
    EXPECT_EQ(Current(), 0x91) << "the directory before the call";
    EXPECT_EQ(kovr_ChangeDir(m_pContext, 0, 0x99, nullptr), KOVR_E_NO_DIRECTORY);
    EXPECT_EQ(Current(), 0x91);
    std::uint8_t bDir = 0;
    EXPECT_EQ(kovr_GetCurrentDir(m_pContext, 0, &bDir, 0, 0), KOVR_OK);
    EXPECT_EQ(bDir, 0x91);
    EXPECT_EQ(kovr_GetCurrentDir(m_pContext, 1, &bDir, 0, 0), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_GetCurrentDir(m_pContext, 0, nullptr, 0, 0), KOVR_E_INVALID_ARG);
}

// The listing order does not depend on the order of creation: 0x92 is made before 0x90, and file 5
// before key 3. In the root it gives the root itself, the directories, then the files; in a
// directory it gives that directory's files alone.
TEST_F(DirTest, ListingsInKeyOrder)
{
    AddDir(0x92);
    AddDir(0x90);
    SetSecurityState(3); // only to create a file of stored write level 3
    ASSERT_EQ(CreateData(5, 30, 1, 3), KOVR_OK);
    // State 2 is still needed for file 9, which has read and write level 2.
    SetSecurityState(2);
    ASSERT_EQ(CreateKey(3), KOVR_OK);
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x90, nullptr), KOVR_OK);
    ASSERT_EQ(CreateData(9, 20, 2, 2), KOVR_OK);
    ASSERT_EQ(CreateData(2, 7), KOVR_OK);
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);

    struct ROW {
        std::uint8_t bId, bType;
        std::uint16_t wSize;
        std::uint8_t bRead, bWrite;
    };
    auto expect = [&](const std::vector<ROW> &rows) {
        const std::vector<FILE_INFO> entries = List();
        // The sizes are asserted first, so the loop never indexes past the end of a shorter
        // listing.
        ASSERT_EQ(entries.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(entries[i].bId, rows[i].bId);
            EXPECT_EQ(entries[i].bType, rows[i].bType);
            EXPECT_EQ(entries[i].wSize, rows[i].wSize);
            EXPECT_EQ(entries[i].bReadLevel, rows[i].bRead);
            EXPECT_EQ(entries[i].bWriteLevel, rows[i].bWrite);
        }
    };
    // The root's entry reports the free bytes of both pools together as its size. The figure is
    // taken before the listing, with all files already created.
    const std::uint16_t wFree =
        std::uint16_t(FileSystem().GetPoolFree(false) + FileSystem().GetPoolFree(true));
    // The write level of file 5 was created as 3 and is listed as 7, while levels 0, 1 and 2 are
    // listed as they are. Directories have size 0.
    expect({{0, FILE_TYPE_ROOT, wFree, 7, 7},
            {0x90, FILE_TYPE_DIR, 0, 7, 7},
            {0x92, FILE_TYPE_DIR, 0, 7, 7},
            {3, FILE_TYPE_KEY, 16, 7, 7},
            {5, FILE_TYPE_DATA, 30, 1, 7},
            {LABEL_FILE_ID, FILE_TYPE_DATA, 32, 0, 0},
            {NAME_FILE_ID, FILE_TYPE_DATA, 128, 0, 0}});
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x90, nullptr), KOVR_OK);
    expect({{2, FILE_TYPE_DATA, 7, 0, 0}, {9, FILE_TYPE_DATA, 20, 2, 2}});
    FILE_INFO info{};
    // The directory has two files, so index 2 is the first one past the end.
    EXPECT_EQ(kovr_Directory(m_pContext, 0, 2, &info, 0), KOVR_E_NO_FILE);
    EXPECT_EQ(kovr_Directory(m_pContext, 1, 0, &info, 0), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_Directory(m_pContext, 0, 0, nullptr, 0), KOVR_E_INVALID_ARG);
}

TEST_F(DirTest, ListingSelectsTheOpenFileAgainWithModeZero)
{
    ASSERT_EQ(CreateData(5, 30), KOVR_OK);
    FILE_INFO info{};
    ASSERT_EQ(kovr_OpenFile(m_pContext, OPEN_READ_ONLY, 5, &info, sizeof info), KOVR_OK);
    // The listing disturbs the selection and restores it by opening the file again, which loses
    // the read-only mode: OpenMode() is 0 afterwards.
    ASSERT_EQ(kovr_Directory(m_pContext, 0, 1, &info, 0), KOVR_OK);
    EXPECT_EQ(Selected(), 5);
    EXPECT_EQ(FileSystem().OpenMode(), 0);
    // Leaves the name file as the open one, to show that the listing then ends with nothing
    // selected.
    ASSERT_EQ(kovr_GetFileInfo(m_pContext, 0, NAME_FILE_ID, 0, &info, 0), KOVR_OK);
    ASSERT_EQ(kovr_Directory(m_pContext, 0, 0, &info, 0), KOVR_OK);
    EXPECT_EQ(Selected(), 0) << "a system file is not opened again";
}

TEST_F(DirTest, DeletingADirectoryGivesBackUnitsAndKeySlots)
{
    // Needed for the files of level 1 below, which put content in both pools and both kinds of key
    // into the directory.
    SetSecurityState(1);
    AddDir(0x90, "work");
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x90, nullptr), KOVR_OK);
    ASSERT_EQ(CreateData(1, 100), KOVR_OK);
    ASSERT_EQ(CreateData(2, 200, 1, 1), KOVR_OK);
    ASSERT_EQ(CreateKey(3), KOVR_OK);
    ASSERT_EQ(CreateKey(4, 1, 1), KOVR_OK);
    ASSERT_EQ(Token().KeyTable()[22], 0x03);
    EXPECT_EQ(kovr_DeleteDir(m_pContext, DIR_BY_NAME, 0, "work"), KOVR_OK);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(Selected(), 0);
    EXPECT_FALSE(FileSystem().IsDirIdUsed(0x90));
    // What stays in use is the 12 units of the two system files, 9 and 3; all units of the
    // directory's files are free again.
    EXPECT_EQ(FileSystem().Header().bFreeUnits, 96 - 9 - 3);
    EXPECT_EQ(FileSystem().GetPoolFree(true), 976);
    const auto keys = Token().KeyTable();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 0), 24);
    EXPECT_TRUE(Records().empty());
    // The record "work" took only 3 + 4 = 7 bytes, yet all 128 read 0, including those behind it.
    // Records() must run first, since it fills the buffer compared here.
    EXPECT_EQ(m_vecNameFile, std::vector<std::uint8_t>(128, 0)) << "the freed bytes become 0";
}

// File 1 could be deleted at state 1, file 2 with write level 2 could not. The refusal must come
// before the first deletion; otherwise file 1 would be gone while the directory remained.
TEST_F(DirTest, DeletionRefusedBySecurityChangesNothing)
{
    SetSecurityState(2);
    AddDir(0x90, "keep");
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x90, nullptr), KOVR_OK);
    ASSERT_EQ(CreateData(1, 40), KOVR_OK);
    ASSERT_EQ(CreateData(2, 40, 0, 2), KOVR_OK);
    SetSecurityState(1);
    const std::array<std::uint8_t, emulator::kMemorySize> before = Token().Memory();
    EXPECT_EQ(kovr_DeleteDir(m_pContext, 0, 0x90, nullptr), KOVR_E_REFUSED);
    EXPECT_EQ(kovr_DeleteDir(m_pContext, DIR_BY_NAME, 0, "keep"), KOVR_E_REFUSED);
    EXPECT_EQ(Token().Memory(), before);
    EXPECT_TRUE(FileSystem().IsDirIdUsed(0x90));
    EXPECT_EQ(FileSystem().Entries().size(), 6u) << "root, system files, directory, two files";
    EXPECT_EQ(Current(), 0);
}

// Here a missed key does not fall back to the id, as it does when changing directory. With id 0
// the fallback would empty the root and destroy file 1, and in the third call it would delete 0x90
// despite the wrong GUID.
TEST_F(DirTest, DeletionByAKeyThatMatchesNothingDeletesNothing)
{
    ASSERT_EQ(CreateData(1, 40), KOVR_OK);
    AddDir(0x90, "abc");
    const std::array<std::uint8_t, emulator::kMemorySize> before = Token().Memory();
    EXPECT_EQ(kovr_DeleteDir(m_pContext, DIR_BY_NAME, 0, "abd"), KOVR_E_NO_DIRECTORY);
    EXPECT_EQ(kovr_DeleteDir(m_pContext, DIR_BY_GUID, 0, kGuid.data()), KOVR_E_NO_DIRECTORY);
    EXPECT_EQ(kovr_DeleteDir(m_pContext, DIR_BY_GUID_TEXT, 0x90, kGuidText), KOVR_E_NO_DIRECTORY);
    EXPECT_EQ(kovr_DeleteDir(m_pContext, DIR_BY_NAME, 0, nullptr), KOVR_E_INVALID_ARG);
    EXPECT_EQ(Token().Memory(), before);
    EXPECT_EQ(kovr_DeleteDir(m_pContext, 0, 0x99, nullptr), KOVR_E_NO_DIRECTORY);
}

// Deleting cannot be undone: by name it takes the whole stored name, while
// entering a directory takes a prefix.
TEST_F(DirTest, DeletionByNameNeedsTheWholeName)
{
    AddDir(0x90, "docs");
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x90, nullptr), KOVR_OK);
    ASSERT_EQ(CreateData(1, 40), KOVR_OK);
    // The units are collected while the new file is still open and its chain exists; after the
    // deletion they could no longer be found.
    const std::vector<int> chain = ChainOnToken(ReadTokenFs(Token()), FileSystem().OpenUnit());
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    const std::array<std::uint8_t, emulator::kMemorySize> before = Token().Memory();
    const std::pair<const char *, KOVR_STATUS> cases[] = {{"d", KOVR_E_NO_DIRECTORY},
                                                          {"doc", KOVR_E_NO_DIRECTORY},
                                                          {"docs2", KOVR_E_NO_DIRECTORY},
                                                          {"", KOVR_E_INVALID_ARG}};
    for (const auto &[szName, dwStatus] : cases) {
        EXPECT_EQ(kovr_DeleteDir(m_pContext, DIR_BY_NAME, 0, szName), dwStatus) << szName;
        EXPECT_EQ(Token().Memory(), before) << szName;
        EXPECT_TRUE(FileSystem().IsDirIdUsed(0x90)) << szName;
    }
    EXPECT_EQ(ChangeBy(DIR_BY_NAME, "d"), KOVR_OK) << "a lookup takes a prefix";
    EXPECT_EQ(Current(), 0x90);
    // The lookup above moved into 0x90, so this also deletes the directory that is current.
    EXPECT_EQ(kovr_DeleteDir(m_pContext, DIR_BY_NAME, 0, "docs"), KOVR_OK);
    EXPECT_FALSE(FileSystem().IsDirIdUsed(0x90));
    EXPECT_TRUE(Records().empty());
    // Unit n starts at byte n * 16, so each unit of the former file is checked over its full 16
    // bytes.
    for (const int iUnit : chain)
        EXPECT_EQ(Token().ReadMemory(2, iUnit * 16, 16), std::vector<std::uint8_t>(16, 0xFF))
            << "the directory's file is overwritten, unit " << iUnit;
}

TEST_F(DirTest, EmptyingTheRootKeepsTheSystemFilesAndDirectories)
{
    AddDir(0x90, "abc");
    ASSERT_EQ(CreateData(1, 40), KOVR_OK);
    ASSERT_EQ(CreateKey(2), KOVR_OK);
    // Id 0 means the root, which cannot be removed itself: only its ordinary files and keys go.
    // The 12 units of the system files remain in use.
    EXPECT_EQ(kovr_DeleteDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    EXPECT_FALSE(FileSystem().FileExists(1));
    EXPECT_FALSE(FileSystem().FileExists(2));
    EXPECT_TRUE(FileSystem().FileExists(NAME_FILE_ID));
    EXPECT_TRUE(FileSystem().FileExists(LABEL_FILE_ID));
    EXPECT_TRUE(FileSystem().IsDirIdUsed(0x90));
    EXPECT_EQ(Records().size(), 1u) << "the directory's name stays";
    EXPECT_EQ(FileSystem().Header().bFreeUnits, 96 - 12);
    EXPECT_EQ(Selected(), 0) << "the name file read for the deletion does not stay selected";
}

// Where each operation leaves the current directory and the selection.
TEST_F(DirTest, StateAfterEachOperation)
{
    AddDir(0x90, "abc");
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x90, nullptr), KOVR_OK);
    ASSERT_EQ(CreateData(5, 10), KOVR_OK);
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    ASSERT_EQ(CreateData(6, 10), KOVR_OK);
    auto selectSix = [&] {
        ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
        FILE_INFO info{};
        ASSERT_EQ(kovr_OpenFile(m_pContext, 0, 6, &info, sizeof info), KOVR_OK);
    };
    struct CASE {
        const char *szWhat;
        std::function<KOVR_STATUS()> fnOperation;
        KOVR_STATUS dwStatus;
        std::uint8_t bCurrent, bSelected;
    };
    // The rows run in this order on one token: the first two create 0x91 and 0x92, which the
    // deletions further down need. Keep a new row from using those ids in between.
    const CASE cases[] = {
        {"create without a name", [&] { return MakeDir(0x91); }, KOVR_OK, 0x91, 6},
        {"create with a name", [&] { return MakeDir(0x92, 0, "new"); }, KOVR_OK, 0x92, 0},
        {"create with a recorded name", [&] { return MakeDir(0x93, 0, "abc"); }, KOVR_E_EXISTS, 0,
         0},
        {"change by id", [&] { return kovr_ChangeDir(m_pContext, 0, 0x90, nullptr); }, KOVR_OK,
         0x90, 6},
        {"change to a missing id", [&] { return kovr_ChangeDir(m_pContext, 0, 0x99, nullptr); },
         KOVR_E_NO_DIRECTORY, 0, 6},
        {"change by name", [&] { return ChangeBy(DIR_BY_NAME, "abc"); }, KOVR_OK, 0x90, 0},
        {"change by an unknown name to a missing id",
         [&] { return ChangeBy(DIR_BY_NAME, "x", 0x99); }, KOVR_E_NO_DIRECTORY, 0, 0},
        {"list",
         [&] {
             FILE_INFO info{};
             return kovr_Directory(m_pContext, 0, 0, &info, 0);
         },
         KOVR_OK, 0, 6},
        {"delete with a record", [&] { return kovr_DeleteDir(m_pContext, 0, 0x92, nullptr); },
         KOVR_OK, 0, 0},
        {"delete without a record", [&] { return kovr_DeleteDir(m_pContext, 0, 0x91, nullptr); },
         KOVR_OK, 0, 0},
        {"delete by an unknown name",
         [&] { return kovr_DeleteDir(m_pContext, DIR_BY_NAME, 0, "zz"); }, KOVR_E_NO_DIRECTORY, 0,
         0},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.szWhat);
        selectSix();
        // An assertion rather than an expectation, because later rows build on the state that this
        // one leaves.
        ASSERT_EQ(c.fnOperation(), c.dwStatus);
        EXPECT_EQ(Current(), c.bCurrent);
        EXPECT_EQ(Selected(), c.bSelected);
    }
}

// The name file that a directory call read for itself never takes the
// caller's next write: the write is refused and the names stay as they were.
TEST_F(DirTest, NoDirectoryCallLeavesTheNameFileToTheNextWrite)
{
    AddDir(0x90, "abc");
    ASSERT_EQ(CreateData(6, 10), KOVR_OK);
    const std::vector<std::uint8_t> records = FileDataOnToken(Token(), 0, NAME_FILE_ID);
    const std::function<KOVR_STATUS()> calls[] = {
        [&] { return kovr_DeleteDir(m_pContext, DIR_BY_NAME, 0, "zz"); },
        [&] { return kovr_DeleteDir(m_pContext, 0, 0x99, nullptr); },
        [&] { return MakeDir(0x93, 0, "abc"); },
        [&] { return ChangeBy(DIR_BY_NAME, "x", 0x99); },
    };
    for (const auto &call : calls) {
        FILE_INFO info{};
        ASSERT_EQ(kovr_OpenFile(m_pContext, 0, 6, &info, sizeof info), KOVR_OK);
        // Each call fails after reading the name file. Only the failure matters here; what counts
        // is what the following write would hit.
        EXPECT_NE(call(), KOVR_OK);
        std::uint16_t wWritten = 0;
        EXPECT_EQ(kovr_Write(m_pContext, 0, 0, "12345678", 8, &wWritten), KOVR_E_REFUSED);
        EXPECT_EQ(FileDataOnToken(Token(), 0, NAME_FILE_ID), records);
        // The next round opens file 6, which is in the root, so the root must be current again.
        ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    }
    EXPECT_EQ(ChangeBy(DIR_BY_NAME, "abc"), KOVR_OK);
    EXPECT_EQ(Current(), 0x90);
}

TEST_F(DirTest, DirectoriesFullOfFilesStayConsistent)
{
    SetSecurityState(1);
    for (std::uint8_t bDir = 0x90; bDir < 0x94; ++bDir) {
        ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
        // The id is printed in decimal, so 0x92 becomes "d146". The four names have the same
        // length, so none is a prefix of another and creation finds no collision.
        ASSERT_EQ(MakeDir(bDir, 0, ("d" + std::to_string(bDir)).c_str()), KOVR_OK);
        for (std::uint8_t bFile = 1; bFile <= 3; ++bFile)
            ASSERT_EQ(CreateData(bFile, 20, bFile & 1, bFile & 1), KOVR_OK);
        ASSERT_TRUE(FileSystemConsistent(Token()));
    }
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    // By name this removes 0x92, the third record, and the next call removes 0x90, the first. The
    // name file has to close a gap in the middle and one at the start.
    ASSERT_EQ(kovr_DeleteDir(m_pContext, DIR_BY_NAME, 0, "d146"), KOVR_OK);
    ASSERT_EQ(kovr_DeleteDir(m_pContext, 0, 0x90, nullptr), KOVR_OK);
    EXPECT_TRUE(FileSystemConsistent(Token()));
    // Opening again makes the library build its state from the token, so the comparison below does
    // not rest on what the old context remembered.
    ASSERT_EQ(Reopen(), KOVR_OK);
    EXPECT_TRUE(CacheMatchesToken(Context(), Token()));
    EXPECT_EQ(Records().size(), 2u);
    // Twelve units belong to the system files. Each of the two remaining directories holds three
    // files of 20 bytes at 2 units each, so 6 units per directory.
    EXPECT_EQ(FileSystem().Header().bFreeUnits, 96 - 12 - 2 * 6);
}

} // namespace
} // namespace kovrand::test
