// SPDX-License-Identifier: BSD-2-Clause
#include "access_levels.h"

#include <algorithm>

#include "directories.h"
#include "errors.h"
#include "factory_state.h"

namespace kovrand::tool {

// Ties the two PIN levels to the library's calls. PresentPin turns a level into a kovr_Verify call
// and a refusal into an error with advice, HighestLevelIn scans a directory for the level its
// files ask for, and the other two only build text. Nothing is kept here between calls.
std::string LevelNeededHint(const std::string &strWhy, const std::string &strLevel)
{
    return " (" + strWhy + ": it needs --level " + strLevel + ")";
}

int HighestLevelIn(KOVR_CONTEXT pContext, std::uint8_t bDirId)
{
    // Made before the change of directory, so that the caller's directory comes back on the early
    // return too.
    CDirKeeper keeper(pContext);
    if (kovr_ChangeDir(pContext, 0, bDirId, nullptr) != KOVR_OK)
        return 0;
    int iLevel = 0;
    // LEVEL_NEVER is a marker and would spoil the maximum: a file read at level 1 and never
    // written gives 1.
    for (const FILE_INFO &info : ListCurrentDir(pContext))
        for (std::uint8_t bLevel : {info.bReadLevel, info.bWriteLevel})
            if (bLevel != LEVEL_NEVER)
                iLevel = std::max(iLevel, int(bLevel));
    return iLevel;
}

void PresentPin(KOVR_CONTEXT pContext, int iLevel, const CSecret &pin)
{
    // Levels count from 1 here and from 0 in kovr_Verify: level 2 is passed as 1.
    const KOVR_STATUS status =
        kovr_Verify(pContext, iLevel - 1, pin.Data(), std::int32_t(pin.Size()));
    const std::string strPin = "the level-" + std::to_string(iLevel) + " PIN";
    if (status == KOVR_E_REFUSED) {
        if (IsFactoryState(pContext))
            throw CStatusError(status, strPin + " was refused",
                               "this token has no PINs yet (factory state): run `kovr init`");
        // The token answers a wrong PIN and a blocked level alike here.
        throw CStatusError(status, strPin + " was refused",
                           iLevel == 1
                               ? "level 1 is blocked after its last try (unblock it with `kovr "
                                 "change-pin --level 1 --using-level2`), or the PIN is wrong"
                               : "level 2 is blocked after its last try (a blocked level 2 "
                                 "cannot be unblocked), or the PIN is wrong");
    }
    Check(status, "cannot present " + strPin);
}

std::string LevelText(std::uint8_t bLevel)
{
    return bLevel == LEVEL_NEVER ? std::string("never") : std::to_string(bLevel);
}

} // namespace kovrand::tool
