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
// Where a command line was parsed, for its errors.
struct PARSE_CONTEXT {
    std::string strWhere;      // "kovr", "kovr: line 3"
    bool bShell = false;       // pointers to more help name the shell's "help"
    bool bQuoteUnknown = true; // a word that names no command is quoted
    bool bJson = false;        // the error is also a JSON object on standard output
};
// A parse error (or a call for help or the version) as the tool reports
// it; returns the exit code.
int ReportParseError(const CLI::App &app, const CLI::ParseError &error, const PARSE_CONTEXT &where);

// kovr shell: reads commands from standard input (a prompt on a terminal),
// one a line; a script stops at its first error unless bKeepGoing.
int RunShell(CSession &session, bool bKeepGoing, bool bJson);

} // namespace kovrand::tool
