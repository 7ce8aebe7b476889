// SPDX-License-Identifier: BSD-2-Clause
// The directory cache: the context's ordered copy of the directory table,
// its queries, and its changes, each written through to area 1.
#include <cstring>

#include "fs/access_levels.h"
#include "fs/file_system.h"

namespace kovrand::fs {

bool CFileSystem::SaveDirTable()
{
    if (m_mapEntries.size() > std::size_t(kDirEntries))
        return false;
    // The whole table, its unused entries zero; the allocation table's end
    // before it in block 1 stays as the token has it.
    std::uint8_t abTable[kDirEntries * sizeof(DIR_ENTRY)] = {};
    std::uint8_t *pOut = abTable;
    for (const auto &[wKey, entry] : m_mapEntries) {
        std::memcpy(pOut, &entry, sizeof entry);
        pOut += sizeof entry;
    }
    return WriteMemory(kMetadataArea, kDirTableOffset, abTable, sizeof abTable);
}

bool CFileSystem::HasRoom() const { return m_mapEntries.size() < std::size_t(kDirEntries); }

bool CFileSystem::AddEntry(const DIR_ENTRY &entry)
{
    EnsureRoot();
    const bool bInserted = m_mapEntries.emplace(EntryKey(entry), entry).second;
    if (SaveDirTable())
        return true;
    // The caller reports a failure: the cache must not keep what failed, and
    // the token, which may hold part of the new table, gets the old one back
    // if it still answers.
    if (bInserted) {
        m_mapEntries.erase(EntryKey(entry));
        SaveDirTable();
    }
    return false;
}

bool CFileSystem::RemoveFileEntry(std::uint8_t bFileId, DIR_ENTRY *pRemoved)
{
    EnsureRoot();
    if (bFileId == 0 || IsSystemFileId(bFileId))
        return true;
    const auto it = m_mapEntries.find(EntryKey(bFileId, m_bCurrentDir));
    if (it == m_mapEntries.end())
        return true; // nothing to remove: the stored table is already right
    const DIR_ENTRY entry = it->second;
    if (m_pTokenDevice->GetSecurityState() < HigherLevelOf(entry.bAttr))
        return false;
    m_mapEntries.erase(it);
    if (!SaveDirTable()) {
        // The file stays, as its units are still held; the token gets the
        // old table back if it still answers.
        m_mapEntries.emplace(EntryKey(entry), entry);
        SaveDirTable();
        return false;
    }
    if (pRemoved != nullptr)
        *pRemoved = entry;
    return true;
}

bool CFileSystem::RemoveDirEntries(std::uint8_t bDirId, std::vector<DIR_ENTRY> *pRemoved)
{
    EnsureRoot();
    const int iState = m_pTokenDevice->GetSecurityState();
    if (iState < 0)
        return false; // no level can be shown to allow the removal: nothing goes
    std::vector<DIR_ENTRY> removed;
    for (auto it = m_mapEntries.begin(); it != m_mapEntries.end();) {
        const DIR_ENTRY &entry = it->second;
        const bool bKeep = entry.bDirId != bDirId || IsRootEntry(entry) || EntryKey(entry) == 0 ||
                           IsSystemFileId(entry.bFileId) || HigherLevelOf(entry.bAttr) > iState;
        if (!bKeep)
            removed.push_back(entry);
        it = bKeep ? std::next(it) : m_mapEntries.erase(it);
    }
    if (!SaveDirTable()) {
        // The entries stay, as their units and keys are still held; the token
        // gets the old table back if it still answers.
        for (const DIR_ENTRY &entry : removed)
            m_mapEntries.emplace(EntryKey(entry), entry);
        SaveDirTable();
        return false;
    }
    if (pRemoved != nullptr)
        *pRemoved = removed;
    return true;
}

bool CFileSystem::IsDirIdUsed(std::uint8_t bDirId) const
{
    for (const auto &[wKey, entry] : m_mapEntries)
        if (entry.bDirId == bDirId)
            return true;
    return false;
}

bool CFileSystem::FileExists(std::uint8_t bFileId) const
{
    return m_mapEntries.count(EntryKey(bFileId, m_bCurrentDir)) != 0;
}

bool CFileSystem::SelectDirectory(std::uint8_t bDirId)
{
    if (!m_bFileSystemReady || !IsDirIdUsed(bDirId))
        return false;
    m_bCurrentDir = bDirId;
    return true;
}

} // namespace kovrand::fs
