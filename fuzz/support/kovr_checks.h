// SPDX-License-Identifier: BSD-2-Clause
// What every run of kovr by a harness must keep, whatever its command line
// or script: a documented exit code, a message for every failure, nothing
// made outside the harness's folder.
#pragma once

#include <filesystem>

#include "support/kovr_run.h"
#include "support/sandbox.h"

namespace kovrand::fuzz {

void CheckKovrRun(const KOVR_RESULT &result, const CSandbox &sandbox);

// The token of an image as it was before a run that should have changed
// nothing on it: the same state, retry counters aside (a PIN presented
// before the mistake was found is counted, as it must be).
void CheckSameToken(const FILE_PICTURE &before, const std::filesystem::path &image,
                    const std::string &strWhy);

} // namespace kovrand::fuzz
