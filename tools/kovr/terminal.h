// SPDX-License-Identifier: BSD-2-Clause
// The controlling terminal of the process: PINs, keys and confirmations are
// asked for there whenever there is one, so that standard input stays free
// for data and scripts (as ssh and other secret-asking tools do). Each host
// has its own implementation: terminal_posix.cpp, terminal_windows.cpp.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "secret.h"

namespace kovrand::tool {

class ITerminal {
public:
    virtual ~ITerminal() = default;

    // Shows a question on the terminal; no line end is added.
    virtual void Ask(std::string_view svQuestion) = 0;
    // Turns echo off, then shows the question (so that nothing typed after
    // it can show) and reads one line into secret, without its line end.
    // Echo comes back on return and when a signal ends the process. False
    // when the input has ended (Ctrl-D) before anything was typed; throws
    // CUsageError for a line longer than a CSecret holds (the line is read
    // to its end first).
    virtual bool AskHidden(std::string_view svQuestion, CSecret &secret) = 0;
    // One typed line with echo (answers to questions), without its line end;
    // false at the end of the input.
    virtual bool ReadLine(std::string &strLine) = 0;
};

// The controlling terminal, or null when the process has none (started by
// a service, a pipeline without a terminal, a test harness).
std::unique_ptr<ITerminal> OpenControllingTerminal();

// Whether standard input (0), output (1) or error (2) is a terminal.
bool IsTerminalStream(int iStream);
// Whether descriptor iFd is open for reading (the one of --pin-fd).
bool IsInputDescriptor(int iFd);

// Called once at start: the standard streams carry bytes as they are
// (Windows would otherwise translate line ends and stop at Ctrl+Z), so data
// and messages are the same on every host.
void PrepareStandardStreams();
// The keys that end input typed on a terminal ("Ctrl-D").
const char *EndOfInputKeys();

} // namespace kovrand::tool
