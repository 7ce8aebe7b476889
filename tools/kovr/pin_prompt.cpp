// SPDX-License-Identifier: BSD-2-Clause
#include "pin_prompt.h"

#include <cctype>
#include <memory>

#include "errors.h"
#include "stdin_reader.h"
#include "terminal.h"

namespace kovrand::tool {

namespace {

// Stays -1 until UsePinDescriptor has checked a descriptor. ReadOne tests for 0 or above, so
// descriptor 0 counts as given.
int g_fdPins = -1;
// Empty unless UseScriptLines was called. ReadOne and Confirm test it before use; ReadScriptSecret
// needs no test, because ReadOne goes there only when it is set.
std::function<bool(std::string_view)> g_isScriptCommand;

// The controlling terminal, opened on first use and kept for the run.
ITerminal *Terminal()
{
    // A null result is kept as well, so a run without a terminal does not try to open one again.
    static const std::unique_ptr<ITerminal> s_pTerminal = OpenControllingTerminal();
    return s_pTerminal.get();
}

// The next script line as a secret. A command line is given back to the
// shell, and the secret is missing.
CSecret ReadScriptSecret(const std::string &strWhat)
{
    CSecret secret;
    if (!ReadStdinSecret(secret))
        throw CUsageError("the " + strWhat + " is missing: the script ends after line " +
                          std::to_string(StdinLinesRead()));
    if (g_isScriptCommand(secret.View())) {
        // The line goes back before the message is built. The message adds 1 to the count, which
        // is right only while a line given back no longer counts as read.
        UnreadStdinLine(std::string(secret.View()));
        throw CUsageError("the " + strWhat + " is missing: line " +
                          std::to_string(StdinLinesRead() + 1) +
                          " is a command, not a PIN or key line");
    }
    return secret;
}

CSecret ReadOne(const std::string &strWhat, const std::string &strQuestion)
{
    CSecret secret;
    bool bRead;
    std::string strSource;
    // The first source that exists is the only one asked: when it ends, the next is not tried.
    // strSource serves the message below; the script branch leaves it empty because
    // ReadScriptSecret throws its own.
    if (g_fdPins >= 0) {
        bRead = ReadSecretLineFrom(g_fdPins, secret);
        strSource = "input " + std::to_string(g_fdPins) + " (--pin-fd) has ended";
    } else if (ITerminal *pTerminal = Terminal()) {
        bRead = pTerminal->AskHidden(strQuestion, secret);
        strSource = "the terminal's input has ended";
    } else if (g_isScriptCommand) {
        secret = ReadScriptSecret(strWhat);
        bRead = true;
    } else {
        bRead = ReadStdinSecret(secret);
        strSource = "standard input has ended";
    }
    if (!bRead)
        throw CUsageError("no " + strWhat + " given: " + strSource);
    if (secret.Empty())
        throw CUsageError("the " + strWhat + " must not be empty");
    return secret;
}

} // namespace

void UsePinDescriptor(int iFd)
{
    // Checked before it is stored, so a refused descriptor leaves the earlier setting in force.
    if (!IsInputDescriptor(iFd))
        throw CUsageError("--pin-fd " + std::to_string(iFd) + ": no such input is open");
    g_fdPins = iFd;
}

void UseScriptLines(std::function<bool(std::string_view)> isCommand)
{
    g_isScriptCommand = std::move(isCommand);
}

CSecret ReadSecret(const std::string &strWhat)
{
    std::string strQuestion = strWhat + ": ";
    // "level-1 PIN" is asked as "Level-1 PIN: ". The appended ": " means that there is a first
    // character even for an empty strWhat, and the cast keeps toupper defined for bytes above 127.
    strQuestion[0] = char(std::toupper(static_cast<unsigned char>(strQuestion[0])));
    return ReadOne(strWhat, strQuestion);
}

CSecret ReadNewSecret(const std::string &strWhat, const std::function<void(const CSecret &)> &check)
{
    CSecret first = ReadOne(strWhat, "New " + strWhat + ": ");
    if (check)
        check(first);
    // Only a terminal is asked twice. A descriptor or a pipe holds one line per secret, so a
    // second read would swallow the line meant for whatever comes next.
    if (g_fdPins >= 0 || Terminal() == nullptr)
        return first;
    CSecret second = ReadOne(strWhat, "Repeat the new " + strWhat + ": ");
    if (!(first == second))
        throw CUsageError("the two entries of the new " + strWhat + " differ; nothing was changed");
    return first;
}

bool Confirm(const std::string &strQuestion)
{
    std::string strAnswer;
    // The descriptor of --pin-fd is not consulted: it carries secrets, and an answer comes from
    // the terminal or standard input. Ended input counts as no.
    if (ITerminal *pTerminal = Terminal()) {
        pTerminal->Ask(strQuestion + " [y/N] ");
        if (!pTerminal->ReadLine(strAnswer))
            return false;
    } else {
        if (!ReadStdinLine(strAnswer))
            return false;
        if (g_isScriptCommand && g_isScriptCommand(strAnswer)) {
            // A command is no answer: it stays for the shell.
            UnreadStdinLine(strAnswer);
            return false;
        }
    }
    // The match is exact, so "yEs" or "y " is a no.
    return strAnswer == "y" || strAnswer == "Y" || strAnswer == "yes" || strAnswer == "YES" ||
           strAnswer == "Yes";
}

} // namespace kovrand::tool
