// SPDX-License-Identifier: BSD-2-Clause
// Standard input, shared by everything that reads it: the shell's commands,
// PINs and keys when there is no terminal, confirmations and data. Lines are
// read byte by byte, so that a line taken for a PIN leaves the rest of the
// input where it was for the next reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "secret.h"

namespace kovrand::tool {

bool StdinIsTerminal();
bool StderrIsTerminal();
bool StdoutIsTerminal();

// One line of a descriptor without its end (\n, and a \r before it). False
// at the end of the input when nothing was read.
bool ReadLineFrom(int iFd, std::string &strLine);
// The same into a secret; throws CUsageError for a line longer than a
// secret can hold.
bool ReadSecretLineFrom(int iFd, CSecret &secret);

// A line of standard input (a line given back comes first).
bool ReadStdinLine(std::string &strLine);
bool ReadStdinSecret(CSecret &secret);
// Gives back the line last read, for the next reader (a script's command
// line that a PIN prompt must not take).
void UnreadStdinLine(std::string strLine);
// Everything up to the end of the input.
std::vector<std::uint8_t> ReadStdinAll();
// Lines of standard input read so far (for messages of the script runner).
int StdinLinesRead();

} // namespace kovrand::tool
