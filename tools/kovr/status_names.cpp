// SPDX-License-Identifier: BSD-2-Clause
#include "status_names.h"

#include <cstdio>

#include "errors.h"
#include "kovrandapi_status.h"

namespace kovrand::tool {

// Turns library status codes into the text that error messages show, and builds the exception that
// carries such text together with the raw code and the tool's exit code.
std::string StatusName(KOVR_STATUS dwCode)
{
    const char *szName = KOVR_StatusName(dwCode);
    return szName != nullptr ? szName : "unknown";
}

std::string DescribeStatus(KOVR_STATUS dwCode)
{
    // Sixteen bytes hold the longest form, ten characters and the zero: 65535 prints as 65535,
    // 65536 as 0x00010000.
    char szCode[16];
    // Transport codes read better in the hexadecimal they are defined in.
    if (dwCode > 0xFFFF)
        std::snprintf(szCode, sizeof szCode, "0x%08X", unsigned(dwCode));
    else
        std::snprintf(szCode, sizeof szCode, "%u", unsigned(dwCode));
    const char *szMeaning = KOVR_StatusMeaning(dwCode);
    if (szMeaning == nullptr)
        return std::string("error ") + szCode + ": unknown status";
    return std::string("error ") + szCode + ": " + szMeaning + " (" + KOVR_StatusName(dwCode) + ")";
}

// The text is fixed here; an empty strWhat leaves out the prefix and its colon.
CStatusError::CStatusError(KOVR_STATUS status, const std::string &strWhat)
    : CToolError(kExitStatus, strWhat.empty() ? DescribeStatus(status)
                                              : strWhat + ": " + DescribeStatus(status)),
      m_dwStatus(status)
{
}

} // namespace kovrand::tool
