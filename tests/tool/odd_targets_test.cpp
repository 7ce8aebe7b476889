// SPDX-License-Identifier: BSD-2-Clause
// Outputs and images at names that another user may have prepared: a link of
// another user in a shared sticky folder is refused (the kernel's own rule,
// which the tool's following of links would otherwise bypass), a named pipe
// is never written unless it is the user's own and read, a device or
// standard output named on purpose is streamed to, and a saved image keeps
// its owner, group and mode. The cases with another user need root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "tool_fixture.h"

namespace kovrand::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
const std::string kKey = "file key\n";

class KovrOddTargetTest : public KovrToolTest {
protected:
    void SetUp() override
    {
        KovrToolTest::SetUp();
        WriteFile("plain.txt", "the plaintext");
        ASSERT_EQ(Host({"encrypt-file", "plain.txt", "ct.bin"}, kKey).iExitCode, 0);
    }
    static bool Root() { return ::geteuid() == 0; }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(Folder()))
            names.insert(entry.path().filename().string());
        return names;
    }
    static unsigned ModeOf(const std::string &strPath)
    {
        struct stat info {};
        return ::lstat(strPath.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
    }
};

TEST_F(KovrOddTargetTest, AnotherUsersLinkInASharedFolderIsRefused)
{
    if (!Root())
        GTEST_SKIP() << "a link of another user needs root to make";
    fs::create_directory(PathOf("shared"));
    fs::create_directory(PathOf("private"));
    ::chmod(PathOf("shared").c_str(), 01777);
    ::chmod(PathOf("private").c_str(), 0700);
    WriteFile("private/secret", "root only");
    ::chmod(PathOf("private/secret").c_str(), 0600);
    const struct {
        const char *szName;
        std::vector<std::string> vecArgs;
        std::string strLink, strTarget;
    } cases[] = {
        {"an output",
         {"decrypt-file", "ct.bin", "shared/out.txt"},
         "shared/out.txt",
         "private/secret"},
        {"an image", {"--virtual", "shared/x.tok", "info"}, "shared/x.tok", "private/x.tok"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.szName);
        ASSERT_EQ(::symlink(PathOf(c.strTarget).c_str(), PathOf(c.strLink).c_str()), 0);
        ASSERT_EQ(::lchown(PathOf(c.strLink).c_str(), kNobody, kNoGroup), 0);
        const std::string strSecret = ReadFile("private/secret");
        const KOVR_RUN run = Host(c.vecArgs, kKey);
        EXPECT_EQ(run.iExitCode, 4) << run.strErr;
        EXPECT_THAT(run.strErr,
                    HasSubstr("a symbolic link of another user (uid 65534) in the shared folder"));
        EXPECT_EQ(ReadFile("private/secret"), strSecret);
        EXPECT_FALSE(fs::exists(PathOf("private/x.tok")));
        EXPECT_TRUE(fs::is_symlink(PathOf(c.strLink)));
        // The folder's owner's link is followed, as the kernel would.
        ASSERT_EQ(::lchown(PathOf(c.strLink).c_str(), 0, 0), 0);
        EXPECT_EQ(Host(c.vecArgs, kKey).iExitCode, 0);
        EXPECT_TRUE(fs::is_regular_file(PathOf(c.strTarget)));
    }
}

// A pipe at the output's name gets nothing unless it is the user's own and
// someone reads it, and no run waits for a reader.
TEST_F(KovrOddTargetTest, ANamedPipeIsRefusedBeforeTheFirstByte)
{
    ASSERT_EQ(::mkfifo(PathOf("own.fifo").c_str(), 0600), 0);
    KOVR_RUN run = Host({"decrypt-file", "ct.bin", "own.fifo"}, kKey);
    EXPECT_EQ(run.iExitCode, 4);
    EXPECT_THAT(run.strErr, HasSubstr("own.fifo"));
    EXPECT_THAT(run.strErr, HasSubstr("a named pipe that nobody reads"));
    if (!Root())
        GTEST_SKIP() << "a pipe of another user needs root to make";
    ASSERT_EQ(::mkfifo(PathOf("their.fifo").c_str(), 0666), 0);
    ASSERT_EQ(::chown(PathOf("their.fifo").c_str(), kNobody, kNoGroup), 0);
    // A reader that would take whatever came.
    const int iReader = ::open(PathOf("their.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(iReader, 0);
    run = Host({"decrypt-file", "ct.bin", "their.fifo"}, kKey);
    EXPECT_EQ(run.iExitCode, 4);
    EXPECT_THAT(run.strErr, HasSubstr("a named pipe of another user, not a regular file"));
    char abByte[1];
    EXPECT_LE(::read(iReader, abByte, 1), 0) << "a byte reached the pipe";
    ::close(iReader);
}

TEST_F(KovrOddTargetTest, ADeviceOrStandardOutputNamedOnPurposeIsStreamedTo)
{
    KOVR_RUN run = Host({"decrypt-file", "ct.bin", "/dev/null", "--strip-padding"}, kKey);
    EXPECT_EQ(run.iExitCode, 0) << run.strErr;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    run = Host({"decrypt-file", "ct.bin", "/dev/stdout", "--strip-padding"}, kKey);
    EXPECT_EQ(run.iExitCode, 0) << run.strErr;
    EXPECT_EQ(run.strOut, "the plaintext") << "the report goes to standard error";
    EXPECT_THAT(run.strErr, HasSubstr("Decrypted ct.bin into /dev/stdout (13 bytes"));
    EXPECT_EQ(Names(), (std::set<std::string>{"ct.bin", "plain.txt"})) << "no temporary left";
}

TEST_F(KovrOddTargetTest, ASavedImageKeepsItsOwnerGroupAndMode)
{
    InitToken();
    const struct {
        const char *szName;
        const char *szLabel;
        uid_t uid;
        gid_t gid;
        unsigned uMode;
    } cases[] = {
        {"the user's own, 0640", "own", ::geteuid(), ::getegid(), 0640},
        {"another user's, 0660", "theirs", kNobody, kNoGroup, 0660},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.szName);
        if (c.uid != ::geteuid() && !Root()) {
            std::printf("[ SKIPPED  ] %s: needs root\n", c.szName);
            continue;
        }
        ASSERT_EQ(::chown(PathOf("token.tok").c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(::chmod(PathOf("token.tok").c_str(), c.uMode), 0);
        const std::string strBefore = ReadFile("token.tok");
        ASSERT_EQ(Kovr({"label", c.szLabel}).iExitCode, 0);
        EXPECT_NE(ReadFile("token.tok"), strBefore);
        struct stat info {};
        ASSERT_EQ(::stat(PathOf("token.tok").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, c.uid);
        EXPECT_EQ(info.st_gid, c.gid);
        EXPECT_EQ(ModeOf(PathOf("token.tok")), c.uMode);
    }
}

} // namespace
} // namespace kovrand::test
