// SPDX-License-Identifier: BSD-2-Clause
// Formatting: an empty file system in area 1 (header, a table of free units,
// the root entry alone) and the context's copies reset to match. Data areas
// and key slots are left as they are; nothing refers to them any more.
#include <cstring>

#include "fs/file_system.h"
#include "fs/format_geometry.h"

namespace kovrand::fs {

FORMAT_GEOMETRY FormatGeometry(int iAreaCount)
{
    FORMAT_GEOMETRY geometry;
    geometry.wCapacity = std::uint16_t((iAreaCount - kFirstDataArea) * device::kAreaSize);
    if (geometry.wCapacity == 0)
        return geometry;
    const int a = geometry.wCapacity / 100;
    std::uint8_t bUnit = std::uint8_t(a % 16 == 0 ? a : (a / 16 + 1) * 16);
    if (bUnit == 0)
        bUnit = 255;
    geometry.bUnitSize = bUnit;
    geometry.bUnitCount = std::uint8_t(geometry.wCapacity / bUnit);
    return geometry;
}

bool CFileSystem::FormatFileSystem()
{
    const FORMAT_GEOMETRY geometry = FormatGeometry(m_pTokenDevice->GetAreaCount());
    if (geometry.wCapacity == 0)
        return false;
    // Until every step is done the token holds no file system we can trust,
    // and a file selected before refers to units that are free from now on.
    m_bFileSystemReady = false;
    CloseSelected();

    std::memset(&m_Header, 0, sizeof m_Header);
    m_Header.abMarker[0] = 1;
    m_Header.abMarker[1] = 1;
    m_Header.bFreeUnits = geometry.bUnitCount;
    m_Header.bUnitSize = geometry.bUnitSize;
    m_bUnitSize = geometry.bUnitSize;
    std::memset(m_abAllocTable, kUnitFree, sizeof m_abAllocTable);

    // Block 1 goes first: it ends the directory table at its first entry,
    // so from then on no file names a unit. A formatting cut short later can
    // leave units marked that nobody holds, but never a file on units that
    // the table calls free (the next file would be given them).
    std::uint8_t abBlock[device::kBlockSize];
    std::memset(abBlock, 0, sizeof abBlock);
    std::memcpy(abBlock, m_abAllocTable + kAllocEntriesInBlock0, kAllocEntriesInBlock1);
    if (!m_pTokenDevice->WriteBlock(kMetadataArea, 1, abBlock))
        return false;

    std::memset(abBlock, 0xFF, sizeof abBlock);
    std::memcpy(abBlock, &m_Header, sizeof m_Header);
    if (!m_pTokenDevice->WriteBlock(kMetadataArea, 0, abBlock))
        return false;

    if (!m_pTokenDevice->ReadBlock(kMetadataArea, 0, abBlock))
        return false;
    std::memcpy(abBlock + kAllocTableOffset, m_abAllocTable, kAllocEntriesInBlock0);
    if (!m_pTokenDevice->WriteBlock(kMetadataArea, 0, abBlock))
        return false;

    constexpr int kRootBlocks = 7;
    std::uint8_t abArea[kRootBlocks * device::kBlockSize];
    for (int i = 0; i < kRootBlocks; ++i)
        if (!m_pTokenDevice->ReadBlock(kMetadataArea, std::uint8_t(i), abArea + i * device::kBlockSize))
            return false;
    abArea[kDirTableOffset] = 0;
    abArea[kDirTableOffset + 1] = 0;
    abArea[kDirTableOffset + 2] = std::uint8_t(abArea[kDirTableOffset + 2] + kAttrRoot);
    abArea[kDirTableOffset + 3] = 0;
    for (int i = 0; i < kRootBlocks; ++i)
        if (!m_pTokenDevice->WriteBlock(kMetadataArea, std::uint8_t(i), abArea + i * device::kBlockSize))
            return false;

    m_mapEntries.clear(); // the root entry returns with the first entry added
    m_bFileSystemReady = GeometrySupported();
    return true;
}

} // namespace kovrand::fs
