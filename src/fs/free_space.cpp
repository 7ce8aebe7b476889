// SPDX-License-Identifier: BSD-2-Clause
// Free space: the two pools as the creation of data files counts them, and
// the header's count of units that no data file holds.
#include "fs/access_levels.h"
#include "fs/file_system.h"
#include "fs/unit_geometry.h"

namespace kovrand::fs {

std::int32_t CFileSystem::GetPoolFree(bool bProtected) const
{
    if (!m_bFileSystemReady)
        return 0;
    int nHeld = 0;
    for (const auto &[wKey, entry] : m_mapEntries) {
        if (!IsDataFile(entry) ||
            IsProtectedFile(ReadLevelOf(entry.bAttr), WriteLevelOf(entry.bAttr)) != bProtected)
            continue;
        nHeld += ReadChain(m_abAllocTable, entry.bUnit).iCount;
    }
    std::int32_t iFree =
        (bProtected ? kProtectedPoolCapacity : kOpenPoolCapacity) - nHeld * m_bUnitSize;
    if (iFree > 16)
        iFree -= 16;
    return iFree;
}

bool CFileSystem::HasFreeUnits(std::uint16_t wBytes) const
{
    if (m_bUnitSize == 0)
        return false;
    return m_Header.bFreeUnits >= UnitsFor(wBytes, m_bUnitSize);
}

bool CFileSystem::UpdateFreeUnits(FreeUnitsChange eChange, std::uint16_t wValue)
{
    const std::uint8_t bBefore = m_Header.bFreeUnits;
    switch (eChange) {
    case FreeUnitsChange::AddUnits:
        m_Header.bFreeUnits = std::uint8_t(m_Header.bFreeUnits + wValue);
        break;
    case FreeUnitsChange::SubtractForSize:
        if (m_bUnitSize == 0)
            return false;
        m_Header.bFreeUnits = std::uint8_t(m_Header.bFreeUnits - UnitsFor(wValue, m_bUnitSize));
        break;
    case FreeUnitsChange::AddChain:
        m_Header.bFreeUnits = std::uint8_t(m_Header.bFreeUnits +
                                           ReadChain(m_abAllocTable, std::uint8_t(wValue)).iCount);
        break;
    }
    // Byte 5 goes back with the count, from the context's header.
    const bool bStored = WriteMemory(kMetadataArea, 3, &m_Header.bFreeUnits, 1) &&
                         WriteMemory(kMetadataArea, 5, &m_Header.bReserved, 1);
    if (!bStored)
        m_Header.bFreeUnits = bBefore; // the count the token still holds, as far as we know
    return bStored;
}

} // namespace kovrand::fs
