// SPDX-License-Identifier: BSD-2-Clause
#include "fs/write_back.h"

#include <algorithm>
#include <cstring>

#include "fs/fs_layout.h"

namespace kovrand::fs {

bool CWriteBack::ReadBlock(std::uint8_t bArea, std::uint8_t bBlock, std::uint8_t *pBlock)
{
    if (!InRange(bArea, bBlock))
        return m_Token.ReadBlock(bArea, bBlock, pBlock);
    BLOCK_COPY &copy = m_aBlocks[bArea][bBlock];
    if (!copy.bHeld) {
        std::uint8_t abRead[device::kBlockSize];
        if (!m_Token.ReadBlock(bArea, bBlock, abRead))
            return false;
        std::memcpy(copy.abData, abRead, sizeof abRead);
        copy.bHeld = true;
    }
    std::memcpy(pBlock, copy.abData, device::kBlockSize);
    return true;
}

bool CWriteBack::WriteBlock(std::uint8_t bArea, std::uint8_t bBlock, const std::uint8_t *pBlock)
{
    if (!InRange(bArea, bBlock))
        return false;
    BLOCK_COPY &copy = m_aBlocks[bArea][bBlock];
    std::uint8_t *pChanged = m_abChanged[bArea] + bBlock * device::kBlockSize;
    bool bChanged = false;
    for (int i = 0; i < device::kBlockSize; ++i)
        if (!copy.bHeld || copy.abData[i] != pBlock[i]) {
            pChanged[i] = 1;
            bChanged = true;
        }
    std::memcpy(copy.abData, pBlock, device::kBlockSize);
    copy.bHeld = true;
    if (bChanged)
        NoteChange(bArea);
    return true;
}

bool CWriteBack::WriteArea(std::uint8_t bArea, const std::uint8_t *pImage,
                           const std::uint8_t *pChanged)
{
    if (bArea >= device::kAreaCount)
        return false;
    for (int i = 0; i < device::kBlocksPerArea; ++i) {
        const int iStart = i * device::kBlockSize;
        if (std::none_of(pChanged + iStart, pChanged + iStart + device::kBlockSize,
                         [](std::uint8_t b) { return b != 0; }))
            continue;
        std::uint8_t abBlock[device::kBlockSize];
        if (!ReadBlock(bArea, std::uint8_t(i), abBlock))
            return false;
        for (int j = 0; j < device::kBlockSize; ++j)
            if (pChanged[iStart + j] != 0)
                abBlock[j] = pImage[iStart + j];
        WriteBlock(bArea, std::uint8_t(i), abBlock);
    }
    return true;
}

bool CWriteBack::DeleteKey(std::uint8_t bSlot)
{
    return Commit() == KOVR_OK && m_Token.DeleteKey(bSlot);
}

int CWriteBack::GetSecurityState()
{
    if (m_iSecurityState < 0)
        m_iSecurityState = m_Token.GetSecurityState();
    return m_iSecurityState;
}

void CWriteBack::NoteChange(std::uint8_t bArea)
{
    for (const PENDING_AREA &pending : m_vecPending)
        if (pending.bArea == bArea)
            return;
    m_vecPending.push_back(PENDING_AREA{bArea, m_dwStepStatus});
}

bool CWriteBack::CommitArea(std::uint8_t bArea)
{
    std::uint8_t abImage[device::kAreaSize] = {};
    for (int i = 0; i < device::kBlocksPerArea; ++i)
        if (m_aBlocks[bArea][i].bHeld)
            std::memcpy(abImage + i * device::kBlockSize, m_aBlocks[bArea][i].abData,
                        device::kBlockSize);
    if (!m_Token.WriteArea(bArea, abImage, m_abChanged[bArea]) &&
        !AreaHolds(bArea, abImage))
        return false;
    std::memset(m_abChanged[bArea], 0, device::kAreaSize);
    m_abCommitted[bArea] = 1;
    return true;
}

bool CWriteBack::AreaHolds(std::uint8_t bArea, const std::uint8_t *pImage)
{
    // A rewrite whose last reply was lost may have been completed: the area
    // read afresh tells.
    std::uint8_t abNow[device::kAreaSize];
    for (int i = 0; i < device::kBlocksPerArea; ++i)
        if (!m_Token.ReadBlock(bArea, std::uint8_t(i), abNow + i * device::kBlockSize))
            return false;
    for (int i = 0; i < device::kAreaSize; ++i)
        if (m_abChanged[bArea][i] != 0 && abNow[i] != pImage[i])
            return false;
    return true;
}

KOVR_STATUS CWriteBack::Commit()
{
    std::vector<PENDING_AREA> vecOrder = m_vecPending;
    if (m_eOrder == CommitOrder::DataFirst)
        std::stable_partition(vecOrder.begin(), vecOrder.end(), [](const PENDING_AREA &pending) {
            return pending.bArea != kMetadataArea;
        });
    m_vecPending.clear();
    for (const PENDING_AREA &pending : vecOrder)
        if (!CommitArea(pending.bArea)) {
            Discard();
            return pending.dwFailStatus;
        }
    return KOVR_OK;
}

void CWriteBack::Discard()
{
    // What the token did not take is forgotten, so later reads ask it again.
    for (int a = 0; a < device::kAreaCount; ++a)
        for (int i = 0; i < device::kBlocksPerArea; ++i) {
            const std::uint8_t *pChanged = m_abChanged[a] + i * device::kBlockSize;
            if (std::any_of(pChanged, pChanged + device::kBlockSize,
                            [](std::uint8_t b) { return b != 0; }))
                m_aBlocks[a][i].bHeld = false;
        }
    std::memset(m_abChanged, 0, sizeof m_abChanged);
    m_vecPending.clear();
}

bool CWriteBack::AnyCommitted() const
{
    return std::any_of(std::begin(m_abCommitted), std::end(m_abCommitted),
                       [](std::uint8_t b) { return b != 0; });
}

} // namespace kovrand::fs
