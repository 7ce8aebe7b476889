// SPDX-License-Identifier: BSD-2-Clause
// How a failure reaches the user: one line on standard error ("kovr: line
// 3: stat: cannot report file 0x09: ..."), and with --json one JSON object
// on standard output as well, so that a script reading the output sees it:
// {"error":{"code":N,"name":"KOVR_E_...","message":"..."},"exit":E}, code
// and name null when no library status is involved.
#pragma once

#include <optional>
#include <string>

#include "kovrandapi.h"

namespace kovrand::tool {

struct FAILURE {
    std::string strWhere;   // "kovr", "kovr: line 3"
    std::string strCommand; // "stat", "key install", or empty
    std::string strMessage;
    int iExit = 1;
    std::optional<KOVR_STATUS> status; // the library's status, when one failed
};

void ReportFailure(const FAILURE &failure, bool bJson);

} // namespace kovrand::tool
