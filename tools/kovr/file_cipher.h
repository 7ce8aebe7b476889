// SPDX-License-Identifier: BSD-2-Clause
// encrypt-file and decrypt-file: the cipher's file operations on host
// files, their failures told as sentences that name the file, and the
// padding taken off on request.
#pragma once

#include <CLI/CLI.hpp>

#include "commands.h"

namespace kovrand::tool {

void RegisterFileCipherCommands(CLI::App &app, COMMAND_SINK &sink);

} // namespace kovrand::tool
