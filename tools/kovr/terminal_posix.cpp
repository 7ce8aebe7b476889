// SPDX-License-Identifier: BSD-2-Clause
// The controlling terminal on POSIX hosts: /dev/tty, whatever standard input,
// output and error are.
#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "errors.h"
#include "stdin_reader.h"

namespace kovrand::tool {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

std::size_t SignalIndex(int iSignal)
{
    std::size_t i = 0;
    while (kEndingSignals[i] != iSignal)
        ++i;
    return i;
}

// The settings to put back, also when a signal ends a hidden entry, and the
// handlers that were in place before it (the tool's own clean-up among them).
struct termios g_savedSettings;
volatile std::sig_atomic_t g_fdEchoOff = -1;
struct sigaction g_aPrevious[std::size(kEndingSignals)];

extern "C" void RestoreEchoOnSignal(int iSignal)
{
    if (g_fdEchoOff >= 0)
        ::tcsetattr(g_fdEchoOff, TCSANOW, &g_savedSettings);
    // The signal goes on to what handled it before (it is delivered once
    // this handler returns).
    ::sigaction(iSignal, &g_aPrevious[SignalIndex(iSignal)], nullptr);
    std::raise(iSignal);
}

// Echo off for one entry; the line end is still shown, so the next output
// starts on a line of its own.
class CEchoOff {
public:
    explicit CEchoOff(int fdTerminal)
    {
        if (::tcgetattr(fdTerminal, &g_savedSettings) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = RestoreEchoOnSignal;
        sigemptyset(&action.sa_mask);
        for (int iSignal : kEndingSignals)
            ::sigaction(iSignal, &action, &g_aPrevious[SignalIndex(iSignal)]);
        m_bHandlers = true;
        struct termios quiet = g_savedSettings;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        if (::tcsetattr(fdTerminal, TCSAFLUSH, &quiet) == 0)
            g_fdEchoOff = fdTerminal;
    }
    ~CEchoOff()
    {
        if (g_fdEchoOff >= 0) {
            ::tcsetattr(g_fdEchoOff, TCSAFLUSH, &g_savedSettings);
            g_fdEchoOff = -1;
        }
        if (m_bHandlers)
            for (int iSignal : kEndingSignals)
                ::sigaction(iSignal, &g_aPrevious[SignalIndex(iSignal)], nullptr);
    }
    CEchoOff(const CEchoOff &) = delete;
    CEchoOff &operator=(const CEchoOff &) = delete;

private:
    bool m_bHandlers = false;
};

class CPosixTerminal : public ITerminal {
public:
    explicit CPosixTerminal(int fd) : m_iFd(fd) {}
    ~CPosixTerminal() override { ::close(m_iFd); }
    CPosixTerminal(const CPosixTerminal &) = delete;
    CPosixTerminal &operator=(const CPosixTerminal &) = delete;

    void Ask(std::string_view svQuestion) override
    {
        while (!svQuestion.empty()) {
            const ssize_t n = ::write(m_iFd, svQuestion.data(), svQuestion.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw CHostError("cannot write to the terminal");
            svQuestion.remove_prefix(std::size_t(n));
        }
    }
    bool AskHidden(std::string_view svQuestion, CSecret &secret) override
    {
        CEchoOff quiet(m_iFd);
        Ask(svQuestion);
        return ReadSecretLineFrom(m_iFd, secret);
    }
    bool ReadLine(std::string &strLine) override { return ReadLineFrom(m_iFd, strLine); }

private:
    int m_iFd;
};

} // namespace

std::unique_ptr<ITerminal> OpenControllingTerminal()
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (::isatty(fd) != 1) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<CPosixTerminal>(fd);
}

bool IsTerminalStream(int iStream) { return ::isatty(iStream) == 1; }

void PrepareStandardStreams() {}

bool IsInputDescriptor(int iFd)
{
    const int iFlags = ::fcntl(iFd, F_GETFL);
    return iFlags >= 0 && (iFlags & O_ACCMODE) != O_WRONLY;
}

const char *EndOfInputKeys() { return "Ctrl-D"; }

} // namespace kovrand::tool
