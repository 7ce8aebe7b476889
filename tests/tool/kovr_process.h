// Runs the built kovr tool as a user would: a child process with its own
// working folder, standard input fed from a string (or a terminal), and its
// output and exit code collected.
#pragma once

#include <string>
#include <vector>

namespace kovrand::test {

struct KOVR_RUN {
    int iExitCode = -1;
    std::string szOut;
    std::string szErr;
};

// kovr ARGS... in szFolder with szInput as its standard input (a pipe).
KOVR_RUN RunKovr(const std::string &szFolder, const std::vector<std::string> &args,
                 const std::string &szInput = {});

// kovr ARGS... on a pseudo-terminal: the typed lines go in one by one, each
// once the tool asks (a prompt ending in ": ", "] " or "> "), and everything the
// terminal shows is returned in szOut (standard output and error mixed).
KOVR_RUN RunKovrOnTerminal(const std::string &szFolder, const std::vector<std::string> &args,
                           const std::vector<std::string> &typed);

} // namespace kovrand::test
