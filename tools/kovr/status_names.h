// SPDX-License-Identifier: BSD-2-Clause
// The library's status codes as the tool shows them, made from the names
// and meanings of the public kovrandapi_status.h.
#pragma once

#include <string>

#include "kovrandapi.h"

namespace kovrand::tool {

// "error 10: no such file in the current directory (KOVR_E_NO_FILE)".
std::string DescribeStatus(KOVR_STATUS dwCode);
// The symbolic name, or "unknown".
std::string StatusName(KOVR_STATUS dwCode);

} // namespace kovrand::tool
