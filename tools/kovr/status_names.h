// Names and meanings of the library's status codes: the one table that every
// error message of the tool is made from.
#pragma once

#include <string>

#include "kovrandapi.h"

namespace kovrand::tool {

struct STATUS_NAME {
    KOVR_STATUS dwCode;
    const char *szName;
    const char *szMeaning;
};

// The entry of a code, or null for a code the library does not define.
const STATUS_NAME *FindStatus(KOVR_STATUS dwCode);
// "error 10: no such file in the current directory (KOVR_E_NO_FILE)".
std::string DescribeStatus(KOVR_STATUS dwCode);
// The symbolic name, or "unknown".
std::string StatusName(KOVR_STATUS dwCode);

} // namespace kovrand::tool
