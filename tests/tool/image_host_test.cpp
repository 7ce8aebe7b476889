// SPDX-License-Identifier: BSD-2-Clause
// kovr --virtual and the host's file system: an image that cannot be saved
// (mode 0444, a read-only folder, a full disk) or that is not a regular file
// is a host-file error (exit 4, the file and the reason), never a refusal
// of the token, and the image is left as it was; a linked image is saved
// into its target; a second kovr on an image that a program holds gets 21.
#include <sys/stat.h>

#include "../support/small_mount.h"
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(KovrToolTest, AnImageTheHostCannotSaveIsAHostFileError)
{
    for (const auto &c : kHostRefusals) {
        SCOPED_TRACE(c.szName);
        const std::string strFolder = std::string("mount-") + std::to_string(int(c.eRefusal));
        CSmallMount mount(PathOf(strFolder));
        if (!CanRefuse(mount, c.eRefusal)) {
            std::printf("[ SKIPPED  ] %s: no right to mount a file system\n", c.szName);
            continue;
        }
        const std::string strImage = strFolder + "/token.tok";
        const std::vector<std::string> args = {"--virtual", strImage, "create",
                                               "5",         "--size", "16"};
        ASSERT_EQ(RunKovr(Folder(), args).iExitCode, 0);
        ASSERT_TRUE(MakeHostRefuse(mount, c.eRefusal, PathOf(strImage)));
        const std::string strBefore = ReadFile(strImage);

        for (const std::vector<std::string> &command :
             {std::vector<std::string>{"create", "6", "--size", "16"}, {"rm", "5"}}) {
            std::vector<std::string> full = {"--virtual", strImage};
            full.insert(full.end(), command.begin(), command.end());
            const KOVR_RUN run = RunKovr(Folder(), full);
            EXPECT_EQ(run.iExitCode, 4) << Describe(full) << "\n" << run.strErr;
            EXPECT_THAT(run.strErr, HasSubstr(strImage + ": cannot save token image: "));
            EXPECT_THAT(run.strErr, HasSubstr(c.szReason));
            EXPECT_THAT(run.strErr, Not(HasSubstr("refused by the token")));
            EXPECT_THAT(run.strErr, Not(HasSubstr("no room")));
        }
        EXPECT_EQ(ReadFile(strImage), strBefore);
        EXPECT_EQ(RunKovr(Folder(), {"--virtual", strImage, "stat", "5"}).iExitCode, 0);
        ::chmod(PathOf(strImage).c_str(), 0600);
    }
}

// A new image that the host will not let be made: the reason is the host's
// own, not a missing file's.
TEST_F(KovrToolTest, ANewImageTheHostCannotMakeNamesTheRealCause)
{
    for (const auto &c : kHostRefusals) {
        if (c.eRefusal == HostRefusal::ReadOnlyFile)
            continue;
        SCOPED_TRACE(c.szName);
        const std::string strFolder = std::string("mount-") + std::to_string(int(c.eRefusal));
        CSmallMount mount(PathOf(strFolder));
        if (!CanRefuse(mount, c.eRefusal)) {
            std::printf("[ SKIPPED  ] %s: no right to mount a file system\n", c.szName);
            continue;
        }
        const std::string strImage = strFolder + "/new.tok";
        ASSERT_TRUE(MakeHostRefuse(mount, c.eRefusal, PathOf(strImage)));
        const KOVR_RUN run = RunKovr(Folder(), {"--virtual", strImage, "info"});
        EXPECT_EQ(run.iExitCode, 4) << run.strErr;
        EXPECT_THAT(run.strErr, HasSubstr(strImage + ": cannot create token image: " + c.szReason));
        EXPECT_THAT(run.strErr, Not(HasSubstr("No such file or directory")));
        EXPECT_FALSE(std::filesystem::exists(PathOf(strImage)));
    }
}

// Guessing where nothing is kept: every try, wrong or right, is a host-file
// error before any answer, so no run tells the right PIN from a wrong one.
TEST_F(KovrToolTest, APinTryThatCannotBeKeptGetsNoAnswer)
{
    for (const auto &c : kHostRefusals) {
        SCOPED_TRACE(c.szName);
        const std::string strFolder = std::string("mount-") + std::to_string(int(c.eRefusal));
        CSmallMount mount(PathOf(strFolder));
        if (!CanRefuse(mount, c.eRefusal)) {
            std::printf("[ SKIPPED  ] %s: no right to mount a file system\n", c.szName);
            continue;
        }
        const std::string strImage = strFolder + "/token.tok";
        auto verify = [&](const std::string &strPin) {
            return RunKovr(Folder(), {"--virtual", strImage, "verify", "--level", "1"},
                           strPin + "\n");
        };
        ASSERT_EQ(RunKovr(Folder(), {"--virtual", strImage, "init", "--force", "--retries1", "5"},
                          std::string(kPin1) + "\n" + kPin2 + "\n")
                      .iExitCode,
                  0);
        ASSERT_TRUE(MakeHostRefuse(mount, c.eRefusal, PathOf(strImage)));
        const std::string strBefore = ReadFile(strImage);
        for (int i = 0; i < 8; ++i) {
            const KOVR_RUN run = verify(i < 7 ? "9999" : kPin1);
            EXPECT_EQ(run.iExitCode, 4) << i << "\n" << run.strErr;
            EXPECT_THAT(run.strErr, HasSubstr(strImage + ": cannot save token image: "));
            EXPECT_THAT(run.strErr, HasSubstr(c.szReason));
        }
        EXPECT_EQ(ReadFile(strImage), strBefore);
        ::chmod(PathOf(strImage).c_str(), 0600);
    }
}

TEST_F(KovrToolTest, APathThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    std::filesystem::create_directory(PathOf("folder.tok"));
    ASSERT_EQ(::mkfifo(PathOf("pipe.tok").c_str(), 0600), 0);
    const struct {
        const char *szPath;
        const char *szKind;
    } cases[] = {
        {"folder.tok", "a folder, not a regular file"},
        {"pipe.tok", "a named pipe, not a regular file"},
        {"/dev/null", "a device, not a regular file"},
    };
    for (const auto &c : cases) {
        const KOVR_RUN run = RunKovr(Folder(), {"--virtual", c.szPath, "info"});
        EXPECT_EQ(run.iExitCode, 4) << c.szPath;
        EXPECT_THAT(run.strErr,
                    HasSubstr(std::string(c.szPath) + ": cannot read token image: " + c.szKind));
    }
    EXPECT_TRUE(std::filesystem::is_empty(PathOf("folder.tok")));
}

TEST_F(KovrToolTest, ALinkedImageIsSavedIntoItsTarget)
{
    std::filesystem::create_directory(PathOf("images"));
    std::filesystem::create_symlink("images/real.tok", PathOf("link.tok"));
    for (const char *szSize : {"16", "32"}) {
        const std::string strId = szSize == std::string("16") ? "5" : "6";
        const KOVR_RUN run =
            RunKovr(Folder(), {"--virtual", "link.tok", "create", strId, "--size", szSize});
        ASSERT_EQ(run.iExitCode, 0) << run.strErr;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("link.tok")));
    EXPECT_EQ(RunKovr(Folder(), {"--virtual", "images/real.tok", "stat", "6"}).iExitCode, 0);
}

} // namespace
} // namespace kovrand::test
