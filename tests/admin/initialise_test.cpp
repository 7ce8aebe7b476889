// SPDX-License-Identifier: BSD-2-Clause
// Initialising a token through property 13: codes and counts, a fresh file
// system with the two system files and the default label, and the cases
// that stop before anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "admin_fixture.h"
#include "fs/access_levels.h"
#include "fs/fs_access.h"

namespace kovrand::test {
namespace {

using InitialiseTest = AdminTest;

// The root's visible entries: (id, type) in listing order.
std::vector<std::pair<int, int>> RootListing(KOVR_CONTEXT pContext)
{
    std::vector<std::pair<int, int>> listing;
    for (std::uint32_t i = 0;; ++i) {
        FILE_INFO info{};
        if (kovr_Directory(pContext, 0, i, &info, 0) != KOVR_OK)
            break;
        listing.emplace_back(info.bId, info.bType);
    }
    return listing;
}

TEST_F(InitialiseTest, FreshTokenReportsItsSpaceLabelAndCodes)
{
    ASSERT_EQ(Initialise("1234", "987654", 3, 9), KOVR_OK);

    EXPECT_EQ(GetInt(PROP_CAPACITY), 1488);
    EXPECT_EQ(GetInt(PROP_FREE_PROTECTED), 976);
    EXPECT_EQ(GetInt(PROP_FREE_OPEN), 288); // the system files hold 9 + 3 open units
    std::vector<std::uint8_t> space;
    ASSERT_EQ(Get(PROP_SPACE_INFO, 32, &space), KOVR_OK);
    std::vector<std::uint8_t> expectedSpace(32, 0);
    expectedSpace[4] = 1264 & 0xFF;
    expectedSpace[5] = 1264 >> 8;
    expectedSpace[16] = 1;
    expectedSpace[17] = 2;
    EXPECT_EQ(space, expectedSpace);

    std::vector<std::uint8_t> label;
    ASSERT_EQ(Get(PROP_LABEL, 32, &label), KOVR_OK);
    EXPECT_EQ(label, Bytes("Kovra ND", 32));

    // The name file is new: all 0xFF, an empty list.
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    EXPECT_EQ(FileDataOnToken(Token(), 0, NAME_FILE_ID), std::vector<std::uint8_t>(128, 0xFF));
    EXPECT_EQ(RootListing(m_pContext),
              (std::vector<std::pair<int, int>>{{0, FILE_TYPE_ROOT},
                                                {LABEL_FILE_ID, FILE_TYPE_DATA},
                                                {NAME_FILE_ID, FILE_TYPE_DATA}}));

    EXPECT_EQ(Token().RetryLimit(1), 3);
    EXPECT_EQ(Token().RetryLimit(2), 9);
    EXPECT_EQ(kovr_Verify(m_pContext, 0, "1234", 4), KOVR_OK);
    EXPECT_EQ(Token().SecurityState(), 1);
    EXPECT_EQ(kovr_Verify(m_pContext, 1, "987654", 6), KOVR_OK);
    EXPECT_EQ(Token().SecurityState(), 2);
    EXPECT_EQ(kovr_Verify(m_pContext, 0, "1235", 4), KOVR_E_REFUSED);

    // The same figures come back from the token itself.
    ASSERT_EQ(Reopen(), KOVR_OK);
    EXPECT_EQ(GetInt(PROP_FREE_OPEN), 288);
    ASSERT_EQ(Get(PROP_LABEL, 32, &label), KOVR_OK);
    EXPECT_EQ(label, Bytes("Kovra ND", 32));
}

TEST_F(InitialiseTest, StepsRunInOrderAndNoFileStaysOpen)
{
    ASSERT_EQ(Initialise(), KOVR_OK);
    const std::vector<COMMAND_TRIPLE> commands = m_Platform.Commands();
    const auto at = [&](std::uint8_t bCommand) {
        return std::find_if(commands.begin(), commands.end(),
                            [&](const COMMAND_TRIPLE &c) { return c.bCommand == bCommand; }) -
               commands.begin();
    };
    EXPECT_EQ(m_Platform.CountCommand(0x8D), 1u);
    EXPECT_LT(at(4), at(0x8D)) << "the configuration is read before the codes are sent";
    EXPECT_LT(at(0x8D), at(7)) << "memory is rewritten only after the codes";
    EXPECT_EQ(FileSystem().OpenSize(), fs::kNoFileOpen);
    EXPECT_EQ(FileSystem().OpenFileId(), 0);
    EXPECT_EQ(CurrentDir(), 0);
}

TEST_F(InitialiseTest, NullPinsAreTheEmptyText)
{
    ASSERT_EQ(Initialise(nullptr, nullptr, 1, 1), KOVR_OK);
    EXPECT_EQ(Token().Code(1), Token().Code(2));
    std::uint8_t abDigest[16];
    MD5_Hash("", 0, abDigest);
    EXPECT_TRUE(std::equal(abDigest, abDigest + 8, Token().Code(1).begin()));
}

TEST_F(InitialiseTest, CountsOutOfRangeSendNothingAndLeaveTheRootCurrent)
{
    const struct {
        std::int32_t iCount1, iCount2;
    } cases[] = {{0, 5}, {16, 5}, {5, 0}, {5, 16}, {-1, 5}};
    ASSERT_EQ(MakeDir(0x21), KOVR_OK);
    for (const auto &c : cases) {
        ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x21, nullptr), KOVR_OK);
        m_Platform.ClearTrace();
        EXPECT_EQ(Initialise("1", "2", c.iCount1, c.iCount2), KOVR_E_REFUSED)
            << c.iCount1 << ", " << c.iCount2;
        EXPECT_EQ(m_Platform.CountCommand(0x8D), 0u);
        EXPECT_EQ(m_Platform.CountCommand(7), 0u) << "memory untouched";
        EXPECT_EQ(CurrentDir(), 0);
    }
    EXPECT_FALSE(Token().IsCodeSet(1));
}

TEST_F(InitialiseTest, RecordShorterThanTheParametersOrMissingIsRefused)
{
    TOKEN_INIT_PARAMS params{"1", "2", 5, 5};
    for (std::uint32_t uSize : {0u, 4u, std::uint32_t(sizeof params - 1)}) {
        m_Platform.ClearTrace();
        EXPECT_EQ(kovr_SetProperty(m_pContext, PROP_INITIALIZE, 0, &params, uSize),
                  KOVR_E_INVALID_ARG)
            << uSize;
        EXPECT_EQ(m_Platform.CountCommand(4), 0u) << "refused before the token is asked";
    }
    EXPECT_EQ(kovr_SetProperty(m_pContext, PROP_INITIALIZE, 0, nullptr, sizeof params),
              KOVR_E_INVALID_ARG);
    EXPECT_EQ(m_Platform.CountCommand(0x8D), 0u);
}

TEST_F(InitialiseTest, TokenRefusalLeavesTheFileSystemAlone)
{
    CreateSystemFiles();
    ASSERT_EQ(CreateData(5, 20), KOVR_OK);
    Token().SetPin(2, "admin"); // from now on initialisation needs state 2
    const auto before = Token().Memory();
    m_Platform.ClearTrace();

    EXPECT_EQ(Initialise(), KOVR_E_REFUSED);
    EXPECT_EQ(Token().Memory(), before);
    EXPECT_EQ(m_Platform.CountCommand(7), 0u);

    ASSERT_EQ(kovr_Verify(m_pContext, 1, "admin", 5), KOVR_OK);
    EXPECT_EQ(Initialise(), KOVR_OK);
}

// Initialising a used token erases what its holder kept: the key slots of
// its key files, in every directory, and every byte of the data areas. A
// slot that no key file used (installed directly) is kept with its key.
TEST_F(InitialiseTest, UsedTokenLosesItsFilesKeyFileSlotsAndDataAndKeepsOtherKeys)
{
    ASSERT_EQ(Initialise("1111", "2222"), KOVR_OK);
    ASSERT_EQ(kovr_Verify(m_pContext, 1, "2222", 4), KOVR_OK);
    ASSERT_EQ(CreateData(5, 100), KOVR_OK);
    ASSERT_EQ(WriteFile(5, 0, std::vector<std::uint8_t>(100, 0x5A)), KOVR_OK);
    ASSERT_EQ(CreateData(6, 300, 1, 2), KOVR_OK);
    ASSERT_EQ(WriteFile(6, 0, std::vector<std::uint8_t>(300, 0xA5)), KOVR_OK);
    ASSERT_EQ(CreateKey(7), KOVR_OK);
    const std::uint8_t abGuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(MakeDir(0x30, "work", abGuid), KOVR_OK);
    ASSERT_EQ(CreateData(1, 40), KOVR_OK);
    ASSERT_EQ(CreateKey(2), KOVR_OK);
    const std::uint8_t abKey[17] = "0123456789abcdef";
    ASSERT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_INSTALL, 0, 0, 3, abKey), KOVR_OK);
    std::vector<std::uint8_t> label = Bytes("mine", 32);
    ASSERT_EQ(kovr_SetProperty(m_pContext, PROP_LABEL, 0, label.data(), 32), KOVR_OK);
    std::vector<int> keyFileSlots;
    for (const fs::DIR_ENTRY &entry : fs::KeyFileEntries(Context()))
        keyFileSlots.push_back(entry.bUnit);
    ASSERT_EQ(keyFileSlots.size(), 2u);
    const auto keyTable = Token().KeyTable();
    std::array<std::array<std::uint8_t, 16>, 24> keys;
    for (int i = 0; i < 24; ++i)
        keys[i] = Token().KeyBytes(i);

    ASSERT_EQ(Initialise("3333", "4444"), KOVR_OK);

    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        if (std::find(keyFileSlots.begin(), keyFileSlots.end(), i) != keyFileSlots.end()) {
            EXPECT_EQ(Token().KeyTable()[i], 0) << "a key file's slot is deleted";
        } else {
            EXPECT_EQ(Token().KeyTable()[i], keyTable[i]);
            EXPECT_EQ(Token().KeyBytes(i), keys[i]);
        }
    }
    EXPECT_NE(Token().KeyTable()[3], 0) << "the directly installed key stays";
    // Every data byte is 0xFF but the two new system files' (the name file is
    // 0xFF itself, the label file holds the default label).
    const TOKEN_FS_VIEW view = ReadTokenFs(Token());
    std::vector<int> systemUnits;
    for (const fs::DIR_ENTRY &entry : view.vecEntries)
        if (fs::IsSystemFileId(entry.bFileId))
            for (const int iUnit : ChainOnToken(view, entry.bUnit))
                systemUnits.push_back(iUnit);
    ASSERT_EQ(systemUnits.size(), 9u + 3u);
    for (int iUnit = 0; iUnit < 96; ++iUnit)
        if (std::find(systemUnits.begin(), systemUnits.end(), iUnit) == systemUnits.end()) {
            EXPECT_EQ(Token().ReadMemory(std::uint8_t(2 + iUnit / 32), iUnit % 32 * 16, 16),
                      std::vector<std::uint8_t>(16, 0xFF))
                << "unit " << iUnit;
        }
    EXPECT_EQ(RootListing(m_pContext),
              (std::vector<std::pair<int, int>>{{0, FILE_TYPE_ROOT},
                                                {LABEL_FILE_ID, FILE_TYPE_DATA},
                                                {NAME_FILE_ID, FILE_TYPE_DATA}}));
    EXPECT_EQ(kovr_ChangeDir(m_pContext, 0, 0x30, nullptr), KOVR_E_NO_DIRECTORY);
    EXPECT_EQ(GetInt(PROP_FREE_OPEN), 288);
    EXPECT_EQ(GetInt(PROP_FREE_PROTECTED), 976);
    ASSERT_EQ(Get(PROP_LABEL, 32, &label), KOVR_OK);
    EXPECT_EQ(label, Bytes("Kovra ND", 32));
    EXPECT_TRUE(FileSystemConsistent(Token()));
    EXPECT_EQ(kovr_Verify(m_pContext, 1, "2222", 4), KOVR_E_REFUSED);
    EXPECT_EQ(kovr_Verify(m_pContext, 1, "4444", 4), KOVR_OK);

    ASSERT_EQ(Reopen(), KOVR_OK);
    EXPECT_EQ(RootListing(m_pContext).size(), 3u);
}

// The order of an initialisation: the codes, the key files' slots, then one
// rewrite of each data area and last the file system's area.
TEST_F(InitialiseTest, ErasureComesBeforeTheNewFileSystem)
{
    ASSERT_EQ(CreateKey(7), KOVR_OK);
    const std::uint8_t bSlot = fs::KeyFileEntries(Context()).at(0).bUnit;
    m_Platform.ClearTrace();
    ASSERT_EQ(Initialise(), KOVR_OK);
    std::vector<COMMAND_TRIPLE> memoryAndKeys;
    for (const COMMAND_TRIPLE &c : m_Platform.Commands())
        if (c.bCommand == 0x8D || c.bCommand == 0x0C || c.bCommand == 0x0A || c.bCommand == 7)
            memoryAndKeys.push_back(c);
    // Areas 3 and 4 of a factory token hold 0xFF already: their rewrites
    // stop after their reads and are never completed.
    EXPECT_EQ(memoryAndKeys, (std::vector<COMMAND_TRIPLE>{{0x8D, 0x4B, 0xD7},
                                                          {0x0C, 0, 0},
                                                          {0x0A, 0, bSlot},
                                                          {7, 2, 0},
                                                          {7, 0, 1},
                                                          {7, 3, 0},
                                                          {7, 4, 0},
                                                          {7, 1, 0},
                                                          {7, 0, 1}}));
    EXPECT_EQ(Token().KeyTable()[bSlot], 0);
}

// A token whose file system did not load cannot be initialised: the first
// step, the change to the root, finds no root.
class BlankTokenTest : public AdminTest {
protected:
    emulator::TOKEN_OPTIONS FirstTokenOptions() const override
    {
        return {.eMemory = emulator::TokenMemory::Blank};
    }
    bool OpenInSetUp() const override { return false; }
};

TEST_F(BlankTokenTest, InitialisationStopsAtTheMissingRoot)
{
    m_bCheckOnTearDown = false;
    ASSERT_EQ(kovr_OpenDevice(m_pContext, 1, 0), KOVR_E_NO_ROOM);
    m_Platform.ClearTrace();
    EXPECT_EQ(Initialise(), KOVR_E_NO_DIRECTORY);
    EXPECT_EQ(m_Platform.CountCommand(0x8D), 0u);
    EXPECT_FALSE(Token().IsCodeSet(1));
}

} // namespace
} // namespace kovrand::test
