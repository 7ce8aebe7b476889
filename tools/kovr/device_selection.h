// SPDX-License-Identifier: BSD-2-Clause
// Finding the tokens and opening the chosen one, through the open modes of
// kovr_OpenDevice: mode 1 opens the first token and points the process's
// cursor at the second; each mode 0 opens the token under the cursor and
// moves it on. The API has no other way to reach a token by position.
#pragma once

#include <string>
#include <vector>

#include "kovrandapi.h"

namespace kovrand::tool {

struct TOKEN_ROW {
    int iIndex = 0;
    KOVR_STATUS dwOpenStatus = 0; // 0, or 16 / 255 for a token without a usable file system
    std::string strSerial;
    std::string strVersion;
    std::string strLabel;       // empty when it cannot be read
    bool bFactoryState = false; // no label file nor name file yet (only known with labels)
};

// Every token, in the library's order; the context is left without a token.
std::vector<TOKEN_ROW> FindTokens(KOVR_CONTEXT pContext, bool bLabels);
// Opens the token at a 0-based position; returns the open status (0, or 16
// or 255 when the token is open without a usable file system) and throws
// CStatusError otherwise.
KOVR_STATUS OpenTokenAt(KOVR_CONTEXT pContext, int iIndex);
// A serial as given on the command line, in the form the tool prints.
std::string NormalizeSerial(const std::string &strSerial);

} // namespace kovrand::tool
