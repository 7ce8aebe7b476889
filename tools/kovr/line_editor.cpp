// SPDX-License-Identifier: BSD-2-Clause
#include "line_editor.h"

#include <cstdio>
#include <cstdlib>

#include "stdin_reader.h"

#if defined(KOVR_HAVE_LIBEDIT)
#include <editline/readline.h>
#endif

namespace kovrand::tool {

#if defined(KOVR_HAVE_LIBEDIT)

bool ReadShellLine(const std::string &strPrompt, std::string &strLine)
{
    // Standard output is the commands' own; the prompt and the edited line
    // go where the plain prompt goes.
    rl_outstream = stderr;
    char *szLine = readline(strPrompt.c_str());
    if (szLine == nullptr)
        return false;
    strLine = szLine;
    if (strLine.find_first_not_of(" \t") != std::string::npos)
        add_history(szLine);
    std::free(szLine);
    return true;
}

bool ShellLineEditing() { return true; }

#else

bool ReadShellLine(const std::string &strPrompt, std::string &strLine)
{
    std::fputs(strPrompt.c_str(), stderr);
    std::fflush(stderr);
    return ReadStdinLine(strLine);
}

bool ShellLineEditing() { return false; }

#endif

} // namespace kovrand::tool
