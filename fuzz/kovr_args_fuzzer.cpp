// SPDX-License-Identifier: BSD-2-Clause
// kovr's command line, parsed and run as kovr runs it, on a virtual token
// whose image lies in a fresh folder. The input: a first byte choosing the
// image (no file, a factory, an initialised or a populated token), the
// words of the command line one a line, an empty line, then standard input
// (PINs, keys, data). "--virtual t.tok" comes first; words naming a path
// with a folder, --pin-fd and --virtual-latency are left out (the input is
// skipped), so that every name stays in the folder and every run is quick.
//
// Besides surviving it: a documented exit code, a message for every
// failure, nothing made outside the folder; and a usage mistake (exit 2)
// runs no command: the token is as it was (PIN tries aside) and the folder
// holds nothing new but the images named by --virtual.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/kovr_checks.h"
#include "support/sample_tokens.h"

using namespace kovrand::fuzz;

namespace {

constexpr std::size_t kMaxWords = 40;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t iSize)
{
    if (iSize == 0)
        return 0;
    const int iImage = pData[0] % 4; // 0: no file
    std::vector<std::string> vecWords;
    std::size_t i = 1;
    for (;;) {
        std::size_t iEnd = i;
        while (iEnd < iSize && pData[iEnd] != '\n')
            ++iEnd;
        if (iEnd == i) {
            i = iEnd + 1;
            break;
        }
        vecWords.emplace_back(reinterpret_cast<const char *>(pData + i), iEnd - i);
        if (!IsHarmlessWord(vecWords.back()) || vecWords.size() > kMaxWords)
            return 0;
        if (iEnd >= iSize) {
            i = iSize;
            break;
        }
        i = iEnd + 1;
    }
    const std::vector<std::uint8_t> vecStdin(pData + std::min(i, iSize), pData + iSize);

    CSandbox sandbox;
    if (iImage > 0)
        WriteBytes("t.tok", SampleImage(SampleToken(iImage - 1)));
    const FILE_PICTURE before = Picture("t.tok");
    std::vector<std::string> vecArgs = {"--virtual", "t.tok"};
    vecArgs.insert(vecArgs.end(), vecWords.begin(), vecWords.end());

    const KOVR_RESULT result = RunKovr(vecArgs, vecStdin);
    CheckKovrRun(result, sandbox);
    if (result.iExit != 2)
        return 0;
    if (before.bExists)
        CheckSameToken(before, "t.tok", "a usage mistake (exit 2)");
    std::set<std::string> allowed = {"t.tok"};
    for (std::size_t iWord = 0; iWord < vecArgs.size(); ++iWord) {
        if (vecArgs[iWord] == "--virtual" && iWord + 1 < vecArgs.size())
            allowed.insert(vecArgs[iWord + 1]);
        if (vecArgs[iWord].rfind("--virtual=", 0) == 0)
            allowed.insert(vecArgs[iWord].substr(10));
    }
    for (const std::string &strName : sandbox.Listing())
        if (allowed.count(strName) == 0)
            Fail("a usage mistake (exit 2) left " + strName + " in the folder");
    return 0;
}
