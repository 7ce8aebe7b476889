// SPDX-License-Identifier: BSD-2-Clause
// The two PIN levels: presenting a PIN, what a refusal needs, how a file's
// level reads.
#pragma once

#include <cstdint>
#include <string>

#include "kovrandapi.h"
#include "secret.h"

namespace kovrand::tool {

// The one form of a refusal's hint, naming what a PIN would have allowed:
// " (WHY: it needs --level LEVEL)".
std::string LevelNeededHint(const std::string &strWhy, const std::string &strLevel);
// The highest read or write level among the files of a directory (0 when
// none has one); the current directory is kept.
int HighestLevelIn(KOVR_CONTEXT pContext, std::uint8_t bDirId);
// Presents a PIN for level 1 or 2.
void PresentPin(KOVR_CONTEXT pContext, int iLevel, const CSecret &pin);

// A file's read or write level: its number, or "never".
std::string LevelText(std::uint8_t bLevel);

} // namespace kovrand::tool
