// SPDX-License-Identifier: BSD-2-Clause
// Running one parsed command: its errors become a message on standard error
// and an exit code; and the shell, which runs command after command on one
// open token.
#pragma once

#include <string>

#include "commands.h"

namespace kovrand::tool {

// Runs the action; returns the exit code. strWhere prefixes error messages
// ("kovr", "kovr: line 3").
int RunAction(const COMMAND_SINK &sink, CSession &session, const COutput &out,
              const std::string &strWhere);
// A CLI11 parse error as the tool reports it; returns the exit code. A word
// that names no command is quoted only when bQuoteUnknown.
int ReportParseError(const CLI::App &app, const CLI::ParseError &error, const std::string &strWhere,
                     bool bQuoteUnknown = true);

// kovr shell: reads commands from standard input (a prompt on a terminal),
// one a line; a script stops at its first error unless bKeepGoing.
int RunShell(CSession &session, bool bKeepGoing, bool bJson);

} // namespace kovrand::tool
