// SPDX-License-Identifier: BSD-2-Clause
// An image file as two programs and the host's file system meet it, through
// the library: the image is held while a program has the token open (the
// other gets 21 and then starts from what the first saved), a linked image
// is saved into its target, a path that is no regular file is refused at
// once, and a save the host refuses is undone with the file's name and the
// host's reason, leaving the image as it was.
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "emulator/token_image.h"
#include "emulator/virtual_hid_platform.h"
#include "kovrandapi.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "support/small_mount.h"
#endif

namespace kovrand::emulator {
namespace {

namespace fs = std::filesystem;

// One program's view: its own platform with the token of the image, and a
// context of the library on it.
class CProgram {
public:
    explicit CProgram(const std::string &strImage)
    {
        m_pToken = m_Platform.AddToken({.strImagePath = strImage});
        EXPECT_EQ(kovr_CreateContext(&m_pContext, 0, 0), KOVR_OK);
    }
    ~CProgram() { kovr_DeleteContext(m_pContext); }
    CProgram(const CProgram &) = delete;
    CProgram &operator=(const CProgram &) = delete;

    // The library binds an opened token to the platform in place at the open.
    KOVR_STATUS Open()
    {
        auto scope = m_Platform.Install();
        return kovr_OpenDevice(m_pContext, 1, 0);
    }
    KOVR_STATUS Close() { return kovr_CloseDevice(m_pContext); }
    KOVR_STATUS CreateFile(std::uint8_t bId)
    {
        FILE_INFO info{};
        info.bId = bId;
        info.wSize = 16;
        info.bType = FILE_TYPE_DATA;
        return kovr_CreateFile(m_pContext, 0, &info, sizeof info);
    }
    KOVR_STATUS FileInfo(std::uint8_t bId)
    {
        FILE_INFO info{};
        return kovr_GetFileInfo(m_pContext, 0, bId, 0, &info, 0);
    }
    KOVR_STATUS Verify(int iLevel, const std::string &strPin)
    {
        return kovr_Verify(m_pContext, iLevel - 1, strPin.data(), int32_t(strPin.size()));
    }
    KOVR_STATUS ChangeLevel2Pin(const std::string &strPin)
    {
        return kovr_ChangeCode(m_pContext, 2, strPin.data(), int32_t(strPin.size()));
    }
    KOVR_STATUS Reset() { return kovr_ResetSecurityState(m_pContext, 0); }
    const TokenPtr &Token() const { return m_pToken; }

private:
    CVirtualHidPlatform m_Platform;
    TokenPtr m_pToken;
    KOVR_CONTEXT m_pContext = nullptr;
};

class ImageHold : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Dir = fs::temp_directory_path() / (std::string("kovrand-hold-") + pInfo->name() + "-" +
                                             std::to_string(std::random_device{}()));
        fs::create_directories(m_Dir);
        m_strImage = (m_Dir / "token.tok").string();
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_Dir, error);
    }
    static std::string Bytes(const std::string &strPath)
    {
        std::ifstream in(strPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path m_Dir;
    std::string m_strImage;
};

TEST_F(ImageHold, TheSecondProgramIsToldInUseAndStartsFromWhatTheFirstSaved)
{
    CProgram first(m_strImage), second(m_strImage);
    ASSERT_EQ(first.Open(), KOVR_OK);
    EXPECT_EQ(second.Open(), KOVR_E_IN_USE);
    ASSERT_EQ(first.CreateFile(5), KOVR_OK); // saved while held: still held
    EXPECT_EQ(second.Open(), KOVR_E_IN_USE);
    ASSERT_EQ(first.Close(), KOVR_OK);

    ASSERT_EQ(second.Open(), KOVR_OK);
    EXPECT_EQ(second.FileInfo(5), KOVR_OK);
    EXPECT_EQ(first.Open(), KOVR_E_IN_USE);
    ASSERT_EQ(second.CreateFile(6), KOVR_OK);
    ASSERT_EQ(second.Close(), KOVR_OK);

    // The first program's token was left behind by the second's change; it
    // goes on from the image, not from what it had.
    ASSERT_EQ(first.Open(), KOVR_OK);
    EXPECT_EQ(first.FileInfo(6), KOVR_OK);
    const std::string strImage = Bytes(m_strImage);
    EXPECT_EQ(
        DecodeTokenImage(reinterpret_cast<const std::uint8_t *>(strImage.data()), strImage.size()),
        first.Token()->State());
}

// The security state is the token's, which each program holds in turn: a
// program that verified and let the token go keeps its state only while
// nobody else wrote the image; another program's reset or new PIN brings
// it back to 0.
TEST_F(ImageHold, AnotherProgramsResetOrNewPinIsSeenAtTheNextHold)
{
    CProgram first(m_strImage), second(m_strImage);
    first.Token()->SetPin(2, "two");
    const struct {
        const char *szName;
        std::function<void(CProgram &)> Between; // the second program's turn, if it has one
        int iStateAfter;
    } cases[] = {
        {"nobody between", nullptr, 2},
        {"an open that changes nothing", [](CProgram &) {}, 2},
        {"reset", [](CProgram &other) { EXPECT_EQ(other.Reset(), KOVR_OK); }, 0},
        {"change-pin",
         [](CProgram &other) {
             EXPECT_EQ(other.Verify(2, "two"), KOVR_OK);
             EXPECT_EQ(other.ChangeLevel2Pin("two"), KOVR_OK);
         },
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.szName);
        ASSERT_EQ(first.Open(), KOVR_OK);
        ASSERT_EQ(first.Verify(2, "two"), KOVR_OK);
        ASSERT_EQ(first.Close(), KOVR_OK);
        if (c.Between) {
            ASSERT_EQ(second.Open(), KOVR_OK);
            c.Between(second);
            ASSERT_EQ(second.Close(), KOVR_OK);
        }
        ASSERT_EQ(first.Open(), KOVR_OK);
        EXPECT_EQ(first.Token()->SecurityState(), c.iStateAfter);
        EXPECT_EQ(first.ChangeLevel2Pin("two"), c.iStateAfter == 2 ? KOVR_OK : KOVR_E_REFUSED);
        ASSERT_EQ(first.Close(), KOVR_OK);
    }
}

#ifndef _WIN32

TEST_F(ImageHold, ALinkedImageIsSavedIntoItsTarget)
{
    const fs::path target = m_Dir / "real.tok";
    const fs::path link = m_Dir / "link.tok";
    fs::create_symlink("real.tok", link); // relative, and dangling until the image is made
    {
        CProgram program(link.string());
        ASSERT_EQ(program.Open(), KOVR_OK);
        ASSERT_EQ(program.CreateFile(5), KOVR_OK);
        ASSERT_EQ(program.Close(), KOVR_OK);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    CProgram again(link.string());
    ASSERT_EQ(again.Open(), KOVR_OK);
    EXPECT_EQ(again.FileInfo(5), KOVR_OK);
    // Every file in the folder is the link or its target: no stray copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_Dir), fs::directory_iterator()), 2);
}

TEST_F(ImageHold, APathThatIsNoRegularFileIsRefusedAtOnce)
{
    const fs::path folder = m_Dir / "folder.tok";
    const fs::path pipe = m_Dir / "pipe.tok";
    fs::create_directory(folder);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string strPath;
        const char *szMessage;
    } cases[] = {
        {folder.string(), "a folder, not a regular file"},
        {pipe.string(), "a named pipe, not a regular file"}, // nobody writes it: a read would hang
        {"/dev/null", "a device, not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.strPath);
        CVirtualHidPlatform platform;
        try {
            platform.AddToken({.strImagePath = c.strPath});
            ADD_FAILURE() << "accepted";
        } catch (const CTokenImageError &error) {
            EXPECT_NE(std::string(error.what()).find(c.strPath + ": "), std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find(c.szMessage), std::string::npos)
                << error.what();
        }
    }
    EXPECT_TRUE(fs::is_directory(folder) && fs::is_empty(folder));
    EXPECT_TRUE(fs::is_fifo(pipe));
}

using test::CSmallMount;

TEST_F(ImageHold, ASaveTheHostRefusesIsUndoneAndNamesTheFileAndTheReason)
{
    for (const auto &c : test::kHostRefusals) {
        SCOPED_TRACE(c.szName);
        const fs::path dir = m_Dir / c.szName;
        CSmallMount mount(dir);
        if (!test::CanRefuse(mount, c.eRefusal)) {
            std::printf("[ SKIPPED  ] %s: no right to mount a file system\n", c.szName);
            continue;
        }
        const std::string strImage = (dir / "token.tok").string();
        CProgram program(strImage);
        ASSERT_EQ(program.Open(), KOVR_OK);
        ASSERT_EQ(program.CreateFile(5), KOVR_OK);
        ASSERT_EQ(program.Close(), KOVR_OK);
        ASSERT_TRUE(test::MakeHostRefuse(mount, c.eRefusal, strImage));
        const std::string strBefore = Bytes(strImage);
        ASSERT_EQ(program.Open(), KOVR_OK);

        EXPECT_NE(program.CreateFile(6), KOVR_OK);
        const std::string strError = program.Token()->TakeStoreError();
        EXPECT_NE(strError.find(strImage + ": cannot save token image: "), std::string::npos)
            << strError;
        EXPECT_NE(strError.find(c.szReason), std::string::npos) << strError;
        EXPECT_EQ(Bytes(strImage), strBefore);
        EXPECT_EQ(program.FileInfo(5), KOVR_OK); // what was kept stays
        EXPECT_NE(program.FileInfo(6), KOVR_OK);
        program.Close();
        std::error_code error;
        fs::permissions(strImage, fs::perms::owner_read | fs::perms::owner_write, error);
    }
}

#endif

} // namespace
} // namespace kovrand::emulator
