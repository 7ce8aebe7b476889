// Standard input, shared by everything that reads it: the shell's commands,
// PINs and keys, confirmations and data. Lines are read byte by byte, so
// that a line taken for a PIN leaves the rest of the input where it was for
// the next reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "secret.h"

namespace kovrand::tool {

bool StdinIsTerminal();
bool StderrIsTerminal();
bool StdoutIsTerminal();
// One line without its end (\n, and a \r before it). False at the end of
// the input when nothing was read.
bool ReadStdinLine(std::string &szLine);
// The same into a secret; throws CUsageError for a line longer than a
// secret can hold.
bool ReadStdinSecret(CSecret &secret);
// Everything up to the end of the input.
std::vector<std::uint8_t> ReadStdinAll();
// Lines read so far (for messages of the script runner).
int StdinLinesRead();

} // namespace kovrand::tool
