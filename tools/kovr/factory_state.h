// SPDX-License-Identifier: BSD-2-Clause
// A token fresh from the factory has the root but neither the label file
// nor the name file that initialisation writes, and no PINs: what needs
// them says so, and what to do, instead of "no such file".
#pragma once

#include <string>

#include "kovrandapi.h"

namespace kovrand::tool {

inline constexpr const char *kFactoryState =
    "this token has no file system yet (factory state): run `kovr init`";

// True when the root holds neither system file; the current directory is kept.
bool IsFactoryState(KOVR_CONTEXT pContext);

// Check, except that a missing file on a token in factory state throws
// CStatusError(status) with "strWhat: " and kFactoryState.
void CheckInitialised(KOVR_CONTEXT pContext, KOVR_STATUS status, const std::string &strWhat);

} // namespace kovrand::tool
