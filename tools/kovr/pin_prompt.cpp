#include "pin_prompt.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

#include "errors.h"
#include "stdin_reader.h"

namespace kovrand::tool {

namespace {

// The terminal settings to put back, also when a signal ends the prompt.
struct termios g_savedTerminal;
volatile std::sig_atomic_t g_bEchoOff = 0;

extern "C" void RestoreTerminalOnSignal(int iSignal)
{
    if (g_bEchoOff)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    std::signal(iSignal, SIG_DFL);
    std::raise(iSignal);
}

class CEchoOff {
public:
    CEchoOff()
    {
        if (::tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = RestoreTerminalOnSignal;
        sigemptyset(&action.sa_mask);
        for (int iSignal : {SIGINT, SIGTERM, SIGQUIT, SIGHUP})
            ::sigaction(iSignal, &action, nullptr);
        struct termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0)
            g_bEchoOff = 1;
    }
    ~CEchoOff()
    {
        if (g_bEchoOff) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
            g_bEchoOff = 0;
        }
        for (int iSignal : {SIGINT, SIGTERM, SIGQUIT, SIGHUP})
            std::signal(iSignal, SIG_DFL);
    }
    CEchoOff(const CEchoOff &) = delete;
    CEchoOff &operator=(const CEchoOff &) = delete;
};

void Ask(const std::string &szQuestion)
{
    std::fputs(szQuestion.c_str(), stderr);
    std::fflush(stderr);
}

CSecret ReadOne(const std::string &szWhat, const std::string &szQuestion)
{
    CSecret secret;
    bool bRead;
    if (StdinIsTerminal()) {
        // Echo goes off before the question, so that nothing typed after
        // it can show.
        CEchoOff quiet;
        Ask(szQuestion);
        bRead = ReadStdinSecret(secret);
    } else {
        bRead = ReadStdinSecret(secret);
    }
    if (!bRead)
        throw CUsageError("no " + szWhat + " given: standard input has ended");
    if (secret.Empty())
        throw CUsageError("the " + szWhat + " must not be empty");
    return secret;
}

} // namespace

CSecret ReadSecret(const std::string &szWhat)
{
    std::string szQuestion = szWhat + ": ";
    szQuestion[0] = char(std::toupper(static_cast<unsigned char>(szQuestion[0])));
    return ReadOne(szWhat, szQuestion);
}

CSecret ReadNewSecret(const std::string &szWhat)
{
    CSecret first = ReadOne(szWhat, "New " + szWhat + ": ");
    if (!StdinIsTerminal())
        return first;
    CSecret second = ReadOne(szWhat, "Repeat the new " + szWhat + ": ");
    if (!(first == second))
        throw CUsageError("the two entries of the new " + szWhat + " differ; nothing was changed");
    return first;
}

bool Confirm(const std::string &szQuestion)
{
    if (StdinIsTerminal())
        Ask(szQuestion + " [y/N] ");
    std::string szAnswer;
    if (!ReadStdinLine(szAnswer))
        return false;
    return szAnswer == "y" || szAnswer == "Y" || szAnswer == "yes" || szAnswer == "YES" ||
           szAnswer == "Yes";
}

} // namespace kovrand::tool
