// SPDX-License-Identifier: BSD-2-Clause
// Where data units lie, which pool owns them, and how a chain of units is
// followed through the allocation table. The pools are laid out for the
// token's five areas and 16-byte units.
#pragma once

#include <cstdint>

#include "fs/fs_layout.h"

namespace kovrand::fs {

struct UNIT_LOCATION {
    std::uint8_t bArea;
    std::uint8_t bBlock;
    std::uint8_t bOffset; // within the block
};

// Unit n starts at data-region byte n * unit size; data areas start at area 2.
constexpr UNIT_LOCATION LocateUnit(int iUnit, int iUnitSize)
{
    const int iStart = iUnit * iUnitSize;
    return UNIT_LOCATION{std::uint8_t(kFirstDataArea + iStart / 512),
                         std::uint8_t(iStart % 512 / 64), std::uint8_t(iStart % 64)};
}

// The unit's first byte within its area.
constexpr int AreaOffset(const UNIT_LOCATION &at) { return at.bBlock * 64 + at.bOffset; }

constexpr int UnitsFor(int iBytes, int iUnitSize) { return (iBytes + iUnitSize - 1) / iUnitSize; }

constexpr bool IsOpenPoolUnit(int iUnit)
{
    return iUnit >= kOpenPoolFirst && iUnit <= kOpenPoolLast;
}

constexpr bool IsProtectedPoolUnit(int iUnit)
{
    return iUnit >= kProtectedPoolFirst && iUnit <= kProtectedPoolLast &&
           iUnit % kDataUnitsPerArea != 0;
}

constexpr bool IsPoolUnit(int iUnit, bool bProtected)
{
    return bProtected ? IsProtectedPoolUnit(iUnit) : IsOpenPoolUnit(iUnit);
}

// A data file lives in the protected pool when neither of its levels is 0.
constexpr bool IsProtectedFile(std::uint8_t bReadLevel, std::uint8_t bWriteLevel)
{
    return bReadLevel != 0 && bWriteLevel != 0;
}

// The units of a chain in order. A walk stops at the end marker (complete),
// or, with the chain incomplete, at a unit outside the first unit's pool, at
// a free entry or at a unit seen before; so a damaged table can neither make
// a walk loop nor lead it out of the pool.
struct CHAIN {
    std::uint8_t abUnits[kAllocEntries];
    int iCount = 0;
    bool bComplete = false;
};

CHAIN ReadChain(const std::uint8_t *pAllocTable, std::uint8_t bFirst);

} // namespace kovrand::fs
