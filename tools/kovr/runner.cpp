// SPDX-License-Identifier: BSD-2-Clause
#include "runner.h"

#include <cstdio>
#include <iostream>
#include <set>

#include "errors.h"
#include "line_editor.h"
#include "parse_args.h"
#include "pin_prompt.h"
#include "stdin_reader.h"

namespace kovrand::tool {

namespace {

void PrintError(const std::string &strWhere, const std::string &strCommand, const std::string &strMessage)
{
    std::string strLine = strWhere + ": ";
    if (!strCommand.empty())
        strLine += strCommand + ": ";
    strLine += strMessage + "\n";
    std::fflush(stdout);
    std::fputs(strLine.c_str(), stderr);
}

std::string Trim(const std::string &strText)
{
    const std::size_t iStart = strText.find_first_not_of(" \t");
    if (iStart == std::string::npos)
        return {};
    const std::size_t iEnd = strText.find_last_not_of(" \t");
    return strText.substr(iStart, iEnd - iStart + 1);
}

std::string Prompt(CSession &session)
{
    std::uint8_t bDirId = 0;
    if (kovr_GetCurrentDir(session.Token(), 0, &bDirId, 0, 0) != KOVR_OK)
        return "kovr ?> ";
    return bDirId == 0 ? std::string("kovr /> ") : "kovr /" + IdText(bDirId) + "> ";
}

void BuildShellApp(CLI::App &app, COMMAND_SINK &sink, bool &bJson)
{
    app.add_flag("--json", bJson, "report in JSON");
    app.fallthrough();
    app.require_subcommand(1);
    app.footer("Shell commands: cd DIR, help [COMMAND], quit. A command that needs a PIN reads "
               "it from the next line when the input is not a terminal.");
    RegisterAllCommands(app, sink);
}

// The words that begin a shell line: its commands and options.
std::set<std::string, std::less<>> ShellWords()
{
    CLI::App app;
    COMMAND_SINK sink;
    sink.bShell = true;
    bool bJson = false;
    BuildShellApp(app, sink, bJson);
    std::set<std::string, std::less<>> words = {"help", "quit", "exit", "--json", "--help", "-h"};
    for (const CLI::App *pCommand : app.get_subcommands({}))
        words.insert(pCommand->get_name());
    return words;
}

std::string_view FirstWord(std::string_view svLine)
{
    const std::size_t iStart = svLine.find_first_not_of(" \t");
    if (iStart == std::string_view::npos)
        return {};
    svLine.remove_prefix(iStart);
    return svLine.substr(0, svLine.find_first_of(" \t"));
}

// A command that failed because a virtual token could not save its image
// (or hold it) failed on the host, not on the token: the file and the
// reason are what the user needs.
int ReportFailure(CSession &session, const std::string &strWhere, const std::string &strName,
                  const std::string &strWhat, int iExit)
{
    const std::string strImageError = session.TakeImageError();
    if (!strImageError.empty() && iExit != kExitUsage) {
        PrintError(strWhere, strName, strImageError);
        return kExitHost;
    }
    PrintError(strWhere, strName, strWhat);
    return iExit;
}

} // namespace

int RunAction(const COMMAND_SINK &sink, CSession &session, const COutput &out,
              const std::string &strWhere)
{
    session.TakeImageError(); // what an earlier command left
    try {
        sink.fnAction(session, out);
        FlushStdout();
        return kExitOk;
    } catch (const CToolError &e) {
        return ReportFailure(session, strWhere, sink.strName, e.what(), e.ExitCode());
    } catch (const std::exception &e) {
        return ReportFailure(session, strWhere, sink.strName, e.what(), kExitStatus);
    }
}

int ReportParseError(const CLI::App &app, const CLI::ParseError &error, const std::string &strWhere,
                     bool bQuoteUnknown)
{
    if (dynamic_cast<const CLI::CallForHelp *>(&error) != nullptr ||
        dynamic_cast<const CLI::CallForAllHelp *>(&error) != nullptr ||
        dynamic_cast<const CLI::CallForVersion *>(&error) != nullptr) {
        std::fflush(stderr);
        app.exit(error, std::cout, std::cerr);
        if (!std::cout.flush()) {
            PrintError(strWhere, "", "cannot write to standard output");
            return kExitHost;
        }
        return kExitOk;
    }
    // A word that names no command is left over by the parser.
    const std::vector<std::string> remaining = app.remaining(false);
    if (dynamic_cast<const CLI::RequiredError *>(&error) != nullptr && !remaining.empty() &&
        app.get_subcommands().empty()) {
        // A script line that names no command may be a PIN meant for the
        // command before it: it is not shown.
        PrintError(strWhere, "", bQuoteUnknown ? "unknown command '" + remaining.front() + "' (see --help)"
                                              : std::string("not a command (the line is not shown: it may "
                                                            "be a PIN; see --help)"));
        return kExitUsage;
    }
    if (dynamic_cast<const CLI::RequiredError *>(&error) != nullptr && app.get_subcommands().empty()) {
        PrintError(strWhere, "", "a command is needed (see --help)");
        return kExitUsage;
    }
    // A command family named without its command ("kovr key").
    const CLI::App *pDeepest = &app;
    while (!pDeepest->get_subcommands().empty())
        pDeepest = pDeepest->get_subcommands().front();
    if (dynamic_cast<const CLI::RequiredError *>(&error) != nullptr && pDeepest != &app &&
        pDeepest->get_require_subcommand_min() > 0) {
        std::string strNames;
        for (const CLI::App *pCommand : pDeepest->get_subcommands({}))
            strNames += (strNames.empty() ? "" : ", ") + pCommand->get_name();
        PrintError(strWhere, pDeepest->get_name(), "give one of: " + strNames + " (see --help)");
        return kExitUsage;
    }
    PrintError(strWhere, "", std::string(error.what()) + " (see --help)");
    return kExitUsage;
}

int RunShell(CSession &session, bool bKeepGoing, bool bJson)
{
    const bool bTerminal = StdinIsTerminal();
    int iResult = kExitOk;
    try {
        session.Token();
    } catch (const CToolError &e) {
        PrintError("kovr", "shell", e.what());
        return e.ExitCode();
    }
    if (!bTerminal) {
        // PIN lines of a script come from the script, and a command line
        // is never taken for one.
        UseScriptLines([words = ShellWords()](std::string_view svLine) {
            return words.count(FirstWord(svLine)) != 0;
        });
    }
    for (;;) {
        std::string strLine;
        if (!(bTerminal ? ReadShellLine(Prompt(session), strLine) : ReadStdinLine(strLine)))
            break;
        const int iLine = StdinLinesRead();
        strLine = Trim(strLine);
        if (strLine.empty() || strLine[0] == '#')
            continue;
        if (strLine == "quit" || strLine == "exit")
            break;
        if (strLine == "help")
            strLine = "--help";
        else if (strLine.rfind("help ", 0) == 0)
            strLine = strLine.substr(5) + " --help";

        const std::string strWhere = bTerminal ? std::string("kovr") : "kovr: line " + std::to_string(iLine);
        CLI::App app("Commands of the kovr shell (one a line; # starts a comment)", "");
        COMMAND_SINK sink;
        sink.bShell = true;
        bool bLineJson = bJson;
        BuildShellApp(app, sink, bLineJson);
        int iCode;
        try {
            app.parse(strLine, false);
            iCode = sink.fnAction ? RunAction(sink, session, COutput(bLineJson), strWhere) : kExitOk;
        } catch (const CLI::ParseError &e) {
            iCode = ReportParseError(app, e, strWhere, bTerminal);
        }
        if (iCode == kExitOk)
            continue;
        iResult = iCode;
        if (!bTerminal && !bKeepGoing)
            return iResult;
    }
    return bTerminal ? kExitOk : iResult;
}

} // namespace kovrand::tool
