// SPDX-License-Identifier: BSD-2-Clause
#include "factory_state.h"

#include <algorithm>

#include "directories.h"
#include "errors.h"

namespace kovrand::tool {

// Recognises a token that was never initialised by looking for the two system files in its root,
// and uses that to give a missing file a more helpful message. CheckInitialised looks at the root
// only after KOVR_E_NO_FILE, so other statuses cost no extra token calls.
bool IsFactoryState(KOVR_CONTEXT pContext)
{
    CDirKeeper keeper(pContext);
    if (kovr_ChangeDir(pContext, 0, 0, nullptr) != KOVR_OK)
        return false;
    try {
        const std::vector<FILE_INFO> entries = ListCurrentDir(pContext);
        return std::none_of(entries.begin(), entries.end(), [](const FILE_INFO &info) {
            // A directory may carry the same id as a system file, so directories do not count.
            return info.bType != FILE_TYPE_DIR &&
                   (info.bId == LABEL_FILE_ID || info.bId == NAME_FILE_ID);
        });
    } catch (const CToolError &) {
        return false; // a file system that cannot be read is no factory one
    }
}

void CheckInitialised(KOVR_CONTEXT pContext, KOVR_STATUS status, const std::string &strWhat)
{
    if (status == KOVR_E_NO_FILE && IsFactoryState(pContext))
        throw CStatusError(status, strWhat, kFactoryState);
    Check(status, strWhat);
}

} // namespace kovrand::tool
