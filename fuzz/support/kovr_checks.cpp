// SPDX-License-Identifier: BSD-2-Clause
#include "support/kovr_checks.h"

#include "emulator/token_image.h"

namespace kovrand::fuzz {

// Judges a finished run from outside: CheckKovrRun looks at its exit code, messages and stray
// files, and CheckSameToken at the image file before and after. Both report through Fail, which
// aborts, so returning means the checks held.
void CheckKovrRun(const KOVR_RESULT &result, const CSandbox &sandbox)
{
    if (result.iExit < 0 || result.iExit > kKovrExitMax)
        Fail("kovr exited " + std::to_string(result.iExit) + ", not a documented code");
    if (result.iExit != 0 && result.strStderr.empty())
        Fail("kovr exited " + std::to_string(result.iExit) + " without a message");
    const auto vecEscaped = sandbox.EscapedFiles();
    if (!vecEscaped.empty())
        Fail("kovr made " + vecEscaped.front() + " outside its folder");
}

void CheckSameToken(const FILE_PICTURE &before, const std::filesystem::path &image,
                    const std::string &strWhy)
{
    const FILE_PICTURE after = Picture(image);
    // Identical pictures settle it without decoding; otherwise the contents may still differ in
    // retry counters.
    if (after == before)
        return;
    if (!after.bExists || after.uMode != before.uMode || after.uOwner != before.uOwner)
        Fail(strWhy + ": the image file was replaced or changed its mode");
    auto decode = [](const FILE_PICTURE &picture) {
        emulator::TOKEN_STATE state =
            emulator::DecodeTokenImage(picture.vecBytes.data(), picture.vecBytes.size());
        // Cleared on both sides, so a code with 5 tries before and 4 after compares equal, while a
        // difference elsewhere in the state still counts.
        for (auto &code : state.codes)
            code.bRetriesLeft = 0;
        return state;
    };
    if (!(decode(before) == decode(after)))
        Fail(strWhy + ": the token changed");
}

} // namespace kovrand::fuzz
