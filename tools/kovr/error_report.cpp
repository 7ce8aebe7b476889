// SPDX-License-Identifier: BSD-2-Clause
#include "error_report.h"

#include <cstdio>

#include "json_writer.h"
#include "status_names.h"

namespace kovrand::tool {

void ReportFailure(const FAILURE &failure, bool bJson)
{
    std::string strLine = failure.strWhere + ": ";
    if (!failure.strCommand.empty())
        strLine += failure.strCommand + ": ";
    strLine += failure.strMessage;
    // The message of the JSON form is the line without "kovr: ".
    const std::string strMessage = strLine.substr(strLine.find(": ") + 2);
    if (bJson) {
        CJson error = CJson::Object();
        error.Set("code", failure.status ? CJson(*failure.status) : CJson())
            .Set("name", failure.status ? CJson(StatusName(*failure.status)) : CJson())
            .Set("message", strMessage);
        const std::string strJson =
            CJson::Object().Set("error", error).Set("exit", failure.iExit).Dump() + "\n";
        // Standard output may be what failed: the line on standard error
        // still tells.
        std::fputs(strJson.c_str(), stdout);
    }
    std::fflush(stdout);
    std::fputs((strLine + "\n").c_str(), stderr);
}

} // namespace kovrand::tool
