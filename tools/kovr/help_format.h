// SPDX-License-Identifier: BSD-2-Clause
// Help and argument errors in the tool's words: each option with the name
// of its value and what it does, no parser notation (types, ranges,
// exclusions), and parser errors as one short sentence that says where to
// read more.
#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

namespace kovrand::tool {

// Puts the tool's help on app and every command under it; call it once the
// commands are registered. In the shell (bShell) the usage line and the
// pointers to more help speak of the shell's "help COMMAND".
void UseToolHelp(CLI::App &app, bool bShell);

// A number argument: hexadecimal when written 0x.., decimal otherwise,
// within [iMin, iMax]; the option then holds the decimal text.
CLI::Validator NumberIn(std::int64_t iMin, std::int64_t iMax);

// A parse error as one sentence in the tool's words, with where to read
// more ("see kovr ls --help", or "see help ls" in the shell).
std::string ParseErrorText(const CLI::App &app, const CLI::ParseError &error, bool bShell);

// The words of a command line that the command named by them has: "key
// install" for "kovr key install 3"; empty for none.
std::string ParsedCommand(const CLI::App &app);

} // namespace kovrand::tool
