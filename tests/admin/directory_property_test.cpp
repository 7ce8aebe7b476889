// SPDX-License-Identifier: BSD-2-Clause
// Properties 4 and 5: the current directory's name and GUID from the root's
// name file, and where the context stands afterwards.
#include <gtest/gtest.h>

#include "admin_fixture.h"

namespace kovrand::test {
namespace {

// Two different GUIDs, so that a record taken for another directory's shows up in the comparison.
constexpr std::uint8_t kGuidA[16] = {0x40, 0xFC, 0x29, 0x6B, 0x47, 0xCA, 0x67, 0x10,
                                     0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
constexpr std::uint8_t kGuidB[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x11};

// Adds the system files to the admin fixture, because the properties under test are looked up in
// one of them, the name file. Tests that need it absent use AdminTest directly.
class DirectoryPropertyTest : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        CreateSystemFiles();
    }

    bool NameFileSelected()
    {
        return FileSystem().OpenFileId() == NAME_FILE_ID &&
               FileSystem().OpenSize() != fs::kNoFileOpen;
    }
    // The open size tells whether a file is selected; the file id is not consulted.
    bool NothingSelected() { return FileSystem().OpenSize() == fs::kNoFileOpen; }

    // Replaces the whole name file (selected through its information, as
    // kovr_OpenFile refuses system files).
    void WriteNameFile(const std::vector<std::uint8_t> &file)
    {
        // The name file lies in the root, so the root must be current before it can be selected.
        ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
        FILE_INFO info{};
        ASSERT_EQ(kovr_GetFileInfo(m_pContext, 0, NAME_FILE_ID, 0, &info, 0), KOVR_OK);
        std::uint16_t wWritten = 0;
        // Writes from offset 0 to the selected file. The count is fixed, so the vector passed in
        // must hold at least 128 bytes.
        ASSERT_EQ(kovr_Write(m_pContext, 0, 0, file.data(), 128, &wWritten), KOVR_OK);
        ASSERT_EQ(kovr_CloseFile(m_pContext), KOVR_OK);
    }
};

TEST_F(DirectoryPropertyTest, NamedDirectoryReportsItsName)
{
    // MakeDir leaves the new directory current, so the first read needs no change of directory.
    ASSERT_EQ(MakeDir(0x30, "work"), KOVR_OK);
    std::vector<std::uint8_t> name;
    // Two bytes more than the name needs: the canaries that remain show that neither a terminator
    // nor padding is written.
    ASSERT_EQ(Get(PROP_DIR_NAME, 6, &name), KOVR_OK);
    EXPECT_EQ(name, (std::vector<std::uint8_t>{'w', 'o', 'r', 'k', kCanary, kCanary}));
    EXPECT_EQ(CurrentDir(), 0);
    EXPECT_TRUE(NothingSelected()) << "no system file stays selected";

    // Each property read ends in the root, so the directory has to be entered again before the
    // next one.
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x30, nullptr), KOVR_OK);
    EXPECT_EQ(Get(PROP_DIR_NAME, 4, &name), KOVR_OK) << "exactly the name's length";
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x30, nullptr), KOVR_OK);
    // One byte too few is refused outright; the intact canaries rule out a truncated copy.
    EXPECT_EQ(Get(PROP_DIR_NAME, 3, &name), KOVR_E_INVALID_ARG);
    EXPECT_EQ(name, std::vector<std::uint8_t>(3, kCanary));
}

TEST_F(DirectoryPropertyTest, GuidOnlyDirectoryHasAnEmptyNameAndItsGuid)
{
    ASSERT_EQ(MakeDir(0x31, nullptr, kGuidA), KOVR_OK);
    std::vector<std::uint8_t> buffer;
    // A record without a name is still a record: the read succeeds and copies nothing, unlike the
    // KOVR_E_NO_NAME_RECORD of a directory that has none.
    EXPECT_EQ(Get(PROP_DIR_NAME, 8, &buffer), KOVR_OK);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(8, kCanary)) << "nothing copied";

    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x31, nullptr), KOVR_OK);
    ASSERT_EQ(Get(PROP_DIR_GUID, 16, &buffer), KOVR_OK);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(kGuidA, kGuidA + 16));
    EXPECT_EQ(CurrentDir(), 0);
    EXPECT_TRUE(NothingSelected()) << "no system file stays selected";

    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x31, nullptr), KOVR_OK);
    EXPECT_EQ(Get(PROP_DIR_GUID, 15, &buffer), KOVR_E_INVALID_ARG);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(15, kCanary));
}

// With two directories recorded, the lookup must pass over the first one's record to reach the
// second, and must return the name and GUID of the same directory.
TEST_F(DirectoryPropertyTest, DirectoryWithGuidAndNameReportsEach)
{
    ASSERT_EQ(MakeDir(0x31, nullptr, kGuidA), KOVR_OK);
    ASSERT_EQ(MakeDir(0x32, "both", kGuidB), KOVR_OK);
    std::vector<std::uint8_t> buffer;
    ASSERT_EQ(Get(PROP_DIR_NAME, 4, &buffer), KOVR_OK);
    EXPECT_EQ(buffer, Bytes("both", 4));
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x32, nullptr), KOVR_OK);
    ASSERT_EQ(Get(PROP_DIR_GUID, 16, &buffer), KOVR_OK);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(kGuidB, kGuidB + 16));
}

// Covers the root and a directory created with neither name nor GUID, for both properties. Even a
// failed lookup must leave the root current and nothing selected, hence the change of directory in
// each round.
TEST_F(DirectoryPropertyTest, RootAndUnrecordedDirectoryHaveNoRecord)
{
    ASSERT_EQ(MakeDir(0x30, "work"), KOVR_OK);
    ASSERT_EQ(MakeDir(0x33), KOVR_OK); // no name, no GUID
    for (std::uint8_t bDir : {std::uint8_t(0), std::uint8_t(0x33)}) {
        for (std::int32_t iProperty : {PROP_DIR_NAME, PROP_DIR_GUID}) {
            ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, bDir, nullptr), KOVR_OK);
            std::vector<std::uint8_t> buffer;
            EXPECT_EQ(Get(iProperty, 16, &buffer), KOVR_E_NO_NAME_RECORD)
                << "directory " << int(bDir) << ", property " << iProperty;
            EXPECT_EQ(buffer, std::vector<std::uint8_t>(16, kCanary));
            EXPECT_TRUE(NothingSelected());
            EXPECT_EQ(CurrentDir(), 0);
        }
    }
}

using NoSystemFilesTest = AdminTest;

// A missing name file is told apart from a missing record: KOVR_E_NO_FILE instead of
// KOVR_E_NO_NAME_RECORD. The second read starts inside the directory and must still end in the
// root.
TEST_F(NoSystemFilesTest, DirectoryPropertiesWithoutNameFileAreNoFile)
{
    ASSERT_EQ(MakeDir(0x30), KOVR_OK);
    std::vector<std::uint8_t> buffer;
    EXPECT_EQ(Get(PROP_DIR_NAME, 16, &buffer), KOVR_E_NO_FILE);
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x30, nullptr), KOVR_OK);
    EXPECT_EQ(Get(PROP_DIR_GUID, 16, &buffer), KOVR_E_NO_FILE);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(16, kCanary));
    EXPECT_EQ(CurrentDir(), 0);
}

// Records near the end of the file: the GUID of a name record reads no
// further than the file's last byte, and a record reaching past it is none.
TEST_F(DirectoryPropertyTest, RecordsAtTheEndOfTheFile)
{
    // Created without name or GUID, so that the only records for these directories are the ones
    // laid out by hand below.
    ASSERT_EQ(MakeDir(0x40), KOVR_OK);
    ASSERT_EQ(MakeDir(0x41), KOVR_OK);
    ASSERT_EQ(MakeDir(0x42), KOVR_OK);
    // A record is the directory id, a kind byte, a length byte and the data, so the next one
    // starts 3 + length bytes on: 0 + 3 + 110 = 113, then 113 + 3 + 3 = 119. The last would end at
    // 119 + 3 + 20 = 142, beyond the 128 bytes.
    std::vector<std::uint8_t> file(128, 0);
    file[0] = 0x40; // a name of 110 bytes: bytes 0..112
    file[1] = fs::kNameRecordName;
    file[2] = 110;
    std::fill(file.begin() + 3, file.begin() + 113, 'n');
    file[113] = 0x41; // "xyz": bytes 113..118
    file[114] = fs::kNameRecordName;
    file[115] = 3;
    file[116] = 'x';
    file[117] = 'y';
    file[118] = 'z';
    // The filler makes bytes read from the file distinguishable from the zeros expected beyond it.
    // It must come before the three header bytes, which overwrite its start.
    std::fill(file.begin() + 119, file.end(), 0x55);
    file[119] = 0x42; // 20 bytes of name would reach past byte 127
    file[120] = fs::kNameRecordName;
    file[121] = 20;
    WriteNameFile(file);

    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x41, nullptr), KOVR_OK);
    std::vector<std::uint8_t> buffer;
    ASSERT_EQ(Get(PROP_DIR_GUID, 16, &buffer), KOVR_OK);
    // The GUID is read from where the record's data starts, whatever its kind: bytes 116 to 127
    // give 12 bytes, which run through "xyz" into the next record, and the last 4 are zeros.
    std::vector<std::uint8_t> expected(file.begin() + 116, file.end());
    expected.resize(16, 0); // beyond the file: zeros
    EXPECT_EQ(buffer, expected);

    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x42, nullptr), KOVR_OK);
    EXPECT_EQ(Get(PROP_DIR_NAME, 64, &buffer), KOVR_E_NO_NAME_RECORD);

    // The longest name here, filling its buffer exactly; the broken record at 119 must not spoil
    // the lookup of an earlier one.
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x40, nullptr), KOVR_OK);
    ASSERT_EQ(Get(PROP_DIR_NAME, 110, &buffer), KOVR_OK);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(110, 'n'));

    std::fill(file.begin() + 119, file.end(), 0); // a list the check accepts
    WriteNameFile(file);
}

} // namespace
} // namespace kovrand::test
