// SPDX-License-Identifier: BSD-2-Clause
#include "fs/unit_geometry.h"

namespace kovrand::fs {

// Follows table entries from unit to unit within the pool that bFirst belongs to. The seen marks
// let each unit in once, which also keeps iCount within abUnits; a bFirst in neither pool gives an
// empty, incomplete chain.
CHAIN ReadChain(const std::uint8_t *pAllocTable, std::uint8_t bFirst)
{
    CHAIN chain;
    const bool bProtected = IsProtectedPoolUnit(bFirst);
    bool abSeen[kAllocEntries] = {};
    int iUnit = bFirst;
    while (IsPoolUnit(iUnit, bProtected) && !abSeen[iUnit]) {
        abSeen[iUnit] = true;
        chain.abUnits[chain.iCount++] = std::uint8_t(iUnit);
        const std::uint8_t bNext = pAllocTable[iUnit];
        if (bNext == kUnitEnd) {
            chain.bComplete = true;
            break;
        }
        iUnit = bNext; // UNIT_FREE and anything outside the pool end the walk
    }
    return chain;
}

} // namespace kovrand::fs
