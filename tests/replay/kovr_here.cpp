// SPDX-License-Identifier: BSD-2-Clause
#include "kovr_here.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "command_line.h"

namespace kovrand::test {

namespace {

// Runs kovr's command line inside the calling process and keeps what it prints. RunKovrHere puts
// memory files over descriptors 0, 1 and 2, calls tool::RunCommandLine, restores the saved
// descriptors and then reads the output files back. The PIN text travels in one more memory file,
// named by --pin-fd. The standard descriptors belong to the whole process, so nothing else may
// print while a run is going on.
int MemoryFile(const std::string &strData)
{
    const int fd = ::memfd_create("kovr-here", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, strData.data(), strData.size()) != ssize_t(strData.size()))
        throw std::runtime_error("cannot make a memory file");
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string ReadBack(int fd)
{
    const off_t iSize = ::lseek(fd, 0, SEEK_END);
    std::string strText(std::size_t(iSize > 0 ? iSize : 0), '\0');
    if (iSize > 0 && ::pread(fd, strText.data(), strText.size(), 0) != iSize)
        throw std::runtime_error("cannot read back a memory file");
    return strText;
}

// Done once per process. setsid fails for a process group leader, and then the terminal is given
// up through /dev/tty instead.
void LeaveTerminal()
{
    static const bool s_bDone = [] {
        if (::setsid() < 0) {
            const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                (void)::ioctl(fd, TIOCNOTTY);
                ::close(fd);
            }
        }
        return true;
    }();
    (void)s_bDone;
}

} // namespace

HERE_RUN RunKovrHere(const std::vector<std::string> &args, const std::string &strPins)
{
    LeaveTerminal();
    // Text still buffered would otherwise land in the memory file that takes the place of the
    // output.
    std::fflush(stdout);
    std::fflush(stderr);
    const int fdSavedIn = ::dup(0), fdSavedOut = ::dup(1), fdSavedErr = ::dup(2);
    const int fdIn = MemoryFile(""), fdOut = MemoryFile(""), fdErr = MemoryFile("");
    const int fdPins = MemoryFile(strPins);
    ::dup2(fdIn, 0);
    ::dup2(fdOut, 1);
    ::dup2(fdErr, 2);

    std::vector<std::string> words = {"kovr", "--pin-fd", std::to_string(fdPins)};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &strWord : words)
        argv.push_back(strWord.data());
    // argv ends with a null pointer that the count passed to RunCommandLine leaves out.
    argv.push_back(nullptr);
    HERE_RUN run;
    run.iExit = tool::RunCommandLine(int(words.size()), argv.data());

    std::cout.flush();
    std::cout.clear();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(fdSavedIn, 0);
    ::dup2(fdSavedOut, 1);
    ::dup2(fdSavedErr, 2);
    run.strOut = ReadBack(fdOut);
    run.strErr = ReadBack(fdErr);
    for (const int fd : {fdSavedIn, fdSavedOut, fdSavedErr, fdIn, fdOut, fdErr, fdPins})
        ::close(fd);
    return run;
}

} // namespace kovrand::test
