// SPDX-License-Identifier: BSD-2-Clause
// The whole of a kovr run after the process is guarded: the command line
// parsed against the command set, then its command run. Apart from main, so
// that the fuzzing harnesses can run command lines in their own process.
#pragma once

namespace kovrand::tool {

// Parses argv as kovr's command line and runs its command; returns the
// exit code.
int RunCommandLine(int argc, char **argv);

} // namespace kovrand::tool
