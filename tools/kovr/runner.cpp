// SPDX-License-Identifier: BSD-2-Clause
#include "runner.h"

#include <cstdio>
#include <iostream>
#include <set>

#include "directories.h"
#include "error_report.h"
#include "errors.h"
#include "help_format.h"
#include "line_editor.h"
#include "parse_args.h"
#include "pin_prompt.h"
#include "stdin_reader.h"

namespace kovrand::tool {

namespace {

// Strips blanks and tabs at both ends; a line of nothing else gives an empty string. For "  ls "
// iStart is 2 and iEnd is 3, so 2 characters are kept.
std::string Trim(const std::string &strText)
{
    const std::size_t iStart = strText.find_first_not_of(" \t");
    if (iStart == std::string::npos)
        return {};
    const std::size_t iEnd = strText.find_last_not_of(" \t");
    return strText.substr(iStart, iEnd - iStart + 1);
}

// "kovr /> " at the root, "kovr /0x90 docs> " in a named directory.
std::string Prompt(CSession &session)
{
    std::uint8_t bDirId = 0;
    // A directory that cannot be read must not end the shell, so the prompt shows a question mark
    // and the next command can report the trouble itself.
    if (kovr_GetCurrentDir(session.Token(), 0, &bDirId, 0, 0) != KOVR_OK)
        return "kovr ?> ";
    if (bDirId == 0)
        return "kovr /> ";
    std::string strPrompt = "kovr /" + IdText(bDirId);
    try {
        const DIR_NAMING naming = NamingOf(session.Token(), bDirId);
        if (!naming.strName.empty())
            strPrompt += " " + Printable(naming.strName);
    } catch (const CToolError &) {
        // The id alone still says where the shell is.
    }
    return strPrompt + "> ";
}

// Used both to parse a line and to collect ShellWords, so the two cannot disagree about which
// commands exist. The parser keeps a reference to bJson and writes it while parsing, so bJson must
// live as long as app is parsed.
void BuildShellApp(CLI::App &app, COMMAND_SINK &sink, bool &bJson)
{
    app.add_flag("--json", bJson,
                 "report in JSON, a failure too ({\"error\": ...} on standard output)");
    // Lets an option that a command does not know reach the shell's own options, so "ls --json"
    // works like "--json ls". Commands inherit this when they are added, so it has to come before
    // RegisterAllCommands.
    app.fallthrough();
    app.require_subcommand(1);
    RegisterAllCommands(app, sink);
    // The shell's own words; the loop acts on them before parsing.
    app.add_subcommand("help", "list the commands; help COMMAND shows what one takes");
    app.add_subcommand("quit", "leave the shell")->alias("exit");
    app.footer(std::string(
                   "A command that needs a PIN reads it from the next line when the input is not a "
                   "terminal; a PIN presented once stays in force. Ids and slots: ") +
               kIdRule + ".");
    UseToolHelp(app, true);
}

// The words that begin a shell line: its commands and options.
std::set<std::string, std::less<>> ShellWords()
{
    CLI::App app;
    COMMAND_SINK sink;
    // Set as in RunShell, so that the commands are registered under the same condition as for a
    // real line.
    sink.bShell = true;
    bool bJson = false;
    BuildShellApp(app, sink, bJson);
    // The alias "exit" and the options are listed by hand, since the loop below adds only the
    // commands' main names. The transparent std::less<> lets a string_view be looked up without
    // copying a line that may be a PIN.
    std::set<std::string, std::less<>> words = {"help", "quit", "exit", "--json", "--help", "-h"};
    // With a filter argument, even an empty one, the parser returns all its commands; without an
    // argument it would return only those parsed, here none.
    for (const CLI::App *pCommand : app.get_subcommands({}))
        words.insert(pCommand->get_name());
    return words;
}

// Returns a view into svLine, valid only as long as the caller's text. "  ls 0x90" gives "ls"; a
// line without a blank after the word gives the whole rest, and a blank line gives an empty view.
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
int ReportCommandFailure(CSession &session, bool bJson, FAILURE failure)
{
    // Taken even when a usage error keeps its own message, so that it cannot surface with a later
    // command.
    const std::string strImageError = session.TakeImageError();
    if (!strImageError.empty() && failure.iExit != kExitUsage) {
        failure.strMessage = strImageError;
        failure.iExit = kExitHost;
        // The token's status would contradict a failure that is now reported as the host's.
        failure.status.reset();
    } else if (const std::string strNote = TakeDecimalIdNote();
               !strNote.empty() && failure.iExit == kExitStatus) {
        failure.strMessage += " (" + strNote + ")";
    }
    ReportFailure(failure, bJson);
    return failure.iExit;
}

} // namespace

int RunAction(const COMMAND_SINK &sink, CSession &session, const COutput &out,
              const std::string &strWhere)
{
    session.TakeImageError(); // what an earlier command left
    TakeDecimalIdNote();
    // kExitStatus is the code for an exception that brings none of its own; the first two handlers
    // replace it.
    FAILURE failure{strWhere, sink.strName, "", kExitStatus, std::nullopt};
    try {
        sink.fnAction(session, out);
        // Inside the try, so that an error thrown while the output is written out is reported as a
        // failure of this command.
        FlushStdout();
        TakeDecimalIdNote();
        // The first matching handler wins, so the one that also keeps the token's status stands
        // before the more general ones.
        return kExitOk;
    } catch (const CStatusError &e) {
        failure.strMessage = e.what();
        failure.iExit = e.ExitCode();
        failure.status = e.Status();
    } catch (const CToolError &e) {
        failure.strMessage = e.what();
        failure.iExit = e.ExitCode();
    } catch (const std::exception &e) {
        failure.strMessage = e.what();
    }
    return ReportCommandFailure(session, out.Json(), failure);
}

int ReportParseError(const CLI::App &app, const CLI::ParseError &error, const PARSE_CONTEXT &where)
{
    FAILURE failure{where.strWhere, "", "", kExitUsage, std::nullopt};
    const std::string strSee = where.bShell ? " (see help)" : " (see kovr --help)";
    // The parser throws for help and version texts too. They are no errors: they are printed and
    // end in kExitOk.
    if (dynamic_cast<const CLI::CallForHelp *>(&error) != nullptr ||
        dynamic_cast<const CLI::CallForAllHelp *>(&error) != nullptr ||
        dynamic_cast<const CLI::CallForVersion *>(&error) != nullptr) {
        std::fflush(stderr);
        app.exit(error, std::cout, std::cerr);
        // Text that did not reach standard output is a host failure. It is reported without JSON,
        // which would have to go to the same broken stream.
        if (!std::cout.flush()) {
            failure.strMessage = "cannot write to standard output";
            failure.iExit = kExitHost;
            ReportFailure(failure, false);
            return kExitHost;
        }
        return kExitOk;
    }
    const bool bRequired = dynamic_cast<const CLI::RequiredError *>(&error) != nullptr;
    // A word that names no command is left over by the parser.
    const std::vector<std::string> remaining = app.remaining(false);
    // A command family named without its command ("kovr key").
    const CLI::App *pDeepest = &app;
    // Without an argument get_subcommands returns only what was parsed, so this walks down the
    // words recognised: for "key" it ends at that family, for an unknown word it stays at app.
    while (!pDeepest->get_subcommands().empty())
        pDeepest = pDeepest->get_subcommands().front();
    if (bRequired && !remaining.empty() && pDeepest == &app) {
        // A script line that names no command may be a PIN meant for the
        // command before it: it is not shown.
        failure.strMessage =
            where.bQuoteUnknown ? (remaining.front().rfind('-', 0) == 0 ? "unknown option '"
                                                                        : "unknown command '") +
                                      remaining.front() + "'" + strSee
                                : "not a command (the line is not shown: it may be a PIN)" + strSee;
    } else if (bRequired && pDeepest == &app) {
        // Nothing was left over either, as when the line holds only "--json".
        failure.strMessage = "a command is needed" + strSee;
    } else if (bRequired && pDeepest->get_require_subcommand_min() > 0) {
        // The minimum above 0 marks a family. A command that lacks a required option also raises
        // RequiredError, but goes to the branch below.
        std::string strNames;
        for (const CLI::App *pCommand : pDeepest->get_subcommands({}))
            strNames += (strNames.empty() ? "" : ", ") + pCommand->get_name();
        failure.strCommand = ParsedCommand(app);
        failure.strMessage = "give one of: " + strNames +
                             (where.bShell ? " (see help " : " (see kovr ") + failure.strCommand +
                             (where.bShell ? ")" : " --help)");
    } else {
        failure.strMessage = ParseErrorText(app, error, where.bShell);
    }
    ReportFailure(failure, where.bJson);
    return kExitUsage;
}

int RunShell(CSession &session, bool bKeepGoing, bool bJson)
{
    const bool bTerminal = StdinIsTerminal();
    int iResult = kExitOk;
    try {
        // Opens the token before any line is read, so a script without its token fails at once and
        // none of its commands run.
        session.Token();
    } catch (const CStatusError &e) {
        ReportFailure({"kovr", "shell", e.what(), e.ExitCode(), e.Status()}, bJson);
        return e.ExitCode();
    } catch (const CToolError &e) {
        ReportFailure({"kovr", "shell", e.what(), e.ExitCode(), std::nullopt}, bJson);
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
        // The prompt is made anew each round, so it follows a change of directory. End of input
        // leaves the loop as "quit" does.
        if (!(bTerminal ? ReadShellLine(Prompt(session), strLine) : ReadStdinLine(strLine)))
            break;
        const int iLine = StdinLinesRead();
        strLine = Trim(strLine);
        if (strLine.empty() || strLine[0] == '#')
            continue;
        if (strLine == "quit" || strLine == "exit")
            break;
        const std::string strWhere =
            bTerminal ? std::string("kovr") : "kovr: line " + std::to_string(iLine);
        if (strLine == "help") {
            strLine = "--help";
        } else if (strLine.rfind("help ", 0) == 0) {
            // "help ls" becomes "ls --help"; 5 is the length of "help ". The line is already
            // trimmed, so a word does follow.
            strLine = Trim(strLine.substr(5));
            const std::string strTopic(FirstWord(strLine));
            if (ShellWords().count(strTopic) == 0) {
                // Without this, the parser would show the whole list.
                ReportFailure({strWhere, "help", "no command '" + strTopic + "' (see help)",
                               kExitUsage, std::nullopt},
                              bJson);
                iResult = kExitUsage;
                if (!bTerminal && !bKeepGoing)
                    return iResult;
                continue;
            }
            strLine += " --help";
        }
        // A fresh parser and sink for each line, so that no option value or action of the previous
        // command carries over.
        CLI::App app("The commands of the kovr shell (one a line; # begins a comment).", "");
        COMMAND_SINK sink;
        sink.bShell = true;
        // A copy, so "--json" typed on one line ends with that line, while the shell's own setting
        // holds for all.
        bool bLineJson = bJson;
        BuildShellApp(app, sink, bLineJson);
        int iCode;
        try {
            app.parse(strLine, false);
            // Catches what the comparison above misses, such as "quit --json".
            if (ParsedCommand(app) == "quit")
                break;
            iCode =
                sink.fnAction ? RunAction(sink, session, COutput(bLineJson), strWhere) : kExitOk;
        } catch (const CLI::ParseError &e) {
            // A failed parse may stop before bLineJson is written, so the option itself is asked
            // whether it was seen.
            const bool bErrorJson = bJson || app.get_option("--json")->count() > 0;
            iCode = ReportParseError(app, e, {strWhere, true, bTerminal, bErrorJson});
        }
        if (iCode == kExitOk)
            continue;
        // Later successes do not clear it: a script that keeps going returns the code of its last
        // failed line.
        iResult = iCode;
        if (!bTerminal && !bKeepGoing)
            return iResult;
    }
    // On a terminal each failure was shown as it happened, so leaving the shell is a success; a
    // script's caller gets the code.
    return bTerminal ? kExitOk : iResult;
}

} // namespace kovrand::tool
