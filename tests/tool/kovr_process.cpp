// SPDX-License-Identifier: BSD-2-Clause
#include "kovr_process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace kovrand::test {

namespace {

// The built kovr, or the one KOVR_TEST_PROGRAM names, started through the
// program KOVR_TEST_LAUNCHER names (absolute paths) when that is set: the
// Windows leg runs these tests on kovr.exe through wine.
std::vector<char *> Argv(const std::vector<std::string> &args, std::vector<std::string> &storage)
{
    // The strings live in storage and the returned pointers lead into them, so the caller has to
    // keep storage unchanged until the exec.
    storage.clear();
    // With a launcher set, it becomes argv[0], the program that execv starts, and kovr's path
    // becomes its first argument.
    if (const char *szLauncher = std::getenv("KOVR_TEST_LAUNCHER"))
        storage.push_back(szLauncher);
    const char *szProgram = std::getenv("KOVR_TEST_PROGRAM");
    storage.push_back(szProgram != nullptr ? szProgram : KOVR_BINARY);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // Pointers are taken only after the last string is in place; a later push_back could move the
    // strings and leave the pointers dangling.
    for (std::string &strArg : storage)
        argv.push_back(strArg.data());
    argv.push_back(nullptr);
    return argv;
}

int WaitFor(pid_t pid)
{
    // An exit code is returned as it is and an ending signal as 128 plus its number, as shells do:
    // a run killed by SIGKILL (9) gives 137.
    int iStatus = 0;
    while (::waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(iStatus))
        return WEXITSTATUS(iStatus);
    return 128 + WTERMSIG(iStatus);
}

// Each line is typed once the tool has asked for it: when what the
// terminal shows ends in ": ", "] " or "> ".
class CTypist {
public:
    explicit CTypist(const std::vector<std::string> &typed) : m_vecTyped(typed) {}
    // Types the next line when the terminal shows a question; false when
    // the terminal is gone.
    bool Answer(int fdMaster, const std::string &strShown)
    {
        const std::size_t iSize = strShown.size();
        const bool bAsking = iSize >= 2 && strShown[iSize - 1] == ' ' &&
                             (strShown[iSize - 2] == ':' || strShown[iSize - 2] == ']' ||
                              strShown[iSize - 2] == '>');
        // One question gets one answer: after typing at a length of 5, nothing more is typed until
        // the terminal shows more than 5 bytes. Having nothing to type is no failure, so the
        // result is still true.
        if (m_iNext >= m_vecTyped.size() || !bAsking || iSize <= m_iAsked)
            return true;
        m_iAsked = iSize;
        const std::string strLine = m_vecTyped[m_iNext++] + "\n";
        return ::write(fdMaster, strLine.data(), strLine.size()) >= 0;
    }

private:
    const std::vector<std::string> &m_vecTyped;
    std::size_t m_iNext = 0, m_iAsked = 0;
};

// Feeds strInput to fdIn and collects fdOut and fdErr until both end; with a
// terminal (fdMaster >= 0), what it shows and the typed lines as well.
// A tool that hangs is killed after 30 seconds.
void Pump(pid_t pid, int fdIn, const std::string &strInput, int fdOut, int fdErr, int fdMaster,
          const std::vector<std::string> &typed, KOVR_RUN &run)
{
    ::signal(SIGPIPE, SIG_IGN);
    CTypist typist(typed);
    std::size_t iWritten = 0;
    // With no input the pipe is closed at once, so a tool that reads standard input sees its end
    // instead of waiting.
    if (strInput.empty()) {
        ::close(fdIn);
        fdIn = -1;
    }
    // Sinks, descriptors and the first three poll entries share one index, so they must stay in
    // the same order.
    std::string *apSinks[3] = {&run.strOut, &run.strErr, &run.strTerminal};
    int afdRead[3] = {fdOut, fdErr, fdMaster};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Only the two output pipes keep the loop going; an open terminal alone does not.
    while (afdRead[0] >= 0 || afdRead[1] >= 0) {
        // poll skips a negative descriptor and reports no events for it, so a closed stream keeps
        // its place. The 100 ms limit lets the deadline below be checked even when the tool is
        // silent.
        pollfd fds[4] = {{afdRead[0], POLLIN, 0},
                         {afdRead[1], POLLIN, 0},
                         {afdRead[2], POLLIN, 0},
                         {fdIn, POLLOUT, 0}};
        if (::poll(fds, 4, 100) < 0 && errno != EINTR)
            break;
        char abChunk[4096];
        for (int i = 0; i < 3; ++i) {
            // A hang-up is read too: it may come without POLLIN, and it is the read returning 0 or
            // an error that closes the descriptor.
            if (afdRead[i] < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            const ssize_t n = ::read(afdRead[i], abChunk, sizeof abChunk);
            if (n > 0) {
                apSinks[i]->append(abChunk, std::size_t(n));
            } else {
                ::close(afdRead[i]);
                afdRead[i] = -1;
            }
        }
        if (afdRead[2] >= 0 && !typist.Answer(afdRead[2], run.strTerminal)) {
            ::close(afdRead[2]);
            afdRead[2] = -1;
        }
        // An error event is let through so that the write fails and the pipe is closed; with
        // SIGPIPE ignored, a tool that stopped reading does not end the test process.
        if (fdIn >= 0 && (fds[3].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::write(fdIn, strInput.data() + iWritten, strInput.size() - iWritten);
            if (n > 0)
                iWritten += std::size_t(n);
            // Closing after the last byte is what tells the tool that its input has ended.
            if (n < 0 || iWritten == strInput.size()) {
                ::close(fdIn);
                fdIn = -1;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    // What the terminal still holds once the tool has ended.
    while (afdRead[2] >= 0) {
        // A zero timeout takes only what is already waiting, so this cannot block on a terminal
        // that stays open.
        pollfd fd = {afdRead[2], POLLIN, 0};
        char abChunk[1024];
        const ssize_t n = ::poll(&fd, 1, 0) > 0 ? ::read(afdRead[2], abChunk, sizeof abChunk) : 0;
        if (n <= 0)
            break;
        run.strTerminal.append(abChunk, std::size_t(n));
    }
    // Leaving the loop early, by the deadline or a poll error, can leave descriptors open; those
    // already closed are -1.
    for (int fd : {fdIn, afdRead[0], afdRead[1], afdRead[2]})
        if (fd >= 0)
            ::close(fd);
}

// The child's end: standard streams on the pipes (standard output on
// strStdoutPath when given), then kovr.
[[noreturn]] void ExecKovr(const std::string &strFolder, char **argv, const int aiIn[2],
                           const int aiOut[2], const int aiErr[2], const std::string &strFd3File,
                           const std::string &strStdoutPath = {})
{
    ::dup2(aiIn[0], STDIN_FILENO);
    ::dup2(aiOut[1], STDOUT_FILENO);
    ::dup2(aiErr[1], STDERR_FILENO);
    // Both ends of each pipe go, not just the copied ones: if the child kept the writing end of
    // its own input, it would never see that input end.
    for (int fd : {aiIn[0], aiIn[1], aiOut[0], aiOut[1], aiErr[0], aiErr[1]})
        ::close(fd);
    // Comes before the two opens below, so relative paths given for them are taken from strFolder.
    if (::chdir(strFolder.c_str()) != 0)
        ::_exit(127);
    if (!strFd3File.empty()) {
        const int fd = ::open(strFd3File.c_str(), O_RDONLY);
        if (fd < 0 || ::dup2(fd, 3) != 3)
            ::_exit(127);
        // When open already returned 3, dup2 changes nothing and closing fd would take descriptor
        // 3 away from kovr.
        if (fd != 3)
            ::close(fd);
    }
    if (!strStdoutPath.empty()) {
        // There is no O_CREAT, so the path must exist. Standard output then leaves the pipe, and
        // the caller's strOut stays empty.
        const int fd = ::open(strStdoutPath.c_str(), O_WRONLY);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) != STDOUT_FILENO)
            ::_exit(127);
        ::close(fd);
    }
    ::execv(argv[0], argv);
    ::_exit(127);
}

} // namespace

KOVR_RUN RunKovr(const std::string &strFolder, const std::vector<std::string> &args,
                 const std::string &strInput, const std::string &strFd3File)
{
    // An empty path leaves standard output on the pipe.
    return RunKovrInto(strFolder, args, {}, strInput, strFd3File);
}

KOVR_RUN RunKovrInto(const std::string &strFolder, const std::vector<std::string> &args,
                     const std::string &strStdoutPath, const std::string &strInput,
                     const std::string &strFd3File)
{
    int aiIn[2], aiOut[2], aiErr[2];
    if (::pipe(aiIn) != 0 || ::pipe(aiOut) != 0 || ::pipe(aiErr) != 0)
        return {};
    std::vector<std::string> storage;
    // Built before the fork, so the child has the finished argument list in its copy of memory.
    std::vector<char *> argv = Argv(args, storage);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // No controlling terminal: the tool must take its PINs from the
        // pipe, as under a service or cron.
        ::setsid();
        ExecKovr(strFolder, argv.data(), aiIn, aiOut, aiErr, strFd3File, strStdoutPath);
    }
    ::close(aiIn[0]);
    ::close(aiOut[1]);
    ::close(aiErr[1]);
    KOVR_RUN run;
    Pump(pid, aiIn[1], strInput, aiOut[0], aiErr[0], -1, {}, run);
    // Waiting comes after pumping: a tool with more output than a pipe holds would block on its
    // write and never exit if nobody read.
    run.iExitCode = WaitFor(pid);
    return run;
}

KOVR_RUN RunKovrBesideTerminal(const std::string &strFolder, const std::vector<std::string> &args,
                               const std::vector<std::string> &typed, const std::string &strInput)
{
    int aiIn[2], aiOut[2], aiErr[2];
    if (::pipe(aiIn) != 0 || ::pipe(aiOut) != 0 || ::pipe(aiErr) != 0)
        return {};
    std::vector<std::string> storage;
    std::vector<char *> argv = Argv(args, storage);
    int fdMaster = -1;
    // forkpty gives the child a new session with the pseudo-terminal as its controlling terminal.
    // ExecKovr then moves the standard streams to the pipes, so questions asked on the terminal
    // and data on the pipes are collected apart.
    const pid_t pid = ::forkpty(&fdMaster, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // The terminal stays open beside the pipes (a terminal that no
        // process holds is hung up).
        if (::dup(STDIN_FILENO) < 0)
            ::_exit(127);
        ExecKovr(strFolder, argv.data(), aiIn, aiOut, aiErr, {});
    }
    ::close(aiIn[0]);
    ::close(aiOut[1]);
    ::close(aiErr[1]);
    KOVR_RUN run;
    if (pid < 0)
        return run;
    Pump(pid, aiIn[1], strInput, aiOut[0], aiErr[0], fdMaster, typed, run);
    run.iExitCode = WaitFor(pid);
    return run;
}

KOVR_RUN RunKovrOnTerminal(const std::string &strFolder, const std::vector<std::string> &args,
                           const std::vector<std::string> &typed)
{
    std::vector<std::string> storage;
    std::vector<char *> argv = Argv(args, storage);
    int fdMaster = -1;
    // All three standard streams are the terminal here, so strOut holds output, error messages and
    // the echo of typed lines together, and strErr stays empty.
    const pid_t pid = ::forkpty(&fdMaster, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(strFolder.c_str()) != 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    KOVR_RUN run;
    if (pid < 0)
        return run;
    CTypist typist(typed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        pollfd fd = {fdMaster, POLLIN, 0};
        const int iReady = ::poll(&fd, 1, 100);
        if (iReady > 0) {
            char abChunk[1024];
            // On Linux, reading the master fails once no process holds the other side, which is
            // how the end of the run shows.
            const ssize_t n = ::read(fdMaster, abChunk, sizeof abChunk);
            if (n <= 0)
                break;
            run.strOut.append(abChunk, std::size_t(n));
        }
        if (!typist.Answer(fdMaster, run.strOut))
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    run.iExitCode = WaitFor(pid);
    struct termios settings = {};
    // The terminal's settings outlast the tool while the master is open, so they are read after
    // the wait and before the close. They show whether echo is on after the tool's questions.
    run.bEchoAtEnd = ::tcgetattr(fdMaster, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    ::close(fdMaster);
    return run;
}

} // namespace kovrand::test
