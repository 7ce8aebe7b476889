// SPDX-License-Identifier: BSD-2-Clause
#include "line_editor.h"

#include <cstdio>
#include <cstdlib>

#include "stdin_reader.h"

#if defined(KOVR_HAVE_LIBEDIT)
#include <editline/readline.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace kovrand::tool {

#if defined(KOVR_HAVE_LIBEDIT)

bool ReadShellLine(const std::string &strPrompt, std::string &strLine)
{
    static bool s_bReady = false;
    if (!s_bReady) {
        // Standard output is the commands' own; the prompt and the edited
        // line go where the plain prompt goes. Set up while the terminal
        // echoes, which is what tells the library to edit.
        rl_outstream = stderr;
        rl_initialize();
        s_bReady = true;
    }
    // The terminal's own echo goes off before the prompt is shown, so that
    // a line typed at once is echoed by the editor alone, not twice.
    termios saved{};
    const bool bSaved = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (bSaved) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    char *szLine = readline(strPrompt.c_str());
    if (bSaved)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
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
