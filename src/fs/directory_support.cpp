// SPDX-License-Identifier: BSD-2-Clause
// The context's part of the directory operations: what a listing shows and
// what deleting a directory checks and gives back.
#include "fs/access_levels.h"
#include "fs/file_system.h"
#include "fs/unit_geometry.h"

namespace kovrand::fs {

bool CFileSystem::GetVisibleEntry(std::uint8_t bIndex, DIR_ENTRY *pEntry) const
{
    if (!m_bFileSystemReady)
        return false;
    // The root shows itself, the directories and its own files; any other
    // directory shows its files.
    int iCount = 0;
    for (const auto &[wKey, entry] : m_mapEntries) {
        const bool bVisible = m_bCurrentDir == 0
                                  ? entry.bFileId == 0 || entry.bDirId == 0
                                  : entry.bFileId != 0 && entry.bDirId == m_bCurrentDir;
        if (!bVisible)
            continue;
        if (iCount++ == bIndex) {
            *pEntry = entry;
            return true;
        }
    }
    return false;
}

bool CFileSystem::CheckDirLevels(std::uint8_t bDirId)
{
    const int iState = m_pTokenDevice->GetSecurityState();
    for (const auto &[wKey, entry] : m_mapEntries)
        if (entry.bDirId == bDirId && iState < HigherLevelOf(entry.bAttr))
            return false;
    return true;
}

std::uint8_t CFileSystem::FreeDirUnits(const std::vector<DIR_ENTRY> &removed, bool *pbStored)
{
    // The entries are gone from the table already, so no file names these
    // units any more; what the files held is overwritten.
    int nFreed = 0;
    for (const DIR_ENTRY &entry : removed) {
        if (IsSystemFileId(entry.bFileId) || entry.bFileId == 0 || IsKeyFile(entry) ||
            entry.bUnit == 0)
            continue;
        if (!EraseChain(entry.bUnit)) {
            *pbStored = false;
            return 0;
        }
        const CHAIN chain = ReadChain(m_abAllocTable, entry.bUnit);
        for (int i = 0; i < chain.iCount; ++i)
            m_abAllocTable[chain.abUnits[i]] = kUnitFree;
        nFreed += chain.iCount;
    }
    *pbStored = SaveAllocTable();
    return *pbStored ? std::uint8_t(nFreed) : 0; // unstored: the count stays as it is
}

bool CFileSystem::DeleteDirKeys(const std::vector<DIR_ENTRY> &removed)
{
    // No entry names these slots any more: a deletion cut short only loses a slot.
    bool bComplete = true;
    for (const DIR_ENTRY &entry : removed)
        if (IsKeyFile(entry) && !IsSystemFileId(entry.bFileId))
            bComplete = m_pTokenDevice->DeleteKey(entry.bUnit) && bComplete;
    return bComplete;
}

} // namespace kovrand::fs
