// SPDX-License-Identifier: BSD-2-Clause
#include "support/kovr_run.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <sanitizer/common_interface_defs.h>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "command_line.h"
#include "support/sandbox.h"

namespace kovrand::fuzz {

namespace {

// The process's own standard streams, kept aside once: sanitizer reports
// go to the real standard error whatever a run has put in its place.
struct SAVED_STREAMS {
    // -1 means not opened.
    int fdIn = -1, fdOut = -1, fdErr = -1, fdNull = -1;
};

// The first call does the work and later calls return the same descriptors. It has to run before
// descriptors 0 to 2 are replaced, because it copies them as it finds them.
const SAVED_STREAMS &Streams()
{
    static const SAVED_STREAMS s_streams = [] {
        // No controlling terminal, so that kovr never asks on one.
        if (::setsid() < 0) {
            // setsid fails when the process already leads a process group; the terminal is then
            // given up through its own device instead.
            const int fdTerminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fdTerminal >= 0) {
                (void)::ioctl(fdTerminal, TIOCNOTTY);
                ::close(fdTerminal);
            }
        }
        SAVED_STREAMS streams;
        // Takes the lowest free descriptor from 10 up, clear of the standard ones that RunKovr
        // overwrites.
        streams.fdIn = ::fcntl(0, F_DUPFD_CLOEXEC, 10);
        streams.fdOut = ::fcntl(1, F_DUPFD_CLOEXEC, 10);
        streams.fdErr = ::fcntl(2, F_DUPFD_CLOEXEC, 10);
        streams.fdNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        __sanitizer_set_report_fd(
            reinterpret_cast<void *>(static_cast<std::intptr_t>(streams.fdErr)));
        return streams;
    }();
    return s_streams;
}

// Returns a descriptor positioned at the start of the bytes; the caller closes it.
int MemoryFile(const char *szName, const std::vector<std::uint8_t> &bytes)
{
    const int fd = ::memfd_create(szName, MFD_CLOEXEC);
    if (fd < 0)
        Fail("memfd_create failed");
    std::size_t iDone = 0;
    // write may accept only part of the data, so the loop goes on from where it stopped.
    while (iDone < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + iDone, bytes.size() - iDone);
        if (n <= 0)
            Fail("cannot fill a memory file");
        iDone += std::size_t(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

constexpr int kLastSignal = 64;

} // namespace

KOVR_RESULT RunKovr(const std::vector<std::string> &vecArgs,
                    const std::vector<std::uint8_t> &vecStdin)
{
    const SAVED_STREAMS &streams = Streams();
    // Text still buffered here would otherwise come out in the run's streams.
    std::fflush(stdout);
    std::fflush(stderr);
    const int fdIn = MemoryFile("stdin", vecStdin);
    const int fdErr = MemoryFile("stderr", {});
    ::dup2(fdIn, 0);
    ::dup2(streams.fdNull, 1);
    ::dup2(fdErr, 2);

    struct sigaction aPrevious[kLastSignal + 1] = {};
    // A null new action only queries the current one. The array is indexed by signal number, so
    // element 0 stays unused.
    for (int i = 1; i <= kLastSignal; ++i)
        (void)::sigaction(i, nullptr, &aPrevious[i]);
    sigset_t held, previousMask;
    sigemptyset(&held);
    for (const int iSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO})
        sigaddset(&held, iSignal);
    ::pthread_sigmask(SIG_BLOCK, &held, &previousMask);

    std::vector<std::string> vecWords = {"kovr"};
    vecWords.insert(vecWords.end(), vecArgs.begin(), vecArgs.end());
    // These point into vecWords, which must not change until the run is over.
    std::vector<char *> argv;
    for (std::string &strWord : vecWords)
        argv.push_back(strWord.data());
    argv.push_back(nullptr);
    KOVR_RESULT result;
    // The closing null is not counted: one argument gives three pointers and a count of 2.
    result.iExit = kovrand::tool::RunCommandLine(int(argv.size() - 1), argv.data());

    // Flushed while descriptor 1 is still /dev/null, so that leftovers of the run do not reach the
    // real output. clear() drops error bits that would silence cout in the next run.
    std::cout.flush();
    std::cout.clear();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(streams.fdIn, 0);
    ::dup2(streams.fdOut, 1);
    ::dup2(streams.fdErr, 2);
    // The actions of SIGKILL and SIGSTOP cannot be set. Handlers go back before the mask does, so
    // a signal held during the run meets the restored handler.
    for (int i = 1; i <= kLastSignal; ++i)
        if (i != SIGKILL && i != SIGSTOP)
            (void)::sigaction(i, &aPrevious[i], nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

    const off_t iSize = ::lseek(fdErr, 0, SEEK_END);
    result.strStderr.resize(std::size_t(iSize > 0 ? iSize : 0));
    // pread starts at offset 0 wherever the run's writes left the shared position.
    if (iSize > 0 && ::pread(fdErr, result.strStderr.data(), result.strStderr.size(), 0) != iSize)
        Fail("cannot read back standard error");
    ::close(fdIn);
    ::close(fdErr);
    return result;
}

// Matches anywhere in the word, so "--pin-fd=3" is refused as well as "pin-fd"; an empty word
// passes.
bool IsHarmlessWord(const std::string &strWord)
{
    return strWord.find('/') == std::string::npos && strWord.find('\\') == std::string::npos &&
           strWord.find("pin-fd") == std::string::npos &&
           strWord.find("latency") == std::string::npos;
}

} // namespace kovrand::fuzz
