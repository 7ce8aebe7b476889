// SPDX-License-Identifier: BSD-2-Clause
// The command set, shared by the one-shot form (kovr COMMAND ...) and the
// shell. Each family registers its subcommands on a CLI11 app; a parsed
// subcommand leaves its action in the sink, and the caller runs it.
#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

#include "help_format.h"
#include "output.h"
#include "session.h"

namespace kovrand::tool {

using ACTION = std::function<void(CSession &, const COutput &)>;

struct COMMAND_SINK {
    ACTION fnAction;     // set by the parsed subcommand
    std::string strName; // its name, for error messages ("key install")
    bool bShell = false; // commands are being built for the shell
};

// A subcommand whose parsing makes fn the action to run.
CLI::App *AddCommand(CLI::App &parent, COMMAND_SINK &sink, const std::string &strName,
                     const std::string &strHelp, ACTION fn);
// --level N: the PIN of level N is asked for and presented first.
void AddLevelOption(CLI::App *pCommand, int &iLevel);
// --dir DIR: the directory of the files the command names (the current one
// by default); see CInDir.
void AddDirOption(CLI::App *pCommand, std::string &strDir);

void RegisterDeviceCommands(CLI::App &app, COMMAND_SINK &sink);   // list, info
void RegisterSecurityCommands(CLI::App &app, COMMAND_SINK &sink); // init, verify, change-pin, reset
void RegisterFileCommands(CLI::App &app,
                          COMMAND_SINK &sink); // ls, cd, mkdir, rmdir, create, rm, stat
void RegisterTransferCommands(CLI::App &app, COMMAND_SINK &sink); // read, write
void RegisterKeyCommands(CLI::App &app, COMMAND_SINK &sink);      // key, random, hmac, hmac-setup
void RegisterCipherCommands(CLI::App &app,
                            COMMAND_SINK &sink); // tea, encrypt-file, decrypt-file, md5, hmac-md5
void RegisterAdminCommands(CLI::App &app, COMMAND_SINK &sink);   // label, property
void RegisterDemoCommand(CLI::App &app, COMMAND_SINK &sink);     // demo
void RegisterDiagnoseCommand(CLI::App &app, COMMAND_SINK &sink); // diagnose

// The whole command set on app.
void RegisterAllCommands(CLI::App &app, COMMAND_SINK &sink);

} // namespace kovrand::tool
