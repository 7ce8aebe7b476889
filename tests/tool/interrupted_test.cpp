// SPDX-License-Identifier: BSD-2-Clause
// kovr stopped part way: by each signal that ends it, by a file size limit
// (what a full disk looks like to a writer), by SIGKILL and a second run.
// No temporary file may stay, an existing output keeps every byte, and the
// process keeps no core dump of what it holds.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "tool_fixture.h"

namespace kovrand::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char *kPendingOut = ".out.bin.kovrand-incomplete-";

class InterruptedTool : public KovrToolTest {
protected:
    void WriteBytes(const std::string &strName, const Bytes &data) const
    {
        std::ofstream file(PathOf(strName), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
    }
    Bytes ReadBytes(const std::string &strName) const
    {
        std::ifstream file(PathOf(strName), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(Folder()))
            names.insert(entry.path().filename().string());
        return names;
    }
    bool HasPendingOf(pid_t pid) const
    {
        const std::string strPrefix = kPendingOut + std::to_string(pid) + "-";
        for (const std::string &strName : Names())
            if (strName.rfind(strPrefix, 0) == 0)
                return true;
        return false;
    }
    int PendingCount() const
    {
        int iCount = 0;
        for (const std::string &strName : Names())
            iCount += strName.rfind(kPendingOut, 0) == 0 ? 1 : 0;
        return iCount;
    }

    // kovr decrypt-file FIFO out.bin, started and held at the point where
    // its pending output exists and it waits for input: the FIFO's writing
    // end is returned open. Cores are allowed to the child, so that only
    // kovr itself can forbid them.
    pid_t StartBlocked(const std::string &strFifo, int *pFifo)
    {
        *pFifo = -1;
        if (!fs::exists(PathOf(strFifo)) && ::mkfifo(PathOf(strFifo).c_str(), 0600) != 0)
            return -1;
        const int iWatch = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(iWatch, Folder().c_str(), IN_CREATE);
        int aiKey[2];
        if (::pipe(aiKey) != 0)
            return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit anyCore = {RLIM_INFINITY, RLIM_INFINITY};
            (void)::setrlimit(RLIMIT_CORE, &anyCore);
            ::dup2(aiKey[0], STDIN_FILENO);
            const int iNull = ::open("/dev/null", O_WRONLY);
            ::dup2(iNull, STDOUT_FILENO);
            ::dup2(iNull, STDERR_FILENO);
            if (::chdir(Folder().c_str()) != 0)
                ::_exit(127);
            ::execl(KOVR_BINARY, KOVR_BINARY, "decrypt-file", strFifo.c_str(), "out.bin",
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(aiKey[0]);
        (void)!::write(aiKey[1], "file key\n", 9);
        ::close(aiKey[1]);
        *pFifo = ::open(PathOf(strFifo).c_str(), O_WRONLY | O_CLOEXEC); // kovr opened it
        // The header is not yet sent, so kovr waits with its output made.
        for (int i = 0; i < 100 && !HasPendingOf(pid); ++i) {
            pollfd poller = {iWatch, POLLIN, 0};
            if (::poll(&poller, 1, 100) > 0) {
                alignas(inotify_event) char abEvents[4096];
                (void)!::read(iWatch, abEvents, sizeof abEvents);
            }
        }
        ::close(iWatch);
        return pid;
    }
};

int Wait(pid_t pid)
{
    int iStatus = 0;
    while (::waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {
    }
    return iStatus;
}

TEST_F(InterruptedTool, EachEndingSignalRemovesTheTemporaryFile)
{
    const Bytes old = Bytes(3000, 0x5A);
    for (const int iSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                              SIGVTALRM, SIGPROF}) {
        SCOPED_TRACE(iSignal);
        WriteBytes("out.bin", old);
        int iFifo = -1;
        const pid_t pid = StartBlocked("in.fifo", &iFifo);
        ASSERT_GT(pid, 0);
        ASSERT_GE(iFifo, 0);
        EXPECT_EQ(PendingCount(), 1) << "the run is held with its output pending";
        ASSERT_EQ(::kill(pid, iSignal), 0);
        const int iStatus = Wait(pid);
        ::close(iFifo);
        EXPECT_TRUE(WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == iSignal) << iStatus;
        EXPECT_FALSE(WCOREDUMP(iStatus));
        EXPECT_EQ(Names(), (std::set<std::string>{"in.fifo", "out.bin"}));
        EXPECT_EQ(ReadBytes("out.bin"), old);
    }
}

TEST_F(InterruptedTool, AFileSizeLimitLeavesEveryOutputAsItWas)
{
    const Bytes old = Bytes(3000, 0x5A);
    Bytes encrypted(32 + 200000, 0); // a zero header, then 200 kB of ciphertext
    WriteBytes("enc.bin", encrypted);
    WriteBytes("plain.bin", Bytes(40000, 0x41));
    const struct {
        std::vector<std::string> args;
        std::string strMessage;
    } cases[] = {
        {{"decrypt-file", "enc.bin", "out.bin"}, "an existing out.bin was left as it was"},
        {{"tea", "encrypt", "--key", "--in", "plain.bin", "--out", "out.bin"},
         "cannot write out.bin: File too large (the file is as it was)"},
    };
    rlimit previous;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        WriteBytes("out.bin", old);
        // Inherited by kovr; this process writes nothing meanwhile.
        rlimit limit = previous;
        limit.rlim_cur = 65536;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        const KOVR_RUN run = Host(c.args, "file key\n");
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
        EXPECT_EQ(run.iExitCode, 4) << run.strErr;
        EXPECT_THAT(run.strErr, testing::HasSubstr(c.strMessage));
        EXPECT_EQ(ReadBytes("out.bin"), old);
        EXPECT_EQ(Names(), (std::set<std::string>{"enc.bin", "plain.bin", "out.bin"}));
    }
}

// A killed run cannot clean up; the next run beside the same output does,
// but leaves alone the pending file of a run that is still going.
TEST_F(InterruptedTool, AKilledRunsLeftoverGoesWithTheNextRun)
{
    WriteBytes("enc.bin", Bytes(32 + 64, 0));
    int iFifo = -1;
    const pid_t killed = StartBlocked("in.fifo", &iFifo);
    ASSERT_GT(killed, 0);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    Wait(killed);
    ::close(iFifo);
    EXPECT_EQ(PendingCount(), 1) << "SIGKILL leaves the temporary file";
    const std::vector<std::string> decrypt = {"decrypt-file", "enc.bin", "out.bin"};
    KOVR_RUN run = Host(decrypt, "file key\n");
    EXPECT_EQ(run.iExitCode, 0) << run.strErr;
    EXPECT_EQ(Names(), (std::set<std::string>{"in.fifo", "enc.bin", "out.bin"}));

    const pid_t living = StartBlocked("in.fifo", &iFifo);
    ASSERT_GT(living, 0);
    run = Host(decrypt, "file key\n");
    EXPECT_EQ(run.iExitCode, 0) << run.strErr;
    EXPECT_EQ(fs::file_size(PathOf("out.bin")), 64u);
    EXPECT_TRUE(HasPendingOf(living)) << "a living run's file stays";
    ::kill(living, SIGTERM);
    Wait(living);
    ::close(iFifo);
    EXPECT_EQ(PendingCount(), 0);
}

TEST_F(InterruptedTool, NoCoreDumpOfWhatItHolds)
{
    int iFifo = -1;
    const pid_t pid = StartBlocked("in.fifo", &iFifo);
    ASSERT_GT(pid, 0);
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string strLine, strCore;
    while (std::getline(limits, strLine))
        if (strLine.rfind("Max core file size", 0) == 0)
            strCore = strLine;
    EXPECT_THAT(strCore, testing::MatchesRegex("Max core file size +0 +0 +bytes *"));
    ASSERT_EQ(::kill(pid, SIGABRT), 0);
    const int iStatus = Wait(pid);
    ::close(iFifo);
    EXPECT_TRUE(WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == SIGABRT) << iStatus;
    EXPECT_FALSE(WCOREDUMP(iStatus));
    for (const std::string &strName : Names())
        EXPECT_EQ(strName.find("core"), std::string::npos) << strName;
}

} // namespace
} // namespace kovrand::test
