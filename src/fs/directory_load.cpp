// Loading the file system's metadata from area 1 into the context when a
// token is opened. From then on lookups are answered from the context.
#include <cstring>

#include "device/token_context.h"

namespace kovrand {

using namespace fs;

void CTokenContext::ResetFileSystem(device::CTokenDevice *pTokenDevice)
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

bool CTokenContext::ReadHeaderBlock(std::uint8_t *pBlock)
{
    if (!m_pTokenDevice->ReadBlock(kMetadataArea, 0, pBlock))
        return false;
    std::memcpy(&m_Header, pBlock, sizeof m_Header);
    m_bUnitSize = m_Header.bUnitSize;
    m_iCapacity = (m_pTokenDevice->GetAreaCount() - 2) * device::kAreaSize - 3 * m_bUnitSize;
    return true;
}

bool CTokenContext::CheckHeader()
{
    std::uint8_t abBlock[device::kBlockSize];
    if (!ReadHeaderBlock(abBlock))
        return false;
    return m_Header.abMarker[1] == 1 && m_Header.abMarker[2] == 0;
}

bool CTokenContext::LoadDirectory()
{
    std::uint8_t abBlock[device::kBlockSize];
    if (!ReadHeaderBlock(abBlock))
        return false;

    // Allocation table: entries 0..51 in block 0, 52..99 in block 1.
    if (!m_pTokenDevice->ReadBlock(kMetadataArea, 0, abBlock))
        return false;
    std::memcpy(m_abAllocTable, abBlock + kAllocTableOffset, 52);
    if (!m_pTokenDevice->ReadBlock(kMetadataArea, 1, abBlock))
        return false;
    std::memcpy(m_abAllocTable + 52, abBlock, 48);

    std::uint8_t abArea[device::kAreaSize];
    for (int i = 0; i < device::kBlocksPerArea; ++i)
        if (!m_pTokenDevice->ReadBlock(kMetadataArea, std::uint8_t(i),
                                       abArea + i * device::kBlockSize))
            return false;
    for (int i = 0; i < kDirEntries; ++i) {
        DIR_ENTRY entry;
        std::memcpy(&entry, abArea + kDirTableOffset + 4 * i, sizeof entry);
        if ((entry.bDirId == 0 && entry.bFileId == 0 && entry.bAttr == 0) || entry.bAttr == 0xFF)
            break;
        m_mapEntries.emplace(EntryKey(entry), entry); // a repeated key is dropped
    }
    EnsureRoot();
    m_bFileSystemReady = GeometrySupported();
    return true;
}

bool CTokenContext::GeometrySupported() const
{
    // The pools are laid out for five areas of 16-byte units; any other
    // geometry is not ours to change.
    return m_bUnitSize == kDefaultUnitSize && m_pTokenDevice->GetAreaCount() == device::kAreaCount;
}

void CTokenContext::EnsureRoot()
{
    m_mapEntries.emplace(std::uint16_t(0), DIR_ENTRY{0, 0, ATTR_ROOT, 0});
}

} // namespace kovrand
