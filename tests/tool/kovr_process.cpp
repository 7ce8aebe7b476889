#include "kovr_process.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kovrand::test {

namespace {

std::vector<char *> Argv(const std::vector<std::string> &args, std::vector<std::string> &storage)
{
    storage.clear();
    storage.push_back(KOVR_BINARY);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &szArg : storage)
        argv.push_back(szArg.data());
    argv.push_back(nullptr);
    return argv;
}

int WaitFor(pid_t pid)
{
    int iStatus = 0;
    while (::waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(iStatus))
        return WEXITSTATUS(iStatus);
    return 128 + WTERMSIG(iStatus);
}

} // namespace

KOVR_RUN RunKovr(const std::string &szFolder, const std::vector<std::string> &args,
                 const std::string &szInput)
{
    int aiIn[2], aiOut[2], aiErr[2];
    if (::pipe(aiIn) != 0 || ::pipe(aiOut) != 0 || ::pipe(aiErr) != 0)
        return {};
    std::vector<std::string> storage;
    std::vector<char *> argv = Argv(args, storage);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // No controlling terminal: the tool must take its PINs from the
        // pipe, as under a service or cron.
        ::setsid();
        ::dup2(aiIn[0], STDIN_FILENO);
        ::dup2(aiOut[1], STDOUT_FILENO);
        ::dup2(aiErr[1], STDERR_FILENO);
        for (int fd : {aiIn[0], aiIn[1], aiOut[0], aiOut[1], aiErr[0], aiErr[1]})
            ::close(fd);
        if (::chdir(szFolder.c_str()) != 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(aiIn[0]);
    ::close(aiOut[1]);
    ::close(aiErr[1]);
    ::signal(SIGPIPE, SIG_IGN);

    KOVR_RUN run;
    std::size_t iWritten = 0;
    int fdIn = aiIn[1];
    if (szInput.empty()) {
        ::close(fdIn);
        fdIn = -1;
    }
    bool bOutOpen = true, bErrOpen = true;
    while (bOutOpen || bErrOpen) {
        pollfd fds[3] = {{aiOut[0], POLLIN, 0}, {aiErr[0], POLLIN, 0}, {fdIn, POLLOUT, 0}};
        if (::poll(fds, fdIn >= 0 ? 3 : 2, -1) < 0 && errno != EINTR)
            break;
        char abChunk[4096];
        for (int i = 0; i < 2; ++i) {
            bool &bOpen = i == 0 ? bOutOpen : bErrOpen;
            if (!bOpen || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, abChunk, sizeof abChunk);
            if (n > 0)
                (i == 0 ? run.szOut : run.szErr).append(abChunk, std::size_t(n));
            else
                bOpen = false;
        }
        if (fdIn >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::write(fdIn, szInput.data() + iWritten, szInput.size() - iWritten);
            if (n > 0)
                iWritten += std::size_t(n);
            if (n < 0 || iWritten == szInput.size()) {
                ::close(fdIn);
                fdIn = -1;
            }
        }
    }
    if (fdIn >= 0)
        ::close(fdIn);
    ::close(aiOut[0]);
    ::close(aiErr[0]);
    run.iExitCode = WaitFor(pid);
    return run;
}

KOVR_RUN RunKovrOnTerminal(const std::string &szFolder, const std::vector<std::string> &args,
                           const std::vector<std::string> &typed)
{
    std::vector<std::string> storage;
    std::vector<char *> argv = Argv(args, storage);
    int fdMaster = -1;
    const pid_t pid = ::forkpty(&fdMaster, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(szFolder.c_str()) != 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    KOVR_RUN run;
    if (pid < 0)
        return run;
    // Each line is typed once the tool has asked for it: when what the
    // terminal shows ends in ": ", "] " or "> ".
    std::size_t iNext = 0, iAsked = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        pollfd fd = {fdMaster, POLLIN, 0};
        const int iReady = ::poll(&fd, 1, 100);
        if (iReady > 0) {
            char abChunk[1024];
            const ssize_t n = ::read(fdMaster, abChunk, sizeof abChunk);
            if (n <= 0)
                break;
            run.szOut.append(abChunk, std::size_t(n));
        }
        const std::size_t iSize = run.szOut.size();
        const bool bAsking = iSize >= 2 && run.szOut[iSize - 1] == ' ' &&
                             (run.szOut[iSize - 2] == ':' || run.szOut[iSize - 2] == ']' ||
                              run.szOut[iSize - 2] == '>');
        if (iNext < typed.size() && bAsking && iSize > iAsked) {
            iAsked = run.szOut.size();
            const std::string szLine = typed[iNext++] + "\n";
            if (::write(fdMaster, szLine.data(), szLine.size()) < 0)
                break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(fdMaster);
    run.iExitCode = WaitFor(pid);
    return run;
}

} // namespace kovrand::test
