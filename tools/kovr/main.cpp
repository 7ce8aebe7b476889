// SPDX-License-Identifier: BSD-2-Clause
// kovr: provisions and inspects tokens through the library's C API.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "commands.h"
#include "errors.h"
#include "pin_prompt.h"
#include "process_guard.h"
#include "runner.h"
#include "terminal.h"

using namespace kovrand::tool;

int main(int argc, char **argv)
{
    GuardProcess();
    PrepareStandardStreams();
    CLI::App app("kovr - provision and inspect kovrand tokens.\n"
                 "PINs and keys are asked for on the terminal (without echo) whenever there is one, "
                 "else read from standard input or --pin-fd N, one line each; never from the "
                 "command line.",
                 "kovr");
    // The tool's version is the project's; the library reports its own.
    const std::uint32_t dwLibrary = kovr_GetLibVersion();
    app.set_version_flag("--version", "kovr " KOVRAND_VERSION " (library " + std::to_string(dwLibrary >> 24) + "." +
                                          std::to_string(dwLibrary >> 16 & 0xFF) + "." +
                                          std::to_string(dwLibrary >> 8 & 0xFF) + "." +
                                          std::to_string(dwLibrary & 0xFF) + ")",
                         "print the version of kovr and the library, and exit");
    DEVICE_OPTIONS device;
    bool bJson = false;
    app.add_option("--virtual", device.vecImages,
                   "use a virtual token backed by this image file instead of the hardware (a missing "
                   "file becomes a new factory token); may be repeated")
        ->allow_extra_args(false);
    app.add_option("--virtual-latency", device.iLatencyMs,
                   "make virtual tokens take this many milliseconds for every transfer, so that "
                   "timing and progress look as on hardware")
        ->check(CLI::Range(0, 10000));
    CLI::Option *pIndex = app.add_option("--index", device.iIndex, "the token at this position (0 first)")
                              ->check(CLI::NonNegativeNumber);
    app.add_option("--serial", device.strSerial, "the token with this serial number (16 hex digits)")
        ->excludes(pIndex);
    app.add_flag("--json", bJson, "report in JSON");
    int iPinFd = -1;
    app.add_option("--pin-fd", iPinFd,
                   "read PINs and keys from this open file descriptor, one line each, instead of "
                   "the terminal or standard input")
        ->check(CLI::NonNegativeNumber);
    app.fallthrough();
    app.require_subcommand(1);

    COMMAND_SINK sink;
    RegisterAllCommands(app, sink);
    bool bKeepGoing = false;
    CLI::App *pShell = AddCommand(app, sink, "shell",
                                  "an interactive shell on one token; with standard input not a "
                                  "terminal, a script runner (one command a line)",
                                  [&](CSession &session, const COutput &) {
                                      const int iCode = RunShell(session, bKeepGoing, bJson);
                                      if (iCode != kExitOk)
                                          throw CToolError(iCode, "");
                                  });
    pShell->add_flag("--keep-going", bKeepGoing, "run a script to its end after a failed command");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return ReportParseError(app, e, "kovr");
    }
    if (iPinFd >= 0) {
        try {
            UsePinDescriptor(iPinFd);
        } catch (const CToolError &e) {
            std::fprintf(stderr, "kovr: %s\n", e.what());
            return e.ExitCode();
        }
    }
    CSession session(std::move(device));
    if (sink.strName == "shell") {
        // The shell reports its own errors.
        try {
            sink.fnAction(session, COutput(bJson));
            return kExitOk;
        } catch (const CToolError &e) {
            return e.ExitCode();
        }
    }
    return RunAction(sink, session, COutput(bJson), "kovr");
}
