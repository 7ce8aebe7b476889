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

    // Blocks 0 and 1 of area 1, in one rewrite: the header, the table of
    // free units, and the root entry followed by three zero entries, which
    // ends the directory table (blocks 2 to 7 keep what they hold; no
    // reader goes past the end).
    std::uint8_t abBlocks[2 * device::kBlockSize] = {};
    std::memcpy(abBlocks, &m_Header, sizeof m_Header);
    std::memcpy(abBlocks + kAllocTableOffset, m_abAllocTable, kAllocEntries);
    const DIR_ENTRY root{0, 0, kAttrRoot, 0};
    std::memcpy(abBlocks + kDirTableOffset, &root, sizeof root);
    if (!WriteMemory(kMetadataArea, 0, abBlocks, sizeof abBlocks))
        return false;

    m_mapEntries.clear(); // the root entry returns with the first entry added
    m_bFileSystemReady = GeometrySupported();
    return true;
}

} // namespace kovrand::fs
