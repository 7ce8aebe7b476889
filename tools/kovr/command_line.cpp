// SPDX-License-Identifier: BSD-2-Clause
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>

#include "commands.h"
#include "error_report.h"
#include "errors.h"
#include "help_format.h"
#include "parse_args.h"
#include "pin_prompt.h"
#include "runner.h"

namespace kovrand::tool {

namespace {

// The command line as a capture names it: without the options that name
// the capture itself, virtual tokens or a descriptor, which a replay
// supplies its own way.
std::string CaptureCommand(int argc, char **argv)
{
    // Every option listed must take a value, because the loop below drops the following word as
    // well. A plain flag in this list would make the next word of the command vanish.
    static const char *const kLeftOut[] = {"--capture", "--virtual", "--virtual-latency",
                                           "--pin-fd"};
    std::string strCommand;
    for (int i = 1; i < argc; ++i) {
        const std::string strWord = argv[i];
        bool bSkip = false;
        for (const char *szOption : kLeftOut) {
            // Both spellings are handled: "--capture a.cap" is two words and needs the extra step,
            // "--capture=a.cap" is one. So "--capture a.cap --json list" comes out as "--json
            // list".
            if (strWord == szOption) {
                ++i; // and its value
                bSkip = true;
            } else if (strWord.rfind(std::string(szOption) + "=", 0) == 0) {
                bSkip = true;
            }
        }
        if (bSkip)
            continue;
        // A word with a blank, a quote or a backslash is quoted.
        std::string strText = strWord;
        // An empty word becomes a pair of quotes, as it would otherwise disappear between two
        // blanks. The word my file is written as "my file", and a quote or backslash inside gets a
        // backslash in front.
        if (strWord.empty() || strWord.find_first_of(" \t\"\\") != std::string::npos) {
            strText = "\"";
            for (const char c : strWord)
                strText += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
            strText += "\"";
        }
        strCommand += (strCommand.empty() ? "" : " ") + strText;
    }
    return strCommand;
}

} // namespace

int RunCommandLine(int argc, char **argv)
{
    CLI::App app(
        "kovr - provision and inspect kovrand tokens.\n"
        "PINs and keys are asked for on the terminal (without echo) whenever there is one, "
        "else read from standard input or --pin-fd N, one line each; never from the "
        "command line.",
        "kovr");
    // The tool's version is the project's release; the library reports the
    // version of its C interface, which counts changes of the 31 functions.
    const std::uint32_t dwLibrary = kovr_GetLibVersion();
    const std::string strInterface =
        std::to_string(dwLibrary >> 24) + "." + std::to_string(dwLibrary >> 16 & 0xFF) + "." +
        std::to_string(dwLibrary >> 8 & 0xFF) + "." + std::to_string(dwLibrary & 0xFF);
    app.set_version_flag("--version",
                         "kovr " KOVRAND_VERSION " (C interface version " + strInterface + ")",
                         "print the version of kovr and of the library's C interface, and exit");
    DEVICE_OPTIONS device;
    bool bJson = false;
    // The target is a vector, which would by default take all the words that follow. With
    // allow_extra_args(false) each --virtual takes one value, so in "--virtual a.img list" the
    // word list is still the command.
    app.add_option(
           "--virtual", device.vecImages,
           "use a virtual token backed by this image file instead of the hardware (a missing "
           "file becomes a new factory token); may be repeated")
        ->allow_extra_args(false)
        ->type_name("FILE");
    app.add_option("--virtual-latency", device.iLatencyMs,
                   "make virtual tokens take this many milliseconds for every transfer, so that "
                   "timing and progress look as on hardware")
        ->transform(NumberIn(0, 10000));
    // The option is kept in a variable so that --serial below can exclude it.
    CLI::Option *pIndex =
        app.add_option("--index", device.iIndex,
                       "the token at this position (0 first; kovr list shows them)")
            ->transform(NumberIn(0, 1000));
    app.add_option("--serial", device.strSerial,
                   "the token with this serial number (16 hex digits; not with --index)")
        ->type_name("HEX")
        ->excludes(pIndex);
    app.add_option("--capture", device.strCapture,
                   "record every frame of the run, both ways, in this file (PINs, codes and keys "
                   "blanked; docs/captures.md), to send with a report about a token")
        ->type_name("FILE");
    app.add_flag("--json", bJson,
                 "report in JSON, a failure too ({\"error\": ...} on standard output)");
    // The value -1 means that the option was not given; its range starts at 0, so the user cannot
    // enter it.
    int iPinFd = -1;
    app.add_option("--pin-fd", iPinFd,
                   "read PINs and keys from this open file descriptor, one line each, instead of "
                   "the terminal or standard input")
        ->transform(NumberIn(0, 1 << 20));
    // Lets global options follow the command, as in "kovr list --json". Subcommands inherit this
    // setting when they are created, so it has to come before RegisterAllCommands.
    app.fallthrough();
    app.require_subcommand(1);

    // After the parse this holds the name and the action of the chosen command. The action is
    // called further down, once the PIN descriptor and the session are set up.
    COMMAND_SINK sink;
    RegisterAllCommands(app, sink);
    bool bKeepGoing = false;
    // The lambda refers to bKeepGoing and bJson themselves, so it sees the values the parser
    // stores later. It is called before this function returns, while both still exist.
    CLI::App *pShell = AddCommand(app, sink, "shell",
                                  "an interactive shell on one token; with standard input not a "
                                  "terminal, a script runner (one command a line)",
                                  [&](CSession &session, const COutput &) {
                                      const int iCode = RunShell(session, bKeepGoing, bJson);
                                      // The exception has no message because it only carries the
                                      // exit code to the handler below.
                                      if (iCode != kExitOk)
                                          throw CToolError(iCode, "");
                                  });
    pShell->add_flag("--keep-going", bKeepGoing, "run a script to its end after a failed command");
    app.footer(
        std::string("Ids of files and directories, slots and other numbers: ") + kIdRule +
        ".\nVersions: kovr " KOVRAND_VERSION " is the release of the tool and the library "
        "(libkovrandapi.so." KOVRAND_VERSION "); the C interface version " +
        strInterface +
        " (which the library reports to programs) changes only with the 31 functions it exports.\n"
        "Exit codes: 0 done, 1 refused by the token or the library, 2 a usage mistake, 3 a wrong "
        "result, 4 a host file, image or standard output that cannot be used.");
    UseToolHelp(app, false);

    if (argc <= 1) {
        // No command: the list of them, as a usage mistake.
        std::fputs(app.help().c_str(), stderr);
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // The option's count is used in place of bJson, because a parse can fail before the parser
        // has stored the flag in its variable. Requests for help and for the version arrive here
        // as well, since CLI11 throws them as ParseError.
        return ReportParseError(app, e,
                                {"kovr", false, true, app.get_option("--json")->count() > 0});
    }
    // Set before the session exists, so every PIN prompt of the command already reads from the
    // descriptor, and an unusable one ends the run before any action starts.
    if (iPinFd >= 0) {
        try {
            UsePinDescriptor(iPinFd);
        } catch (const CToolError &e) {
            ReportFailure({"kovr", "", e.what(), e.ExitCode(), std::nullopt}, bJson);
            return e.ExitCode();
        }
    }
    // Has to be filled in before the next line, which moves device into the session; device must
    // not be read after that.
    device.strCaptureCommand = CaptureCommand(argc, argv);
    CSession session(std::move(device));
    int iExit = kExitOk;
    // The other commands go through RunAction, which turns the outcome into an exit code. The
    // shell's action is called directly, and its exception is reduced to the code without printing
    // anything more.
    if (sink.strName == "shell") {
        // The shell reports its own errors.
        try {
            sink.fnAction(session, COutput(bJson));
        } catch (const CToolError &e) {
            iExit = e.ExitCode();
        }
    } else {
        iExit = RunAction(sink, session, COutput(bJson), "kovr");
    }
    // A capture is written whatever the run came to: a failed run is what
    // a report is about.
    session.Close();
    // strError exists only within this if statement and is filled when the capture cannot be
    // written. That failure replaces only a success: a run that already failed keeps its own exit
    // code, so the first cause is not hidden.
    if (std::string strError; !session.WriteCapture(iExit, strError)) {
        ReportFailure({"kovr", "", strError, kExitHost, std::nullopt}, bJson);
        if (iExit == kExitOk)
            iExit = kExitHost;
    }
    return iExit;
}

} // namespace kovrand::tool
