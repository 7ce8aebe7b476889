// SPDX-License-Identifier: BSD-2-Clause
// Reading and writing the selected data file. A file's bytes sit at chain
// positions 2 onwards (positions 0 and 1 hold its stored size); position p
// is byte p mod unit of the chain's unit p / unit.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "fs/access_levels.h"
#include "fs/file_system.h"
#include "fs/unit_geometry.h"

namespace kovrand::fs {

namespace {

constexpr int kSizeBytes = 2;

} // namespace

bool CFileSystem::ReadData(std::uint16_t wOffset, std::uint8_t *pBuffer, std::uint16_t wLength)
{
    if (!m_bFileSystemReady || m_bKeyFileOpen || (m_bOpenMode & kOpenNoRead) != 0 ||
        m_wOpenSize == kNoFileOpen)
        return false;
    if (!LevelAllowsTransfer(*m_pTokenDevice, ReadLevelOf(m_bOpenAttr)))
        return false;

    const int u = m_bUnitSize;
    const CHAIN chain = ReadChain(m_abAllocTable, m_bOpenUnit);
    const int nUnits = UnitsFor(m_wOpenSize, u);
    const int iEnd = wOffset + kSizeBytes + wLength; // one past the last position
    // A damaged chain or stored size must not make the copy reach past what was fetched.
    if (!chain.bComplete || iEnd > std::min(chain.iCount, nUnits) * u)
        return false;

    std::vector<std::uint8_t> buffer;
    try {
        buffer.assign(std::size_t(nUnits) * std::size_t(u), 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    const int iSkip = std::max(0, UnitsFor(wOffset, u) - 1);
    const int iLast = std::min(chain.iCount, nUnits);
    for (int i = iSkip; i < iLast; ++i) {
        const UNIT_LOCATION at = LocateUnit(chain.abUnits[i], u);
        if (!ReadMemory(at.bArea, AreaOffset(at), buffer.data() + i * u, u))
            return false;
    }
    std::memcpy(pBuffer, buffer.data() + wOffset + kSizeBytes, wLength);
    return true;
}

bool CFileSystem::WriteData(std::uint16_t wOffset, const std::uint8_t *pData, std::uint16_t wLength,
                            std::uint16_t *pwWritten)
{
    if (!m_bFileSystemReady || m_bKeyFileOpen || (m_bOpenMode & kOpenNoWrite) != 0 ||
        m_wOpenSize == kNoFileOpen)
        return false;
    if (!LevelAllowsTransfer(*m_pTokenDevice, WriteLevelOf(m_bOpenAttr)))
        return false;

    const int u = m_bUnitSize;
    const CHAIN chain = ReadChain(m_abAllocTable, m_bOpenUnit);
    const int iFirst = wOffset + kSizeBytes;
    const int iEnd = iFirst + wLength;
    if (!chain.bComplete || iEnd > chain.iCount * u)
        return false;

    for (int i = iFirst / u; i <= (iEnd - 1) / u; ++i) {
        // Only the file's own bytes: the rewrite of the area reads the rest.
        const UNIT_LOCATION at = LocateUnit(chain.abUnits[i], u);
        const int iFrom = std::max(iFirst, i * u);
        const int iTo = std::min(iEnd, (i + 1) * u);
        if (!WriteMemory(at.bArea, AreaOffset(at) + (iFrom - i * u), pData + (iFrom - iFirst),
                         iTo - iFrom))
            return false;
    }
    *pwWritten = wLength;
    return true;
}

} // namespace kovrand::fs
