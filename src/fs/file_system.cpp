// SPDX-License-Identifier: BSD-2-Clause
// The context's file system: made on first use, and the selection saved and
// put back whole.
#include "fs/file_system.h"

#include <algorithm>

#include "fs/access_levels.h"

namespace kovrand::fs {

namespace {

// Stored beside the pointer as its deleter, so the delete is compiled here, where CFileSystem is a
// complete type.
void DeleteFileSystem(CFileSystem *pFileSystem) { delete pFileSystem; }

} // namespace

CFileSystem &FileSystemOf(CTokenContext &context)
{
    if (!context.m_pFileSystem)
        context.m_pFileSystem = {new CFileSystem, &DeleteFileSystem};
    return *context.m_pFileSystem;
}

const CFileSystem &FileSystemOf(const CTokenContext &context)
{
    // A const context cannot be given a file system, so those without one share this empty object:
    // not ready, nothing open.
    static const CFileSystem kNone;
    return context.m_pFileSystem ? *context.m_pFileSystem : kNone;
}

SELECTION CFileSystem::SaveSelection() const
{
    // The values follow SELECTION's member order; most are bytes, so a swapped pair would still
    // compile.
    return SELECTION{m_bOpenFileId, m_bOpenUnit,    m_wOpenSize,   m_bOpenAttr,
                     m_bOpenMode,   m_bKeyFileOpen, m_bOpenKeySlot};
}

void CFileSystem::RestoreSelection(const SELECTION &selection)
{
    m_bOpenFileId = selection.bFileId;
    m_bOpenUnit = selection.bUnit;
    m_wOpenSize = selection.wSize;
    m_bOpenAttr = selection.bAttr;
    m_bOpenMode = selection.bMode;
    m_bKeyFileOpen = selection.bKeyFile;
    m_bOpenKeySlot = selection.bKeySlot;
}

// The current directory, the selection and the device pointers stay as they are, so they may not
// match the restored entries until DropVanishedNavigation runs.
void CFileSystem::RestoreMetadata(const CFileSystem &snapshot)
{
    m_Header = snapshot.m_Header;
    m_bUnitSize = snapshot.m_bUnitSize;
    m_iCapacity = snapshot.m_iCapacity;
    std::copy(std::begin(snapshot.m_abAllocTable), std::end(snapshot.m_abAllocTable),
              m_abAllocTable);
    m_mapEntries = snapshot.m_mapEntries;
    m_bFileSystemReady = snapshot.m_bFileSystemReady;
}

bool CFileSystem::ReloadMetadata(device::CTokenDevice &token)
{
    std::uint8_t abArea[device::kAreaSize];
    for (int i = 0; i < device::kBlocksPerArea; ++i)
        if (!token.ReadBlock(kMetadataArea, std::uint8_t(i), abArea + i * device::kBlockSize))
            return false;
    // Reached only with the whole area read: a failed block leaves the held metadata untouched.
    LoadMetadata(abArea);
    return true;
}

void CFileSystem::DropVanishedNavigation()
{
    // Done first because the lookup below builds its key from the current directory.
    if (m_bCurrentDir != 0 && !IsDirIdUsed(m_bCurrentDir))
        m_bCurrentDir = 0;
    if (m_wOpenSize == kNoFileOpen)
        return;
    const auto it = m_mapEntries.find(EntryKey(m_bOpenFileId, m_bCurrentDir));
    // The id alone is not enough: a file recreated under the same id may have another unit or
    // other levels. A key file's entry holds its slot in bUnit.
    const bool bSame = it != m_mapEntries.end() && it->second.bAttr == m_bOpenAttr &&
                       it->second.bUnit == (m_bKeyFileOpen ? m_bOpenKeySlot : m_bOpenUnit);
    if (!bSame)
        CloseSelected();
}

} // namespace kovrand::fs
