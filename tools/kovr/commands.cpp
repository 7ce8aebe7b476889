// SPDX-License-Identifier: BSD-2-Clause
#include "commands.h"

namespace kovrand::tool {

CLI::App *AddCommand(CLI::App &parent, COMMAND_SINK &sink, const std::string &szName,
                     const std::string &szHelp, ACTION fn)
{
    CLI::App *pCommand = parent.add_subcommand(szName, szHelp);
    std::string szFull = szName;
    for (const CLI::App *pParent = &parent; pParent->get_parent() != nullptr; pParent = pParent->get_parent())
        szFull = pParent->get_name() + " " + szFull;
    pCommand->callback([&sink, szFull, fn = std::move(fn)] {
        sink.action = fn;
        sink.szName = szFull;
    });
    return pCommand;
}

void AddLevelOption(CLI::App *pCommand, int &iLevel)
{
    pCommand->add_option("--level", iLevel, "present the PIN of this level first (asked for)")
        ->check(CLI::Range(1, 2));
}

void AddDirOption(CLI::App *pCommand, std::string &strDir)
{
    pCommand->add_option("--dir", strDir,
                         "the directory of the file: id, name:TEXT or guid:TEXT (default: the current one)");
}

void RegisterAllCommands(CLI::App &app, COMMAND_SINK &sink)
{
    RegisterDeviceCommands(app, sink);
    RegisterSecurityCommands(app, sink);
    RegisterFileCommands(app, sink);
    RegisterTransferCommands(app, sink);
    RegisterKeyCommands(app, sink);
    RegisterCipherCommands(app, sink);
    RegisterAdminCommands(app, sink);
    RegisterDemoCommand(app, sink);
}

} // namespace kovrand::tool
