// SPDX-License-Identifier: BSD-2-Clause
// kovr: provisions and inspects tokens through the library's C API.
#include "command_line.h"
#include "process_guard.h"
#include "terminal.h"

using namespace kovrand::tool;

int main(int argc, char **argv)
{
    GuardProcess();
    PrepareStandardStreams();
    return RunCommandLine(argc, argv);
}
