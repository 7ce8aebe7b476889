// SPDX-License-Identifier: BSD-2-Clause
// kovr's shell running a script from standard input, on a virtual token
// whose image lies in a fresh folder: "kovr --virtual t.tok [--json] shell
// [--keep-going]". The input: a first byte choosing the image (bits 0-1: no
// file, a factory, an initialised or a populated token), --keep-going (bit
// 2) and --json (bit 3), then the script, whose lines are commands, PINs
// and data for them. A script naming a path with a folder is skipped, so
// that every name stays in the folder.
//
// Besides surviving it: a documented exit code, a message for every
// failure, nothing made outside the folder; a script whose lines before its
// first "quit" are blank or comments succeeds and leaves the token as it
// was (what follows the quit never runs).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/kovr_checks.h"
#include "support/sample_tokens.h"

using namespace kovrand::fuzz;

namespace {

constexpr std::size_t kMaxScript = 4096;

// True when no line of the script does anything (blank, a comment) before
// the first "quit" or "exit" or the end.
bool DoesNothing(std::string_view svScript)
{
    while (!svScript.empty()) {
        const std::size_t iEnd = svScript.find('\n');
        std::string_view svLine = svScript.substr(0, iEnd);
        svScript.remove_prefix(iEnd == std::string_view::npos ? svScript.size() : iEnd + 1);
        if (!svLine.empty() && svLine.back() == '\r')
            svLine.remove_suffix(1);
        while (!svLine.empty() && (svLine.front() == ' ' || svLine.front() == '\t'))
            svLine.remove_prefix(1);
        while (!svLine.empty() && (svLine.back() == ' ' || svLine.back() == '\t'))
            svLine.remove_suffix(1);
        if (svLine == "quit" || svLine == "exit")
            return true;
        if (!svLine.empty() && svLine.front() != '#')
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t iSize)
{
    if (iSize == 0 || iSize > kMaxScript)
        return 0;
    const std::uint8_t bFlags = pData[0];
    const std::string strScript(reinterpret_cast<const char *>(pData + 1), iSize - 1);
    if (!IsHarmlessWord(strScript))
        return 0;

    CSandbox sandbox;
    const int iImage = bFlags % 4;
    if (iImage > 0)
        WriteBytes("t.tok", SampleImage(SampleToken(iImage - 1)));
    const FILE_PICTURE before = Picture("t.tok");
    std::vector<std::string> vecArgs = {"--virtual", "t.tok"};
    if ((bFlags & 8) != 0)
        vecArgs.emplace_back("--json");
    vecArgs.emplace_back("shell");
    if ((bFlags & 4) != 0)
        vecArgs.emplace_back("--keep-going");

    const KOVR_RESULT result =
        RunKovr(vecArgs, std::vector<std::uint8_t>(strScript.begin(), strScript.end()));
    CheckKovrRun(result, sandbox);
    if (DoesNothing(strScript)) {
        if (result.iExit != 0)
            Fail("a script that does nothing exited " + std::to_string(result.iExit));
        if (before.bExists)
            CheckSameToken(before, "t.tok", "a script that does nothing");
    }
    return 0;
}
