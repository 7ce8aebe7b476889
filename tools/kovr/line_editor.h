// SPDX-License-Identifier: BSD-2-Clause
// The interactive shell's input line: edited with the cursor keys and
// recalled from the session's history where libedit was found when the tool
// was configured, a plain line of standard input otherwise.
#pragma once

#include <string>

namespace kovrand::tool {

// Shows the prompt on standard error and reads one line of the terminal.
// False at the end of the input.
bool ReadShellLine(const std::string &strPrompt, std::string &strLine);

// True when lines are edited and kept in a history.
bool ShellLineEditing();

} // namespace kovrand::tool
