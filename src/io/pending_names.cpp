// SPDX-License-Identifier: BSD-2-Clause
#include "io/pending_names.h"

#include "io/pending_file.h"

namespace kovrand::io {

// Splits a target path at its last separator and builds temporary names from the leaf, so that the
// writer's name and the later search for leftovers share one prefix.
TARGET_PARTS SplitTarget(const std::string &strTarget)
{
#ifdef _WIN32
    const std::size_t iSlash = strTarget.find_last_of("/\\:");
#else
    const std::size_t iSlash = strTarget.find_last_of('/');
#endif
    if (iSlash == std::string::npos)
        return {".", strTarget};
    std::string strFolder = strTarget.substr(0, iSlash + 1);
    // The root keeps its slash: "/a" gives "/" and "a", while "x/a" gives "x" and "a".
    if (strFolder.size() > 1 && strFolder.back() == '/')
        strFolder.pop_back();
    return {strFolder, strTarget.substr(iSlash + 1)};
}

std::string PendingPrefix(std::string_view svLeaf)
{
    std::string strPrefix = ".";
    // substr stops at the end of a shorter name, so no length check is needed.
    strPrefix += svLeaf.substr(0, kPendingLeafKept);
    strPrefix += kPendingMarker;
    return strPrefix;
}

std::string PendingName(std::string_view svLeaf, long lProcess, unsigned uCounter)
{
    return PendingPrefix(svLeaf) + std::to_string(lProcess) + "-" + std::to_string(uCounter);
}

} // namespace kovrand::io
