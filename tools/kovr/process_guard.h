// SPDX-License-Identifier: BSD-2-Clause
// What kovr does to itself because it holds PINs, keys and plaintext: no
// core dump or crash dump of its memory, and no temporary file of its own
// left behind when a signal ends it or a killed run left one.
#pragma once

#include <string>

namespace kovrand::tool {

// First thing in main: the process becomes non-dumpable (on Windows a
// crash ends it before any crash report is taken), its start is noted, and
// the ending signals get a handler that removes its temporary files.
void GuardProcess();

// Before an output file is written: the handlers are put in place again
// (a prompt may have changed them) and the leftovers of earlier, killed
// runs beside strTarget are removed.
void PrepareOutput(const std::string &strTarget);

} // namespace kovrand::tool
