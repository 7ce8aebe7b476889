// SPDX-License-Identifier: BSD-2-Clause
// The pending file on its own: private while it is written, its final
// permissions only once complete, removed on every failure, and the
// leftovers of killed writers told from the files of living ones.
#ifdef __linux__

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "io/pending_file.h"
#include "crypto/temp_folder.h"

namespace kovrand::test {
namespace {

namespace fs = std::filesystem;
using io::CPendingFile;
using Bytes = std::vector<std::uint8_t>;

unsigned ModeOf(const std::string &strPath)
{
    struct stat info;
    return ::lstat(strPath.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 01000000u;
}

class PendingFile : public TempFolderTest {
protected:
    std::string Prefix(const std::string &strLeaf) const
    {
        return "." + strLeaf + io::kPendingMarker;
    }
};

TEST_F(PendingFile, PrivateWhileWrittenThenTheTargetsModeOrTheUmasks)
{
    const mode_t previous = ::umask(027);
    WriteFile("kept", Pattern(3000, 1));
    ::chmod(PathOf("kept").c_str(), 0604);
    const struct {
        const char *szName;
        unsigned uFinal;
    } cases[] = {{"kept", 0604}, {"new", 0640}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.szName);
        const bool bExisted = Exists(c.szName);
        const Bytes before = bExisted ? ReadFile(c.szName) : Bytes{};
        CPendingFile file(PathOf(c.szName));
        ASSERT_TRUE(file.Open());
        const fs::path temporary = file.TemporaryName();
        EXPECT_EQ(temporary.filename(), c.szName);
        const std::string strFolder = temporary.parent_path().filename().string();
        EXPECT_EQ(strFolder.rfind(Prefix(c.szName) + std::to_string(::getpid()) + "-", 0), 0u)
            << strFolder;
        EXPECT_EQ(ModeOf(temporary.parent_path().string()), 0700u);
        EXPECT_EQ(ModeOf(temporary.string()), 0600u);
        const Bytes data = Pattern(5000, 4);
        file.Write(data.data(), data.size());
        EXPECT_EQ(Exists(c.szName) ? ReadFile(c.szName) : Bytes{}, before) << "untouched so far";
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(ReadFile(c.szName), data);
        EXPECT_EQ(ModeOf(PathOf(c.szName)), c.uFinal);
        EXPECT_FALSE(fs::exists(temporary.parent_path()));
    }
    ::umask(previous);
    EXPECT_EQ(Names(), (std::set<std::string>{"kept", "new"}));
}

// Opens the pending file and writes iSize bytes of a pattern into it.
bool OpenAndWrite(CPendingFile &file, std::size_t iSize)
{
    if (!file.Open())
        return false;
    const Bytes data = Pattern(iSize, 1);
    file.Write(data.data(), data.size());
    return true;
}

// Each failure the writer sees removes the temporary file and its folder,
// and the target keeps every byte.
TEST_F(PendingFile, EveryFailureRemovesTheTemporaryAndKeepsTheTarget)
{
    const Bytes old = Pattern(3000, 2);
    const struct {
        const char *szName;
        int (*Run)(const std::string &strTarget); // 0 when the failure was seen
    } cases[] = {
        {"never committed",
         [](const std::string &strTarget) {
             CPendingFile file(strTarget);
             return OpenAndWrite(file, 100) ? 0 : 1;
         }},
        {"file size limit",
         [](const std::string &strTarget) {
             // A full disk as the writer sees it: a write that fails part way.
             const rlimit limit = {4096, 4096};
             std::signal(SIGXFSZ, SIG_IGN);
             if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                 return 1;
             CPendingFile file(strTarget);
             if (!OpenAndWrite(file, 100000))
                 return 1;
             return !file.Commit() && file.ErrorNumber() == EFBIG ? 0 : 1;
         }},
        {"removed by a signal handler",
         [](const std::string &strTarget) {
             CPendingFile file(strTarget);
             if (!OpenAndWrite(file, 100))
                 return 1;
             io::RemovePendingFilesNow();
             return fs::exists(file.TemporaryName()) || file.Commit() ? 1 : 0;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.szName);
        WriteFile("out", old);
        // In a process of its own, since limits stay with a process.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            ::_exit(c.Run(PathOf("out")));
        int iStatus = 0;
        ASSERT_EQ(::waitpid(pid, &iStatus, 0), pid);
        EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;
        EXPECT_EQ(ReadFile("out"), old);
        EXPECT_EQ(Names(), std::set<std::string>{"out"});
    }
    const std::string strFull = "/dev/full";
    if (fs::is_character_file(strFull)) {
        CPendingFile device(strFull);
        ASSERT_TRUE(device.Open());
        const Bytes data = Pattern(100, 1);
        device.Write(data.data(), data.size());
        EXPECT_FALSE(device.Commit());
        EXPECT_EQ(device.ErrorNumber(), ENOSPC);
    }
}

// A leftover is removed only when it is this user's, older than the sweep's
// cut-off and held by nobody; the living writer's file and other targets'
// files stay.
TEST_F(PendingFile, LeftoversOfDeadWritersGoAndLivingOnesStay)
{
    WriteFile("out", Pattern(10, 1));
    auto make = [&](const std::string &strName, bool bWithFile) {
        fs::create_directory(m_Folder / strName);
        fs::permissions(m_Folder / strName, fs::perms::owner_all);
        if (bWithFile)
            WriteFile(strName + "/out", Pattern(4000, 2));
    };
    make(Prefix("out") + "1-0", true);  // killed while writing
    make(Prefix("out") + "2-0", false); // killed before its file was made
    make(Prefix("other") + "3-0", true);
    WriteFile(Prefix("out") + "4-0", Pattern(10, 3)); // a file, not such a folder
    CPendingFile living(PathOf("out"));
    ASSERT_TRUE(living.Open());
    const std::string strLiving = fs::path(living.TemporaryName()).parent_path().filename();

    const std::time_t tLater = std::time(nullptr) + 5;
    EXPECT_EQ(io::RemoveStalePendingFiles(PathOf("out"), tLater - 60), 0) << "all too new";
    EXPECT_EQ(io::RemoveStalePendingFiles(PathOf("out"), tLater), 2);
    EXPECT_EQ(Names(), (std::set<std::string>{"out", Prefix("other") + "3-0", Prefix("out") + "4-0",
                                              strLiving}));
    const Bytes data = Pattern(20, 5);
    living.Write(data.data(), data.size());
    ASSERT_TRUE(living.Commit());
    EXPECT_EQ(ReadFile("out"), data);
}

} // namespace
} // namespace kovrand::test

#endif
