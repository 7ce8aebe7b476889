// SPDX-License-Identifier: BSD-2-Clause
// The file system's reads and writes of token memory, as bytes of an area.
#include <algorithm>
#include <cstring>

#include "fs/file_system.h"
#include "fs/write_back.h"

namespace kovrand::fs {

namespace {

// Moves byte ranges to and from the token, through the write-back when one is set and straight to
// the device otherwise. The range check here covers only the direct path; with a write-back set,
// its own methods decide. Direct reads are split into blocks, while a direct write is handed over
// as one area.
bool InArea(std::uint8_t bArea, int iOffset, int iLength)
{
    return bArea < device::kAreaCount && iOffset >= 0 && iLength >= 0 &&
           iOffset + iLength <= device::kAreaSize;
}

} // namespace

bool CFileSystem::ReadMemory(std::uint8_t bArea, int iOffset, std::uint8_t *pBytes, int iLength)
{
    if (m_pWriteBack != nullptr)
        return m_pWriteBack->ReadBytes(bArea, iOffset, pBytes, iLength);
    if (!InArea(bArea, iOffset, iLength))
        return false;
    for (int iDone = 0; iDone < iLength;) {
        const int iAt = iOffset + iDone;
        const int iBlock = iAt / device::kBlockSize;
        // Cuts the piece at the block's end: with 64-byte blocks, 10 bytes from offset 60 are 4
        // from block 0 and 6 from block 1.
        const int iPart = std::min(iLength - iDone, (iBlock + 1) * device::kBlockSize - iAt);
        std::uint8_t abBlock[device::kBlockSize];
        if (!m_pTokenDevice->ReadBlock(bArea, std::uint8_t(iBlock), abBlock))
            return false;
        std::memcpy(pBytes + iDone, abBlock + iAt % device::kBlockSize, std::size_t(iPart));
        iDone += iPart;
    }
    return true;
}

bool CFileSystem::WriteMemory(std::uint8_t bArea, int iOffset, const std::uint8_t *pBytes,
                              int iLength)
{
    if (m_pWriteBack != nullptr)
        return m_pWriteBack->WriteBytes(bArea, iOffset, pBytes, iLength);
    if (!InArea(bArea, iOffset, iLength))
        return false;
    std::uint8_t abImage[device::kAreaSize] = {};
    std::uint8_t abChanged[device::kAreaSize] = {};
    std::memcpy(abImage + iOffset, pBytes, std::size_t(iLength));
    // Marks the bytes that count; the zeros elsewhere in abImage are only filler.
    std::memset(abChanged + iOffset, 1, std::size_t(iLength));
    return m_pTokenDevice->WriteArea(bArea, abImage, abChanged, nullptr) !=
           device::AreaWrite::Failed;
}

} // namespace kovrand::fs
