// SPDX-License-Identifier: BSD-2-Clause
// The selected (open) file of a context: at most one, found in the current
// directory, described by the m_bOpen* members and m_wOpenSize.
#include "fs/file_system.h"
#include "fs/access_levels.h"

namespace kovrand::fs {

bool CFileSystem::SelectFile(std::uint8_t bMode, std::uint8_t bFileId, DIR_ENTRY *pEntry)
{
    // Directory and root entries carry file id 0: they are not files.
    if (!m_bFileSystemReady || bFileId == 0)
        return false;
    const auto it = m_mapEntries.find(EntryKey(bFileId, m_bCurrentDir));
    if (it == m_mapEntries.end())
        return false;
    const DIR_ENTRY entry = it->second;
    if (pEntry != nullptr)
        *pEntry = entry;
    m_bOpenUnit = entry.bUnit;
    m_bOpenAttr = entry.bAttr;
    m_bOpenMode = bMode;
    m_bOpenFileId = bFileId;
    if (IsKeyFile(entry)) {
        m_bKeyFileOpen = true;
        m_bOpenKeySlot = entry.bUnit;
        m_wOpenSize = kKeyFileStoredSize;
    } else {
        m_bKeyFileOpen = false;
        m_wOpenSize = ReadStoredSize(entry.bUnit); // unreadable: selected but not open
    }
    return true;
}

void CFileSystem::CloseSelected()
{
    m_wOpenSize = kNoFileOpen;
    m_bKeyFileOpen = false;
    m_bOpenFileId = 0;
}

} // namespace kovrand::fs
