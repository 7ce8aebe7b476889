// SPDX-License-Identifier: BSD-2-Clause
// Data units on the token: stored sizes, chains in the allocation table and
// the table's write-through to area 1.
#include <algorithm>
#include <vector>

#include "fs/file_system.h"
#include "fs/unit_geometry.h"

namespace kovrand::fs {

namespace {

// A unit inside the data region whose first unit is never handed out.
bool InDataRegion(int iUnit, int iUnitSize, int iAreaCount)
{
    return iUnitSize > 0 && iUnit * iUnitSize < (iAreaCount - kFirstDataArea) * device::kAreaSize;
}

} // namespace

std::uint16_t CFileSystem::ReadStoredSize(std::uint8_t bUnit)
{
    if (!InDataRegion(bUnit, m_bUnitSize, m_pTokenDevice->GetAreaCount()))
        return kNoFileOpen;
    const UNIT_LOCATION at = LocateUnit(bUnit, m_bUnitSize);
    std::uint8_t abSize[2];
    if (!ReadMemory(at.bArea, AreaOffset(at), abSize, 2))
        return kNoFileOpen;
    return std::uint16_t(abSize[0] | abSize[1] << 8);
}

bool CFileSystem::WriteStoredSize(std::uint8_t bUnit, std::uint16_t wStoredSize)
{
    if (!InDataRegion(bUnit, m_bUnitSize, m_pTokenDevice->GetAreaCount()))
        return false;
    const UNIT_LOCATION at = LocateUnit(bUnit, m_bUnitSize);
    const std::uint8_t abSize[2] = {std::uint8_t(wStoredSize), std::uint8_t(wStoredSize >> 8)};
    return WriteMemory(at.bArea, AreaOffset(at), abSize, 2);
}

bool CFileSystem::FindFreeUnit(bool bProtected, std::uint8_t *pbUnit) const
{
    const int iFirst = bProtected ? kProtectedPoolFirst : kOpenPoolFirst;
    const int iLast = bProtected ? kProtectedPoolLast : kOpenPoolLast;
    for (int i = iFirst; i <= iLast; ++i)
        if (IsPoolUnit(i, bProtected) && m_abAllocTable[i] == kUnitFree) {
            *pbUnit = std::uint8_t(i);
            return true;
        }
    return false;
}

bool CFileSystem::AllocateChain(std::uint16_t wStoredSize, bool bProtected, std::uint8_t *pbFirst)
{
    if (m_bUnitSize == 0)
        return false;
    const int nUnits = std::max(1, UnitsFor(wStoredSize, m_bUnitSize));
    std::uint8_t abTaken[kAllocEntries];
    int nTaken = 0;
    // A failure must not leave units marked that no file owns.
    auto giveBack = [&] {
        for (int i = 0; i < nTaken; ++i)
            m_abAllocTable[abTaken[i]] = kUnitFree;
        return false;
    };

    std::uint8_t bUnit = 0;
    if (!FindFreeUnit(bProtected, &bUnit))
        return false;
    const std::uint8_t bFirst = bUnit;
    abTaken[nTaken++] = bUnit;
    for (int i = 1; i < nUnits; ++i) {
        m_abAllocTable[bUnit] = bUnit; // keeps the search off this unit
        std::uint8_t bNext = 0;
        if (!FindFreeUnit(bProtected, &bNext))
            return giveBack();
        m_abAllocTable[bUnit] = bNext;
        bUnit = bNext;
        abTaken[nTaken++] = bUnit;
    }
    if (!WriteStoredSize(bFirst, wStoredSize))
        return giveBack();
    m_abAllocTable[bUnit] = kUnitEnd;
    if (!SaveAllocTable()) {
        giveBack();
        SaveAllocTable(); // best effort: the token may hold half of the change
        return false;
    }
    *pbFirst = bFirst;
    return true;
}

bool CFileSystem::FreeChain(std::uint8_t bFirst)
{
    const CHAIN chain = ReadChain(m_abAllocTable, bFirst);
    for (int i = 0; i < chain.iCount; ++i)
        m_abAllocTable[chain.abUnits[i]] = kUnitFree;
    return SaveAllocTable();
}

bool CFileSystem::EraseChain(std::uint8_t bFirst)
{
    if (m_bUnitSize == 0)
        return false;
    const CHAIN chain = ReadChain(m_abAllocTable, bFirst);
    const std::vector<std::uint8_t> erased(m_bUnitSize, kErasedByte);
    for (int i = 0; i < chain.iCount; ++i) {
        const UNIT_LOCATION at = LocateUnit(chain.abUnits[i], m_bUnitSize);
        if (!WriteMemory(at.bArea, AreaOffset(at), erased.data(), m_bUnitSize))
            return false;
    }
    return true;
}

bool CFileSystem::SaveAllocTable()
{
    // Only the table's bytes: the header and the first directory entries
    // beside it in blocks 0 and 1 stay as the token has them.
    return WriteMemory(kMetadataArea, kAllocTableOffset, m_abAllocTable, kAllocEntries);
}

} // namespace kovrand::fs
