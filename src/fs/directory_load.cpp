// SPDX-License-Identifier: BSD-2-Clause
// Loading the file system's metadata from area 1 into the context when a
// token is opened. From then on lookups are answered from the context.
#include <cstring>

#include "fs/file_system.h"

namespace kovrand::fs {

void CFileSystem::ResetFileSystem(device::CTokenDevice *pTokenDevice)
{
    std::memset(&m_Header, 0, sizeof m_Header);
    m_bUnitSize = 0;
    m_iCapacity = 0;
    std::memset(m_abAllocTable, 0, sizeof m_abAllocTable);
    m_mapEntries.clear();
    m_bCurrentDir = 0;
    m_bOpenFileId = 0;
    m_bOpenUnit = 0;
    m_wOpenSize = kNoFileOpen;
    m_bOpenAttr = 0;
    m_bOpenMode = 0;
    m_bKeyFileOpen = false;
    m_bOpenKeySlot = kNoKeySlot;
    m_bFileSystemReady = false;
    m_pTokenDevice = pTokenDevice;
}

bool CFileSystem::ReadHeaderBlock(std::uint8_t *pBlock)
{
    if (!m_pTokenDevice->ReadBlock(kMetadataArea, 0, pBlock))
        return false;
    std::memcpy(&m_Header, pBlock, sizeof m_Header);
    m_bUnitSize = m_Header.bUnitSize;
    m_iCapacity = (m_pTokenDevice->GetAreaCount() - 2) * device::kAreaSize - 3 * m_bUnitSize;
    return true;
}

bool CFileSystem::CheckHeader()
{
    std::uint8_t abBlock[device::kBlockSize];
    if (!ReadHeaderBlock(abBlock))
        return false;
    return m_Header.abMarker[1] == 1 && m_Header.abMarker[2] == 0;
}

bool CFileSystem::LoadDirectory()
{
    std::uint8_t abBlock[device::kBlockSize];
    if (!ReadHeaderBlock(abBlock))
        return false;
    // Blocks 0 and 1 hold the allocation table; the whole area follows.
    if (!m_pTokenDevice->ReadBlock(kMetadataArea, 0, abBlock) ||
        !m_pTokenDevice->ReadBlock(kMetadataArea, 1, abBlock))
        return false;
    std::uint8_t abArea[device::kAreaSize];
    for (int i = 0; i < device::kBlocksPerArea; ++i)
        if (!m_pTokenDevice->ReadBlock(kMetadataArea, std::uint8_t(i),
                                       abArea + i * device::kBlockSize))
            return false;
    LoadMetadata(abArea);
    return true;
}

void CFileSystem::LoadMetadata(const std::uint8_t *pArea)
{
    std::memcpy(&m_Header, pArea, sizeof m_Header);
    m_bUnitSize = m_Header.bUnitSize;
    m_iCapacity = (m_pTokenDevice->GetAreaCount() - 2) * device::kAreaSize - 3 * m_bUnitSize;
    // The allocation table runs on from block 0 into block 1.
    std::memcpy(m_abAllocTable, pArea + kAllocTableOffset, kAllocEntries);
    m_mapEntries.clear();
    for (int i = 0; i < kDirEntries; ++i) {
        DIR_ENTRY entry;
        std::memcpy(&entry, pArea + kDirTableOffset + 4 * i, sizeof entry);
        if ((entry.bDirId == 0 && entry.bFileId == 0 && entry.bAttr == 0) || entry.bAttr == 0xFF)
            break;
        m_mapEntries.emplace(EntryKey(entry), entry); // a repeated key is dropped
    }
    EnsureRoot();
    m_bFileSystemReady = GeometrySupported();
}

bool CFileSystem::GeometrySupported() const
{
    // The pools are laid out for five areas of 16-byte units; any other
    // geometry is not ours to change.
    return m_bUnitSize == kDefaultUnitSize && m_pTokenDevice->GetAreaCount() == device::kAreaCount;
}

void CFileSystem::EnsureRoot()
{
    m_mapEntries.emplace(std::uint16_t(0), DIR_ENTRY{0, 0, kAttrRoot, 0});
}

} // namespace kovrand::fs
