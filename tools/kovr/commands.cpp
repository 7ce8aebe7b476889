// SPDX-License-Identifier: BSD-2-Clause
#include "commands.h"

namespace kovrand::tool {

// Builds the command tree on a CLI11 app. Parsing a subcommand runs nothing yet: its callback
// leaves the action and the full name in the shared sink, for the caller to run. The callbacks
// hold the sink by reference, so it must outlive the app.
CLI::App *AddCommand(CLI::App &parent, COMMAND_SINK &sink, const std::string &strName,
                     const std::string &strHelp, ACTION fn)
{
    CLI::App *pCommand = parent.add_subcommand(strName, strHelp);
    std::string strFull = strName;
    // The app without a parent adds no name, so install below key below the top app gives "key
    // install".
    for (const CLI::App *pParent = &parent; pParent->get_parent() != nullptr;
         pParent = pParent->get_parent())
        strFull = pParent->get_name() + " " + strFull;
    pCommand->callback([&sink, strFull, fn = std::move(fn)] {
        // Copied, not moved, so that the same command can be parsed again.
        sink.fnAction = fn;
        sink.strName = strFull;
    });
    return pCommand;
}

void AddLevelOption(CLI::App *pCommand, int &iLevel)
{
    pCommand->add_option("--level", iLevel, "present the PIN of level 1 or 2 first (asked for)")
        ->transform(NumberIn(1, 2));
}

void AddDirOption(CLI::App *pCommand, std::string &strDir)
{
    pCommand
        ->add_option(
            "--dir", strDir,
            "the directory of the file: id, name:TEXT or guid:TEXT (default: the current one)")
        ->type_name("DIR");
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
    RegisterDiagnoseCommand(app, sink);
}

} // namespace kovrand::tool
