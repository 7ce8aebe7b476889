// SPDX-License-Identifier: BSD-2-Clause
// Runs the built kovr tool as a user would: a child process with its own
// working folder, standard input fed from a string (or a terminal), and its
// output and exit code collected.
#pragma once

#include <string>
#include <vector>

namespace kovrand::test {

struct KOVR_RUN {
    int iExitCode = -1;
    std::string strOut;
    std::string strErr;
    std::string strTerminal; // what the controlling terminal showed (RunKovrBesideTerminal)
    bool bEchoAtEnd = false; // the terminal echoes once the tool has ended (RunKovrOnTerminal)
};

// kovr ARGS... in strFolder with strInput as its standard input (a pipe) and
// no controlling terminal; strFd3File (a path), when given, is open as
// descriptor 3.
KOVR_RUN RunKovr(const std::string &strFolder, const std::vector<std::string> &args,
                 const std::string &strInput = {}, const std::string &strFd3File = {});
// The same with standard output going to the file strStdoutPath (/dev/full).
KOVR_RUN RunKovrInto(const std::string &strFolder, const std::vector<std::string> &args,
                     const std::string &strStdoutPath, const std::string &strInput = {},
                     const std::string &strFd3File = {});

// kovr ARGS... on a pseudo-terminal: the typed lines go in one by one, each
// once the tool asks (a prompt ending in ": ", "] " or "> "), and everything the
// terminal shows is returned in strOut (standard output and error mixed).
KOVR_RUN RunKovrOnTerminal(const std::string &strFolder, const std::vector<std::string> &args,
                           const std::vector<std::string> &typed);

// kovr ARGS... with a pseudo-terminal as its controlling terminal while its
// standard input, output and error are pipes (strInput in, strOut and strErr
// out): the typed lines go to the terminal as above, and strTerminal is what
// it showed.
KOVR_RUN RunKovrBesideTerminal(const std::string &strFolder, const std::vector<std::string> &args,
                               const std::vector<std::string> &typed, const std::string &strInput);

} // namespace kovrand::test
