// SPDX-License-Identifier: BSD-2-Clause
#include "fs/write_back.h"

#include <algorithm>
#include <cstring>

#include "fs/fs_layout.h"

namespace kovrand::fs {

namespace {

// Stands in for the token while an operation runs, holding area bytes in memory with two marks per
// byte: known, when read from the token, and changed, when written but not yet stored. Reads fetch
// only blocks with bytes not yet held, and writes only gather. Commit then rewrites the pending
// areas one by one, and each area stored becomes known content. A failure drops whatever is still
// marked changed, so the next read asks the token again.
bool AnySet(const std::uint8_t *p, int iLength)
{
    return std::any_of(p, p + iLength, [](std::uint8_t b) { return b != 0; });
}

} // namespace

bool CWriteBack::Fetch(std::uint8_t bArea, int iBlock)
{
    std::uint8_t abRead[device::kBlockSize];
    if (!m_Token.ReadBlock(bArea, std::uint8_t(iBlock), abRead))
        return false;
    const int iStart = iBlock * device::kBlockSize;
    for (int i = 0; i < device::kBlockSize; ++i) {
        // A gathered write is newer than the token's byte, so the fetch fills in only the others.
        if (m_abChanged[bArea][iStart + i] == 0)
            m_abBytes[bArea][iStart + i] = abRead[i];
        m_abKnown[bArea][iStart + i] = 1;
    }
    return true;
}

bool CWriteBack::ReadBytes(std::uint8_t bArea, int iOffset, std::uint8_t *pBytes, int iLength)
{
    if (!InArea(bArea, iOffset, iLength))
        return false;
    if (iLength == 0)
        return true;
    const int iFirst = iOffset / device::kBlockSize;
    const int iLast = (iOffset + iLength - 1) / device::kBlockSize;
    for (int iBlock = iFirst; iBlock <= iLast; ++iBlock) {
        const int iFrom = std::max(iOffset, iBlock * device::kBlockSize);
        const int iTo = std::min(iOffset + iLength, (iBlock + 1) * device::kBlockSize);
        bool bHeld = true;
        // Only the bytes asked for count: a block written in part needs no token read if the
        // request stays within the written part.
        for (int i = iFrom; i < iTo && bHeld; ++i)
            bHeld = m_abKnown[bArea][i] != 0 || m_abChanged[bArea][i] != 0;
        if (!bHeld && !Fetch(bArea, iBlock))
            return false;
    }
    std::memcpy(pBytes, m_abBytes[bArea] + iOffset, std::size_t(iLength));
    return true;
}

bool CWriteBack::WriteBytes(std::uint8_t bArea, int iOffset, const std::uint8_t *pBytes,
                            int iLength)
{
    if (!InArea(bArea, iOffset, iLength))
        return false;
    bool bChanged = false;
    for (int i = 0; i < iLength; ++i) {
        std::uint8_t &bByte = m_abBytes[bArea][iOffset + i];
        std::uint8_t &bWritten = m_abChanged[bArea][iOffset + i];
        // A byte not held yet is marked changed even if the token may have the same value, since
        // finding out would cost a read.
        const bool bHeld = bWritten != 0 || m_abKnown[bArea][iOffset + i] != 0;
        if (bHeld && bByte == pBytes[i])
            continue;
        bByte = pBytes[i];
        bWritten = 1;
        bChanged = true;
    }
    if (bChanged)
        NoteChange(bArea);
    return true;
}

bool CWriteBack::ReadBlock(std::uint8_t bArea, std::uint8_t bBlock, std::uint8_t *pBlock)
{
    if (bArea >= device::kAreaCount || bBlock >= device::kBlocksPerArea)
        return m_Token.ReadBlock(bArea, bBlock, pBlock);
    return ReadBytes(bArea, bBlock * device::kBlockSize, pBlock, device::kBlockSize);
}

bool CWriteBack::WriteBlock(std::uint8_t bArea, std::uint8_t bBlock, const std::uint8_t *pBlock)
{
    if (bBlock >= device::kBlocksPerArea)
        return false;
    return WriteBytes(bArea, bBlock * device::kBlockSize, pBlock, device::kBlockSize);
}

device::AreaWrite CWriteBack::WriteArea(std::uint8_t bArea, const std::uint8_t *pImage,
                                        const std::uint8_t *pChanged, std::uint8_t *)
{
    if (bArea >= device::kAreaCount)
        return device::AreaWrite::Failed;
    for (int i = 0; i < device::kAreaSize; ++i)
        if (pChanged[i] != 0)
            WriteBytes(bArea, i, pImage + i, 1);
    // Written means gathered here; the token sees the bytes at the next commit.
    return device::AreaWrite::Written;
}

bool CWriteBack::DeleteKey(std::uint8_t bSlot)
{
    // Gathered writes go out first, so the key is deleted only after they are stored, and a failed
    // commit leaves the key alone.
    return Commit() == KOVR_OK && m_Token.DeleteKey(bSlot);
}

int CWriteBack::GetSecurityState()
{
    // A negative value means not asked yet; after the first non-negative reply the token is not
    // asked again.
    if (m_iSecurityState < 0)
        m_iSecurityState = m_Token.GetSecurityState();
    return m_iSecurityState;
}

void CWriteBack::NoteChange(std::uint8_t bArea)
{
    // An area's first change fixes both its place in the commit order and the status reported if
    // it fails; later step statuses do not alter them.
    for (const PENDING_AREA &pending : m_vecPending)
        if (pending.bArea == bArea)
            return;
    m_vecPending.push_back(PENDING_AREA{bArea, m_dwStepStatus});
}

void CWriteBack::Learn(std::uint8_t bArea, const std::uint8_t *pArea)
{
    std::memcpy(m_abBytes[bArea], pArea, device::kAreaSize);
    std::memset(m_abKnown[bArea], 1, device::kAreaSize);
    std::memset(m_abChanged[bArea], 0, device::kAreaSize);
}

bool CWriteBack::CommitArea(std::uint8_t bArea)
{
    if (!AnySet(m_abChanged[bArea], device::kAreaSize))
        return true;
    // The rewrite hands back the whole area as the token now holds it, so
    // later reads of the operation need no token traffic.
    std::uint8_t abArea[device::kAreaSize];
    switch (m_Token.WriteArea(bArea, m_abBytes[bArea], m_abChanged[bArea], abArea)) {
    case device::AreaWrite::AlreadyHeld:
        // The token already had these bytes, so the area is learned but not counted as committed.
        Learn(bArea, abArea);
        return true;
    case device::AreaWrite::Written:
        Learn(bArea, abArea);
        break;
    case device::AreaWrite::Failed:
        // If the area does hold the changes after all, the failure is treated as a completed write
        // and the area counts as committed.
        if (!AreaHolds(bArea))
            return false;
        break;
    }
    m_abCommitted[bArea] = 1;
    return true;
}

bool CWriteBack::AreaHolds(std::uint8_t bArea)
{
    // A rewrite whose last reply was lost may have been completed: the area
    // read afresh tells.
    std::uint8_t abNow[device::kAreaSize];
    for (int i = 0; i < device::kBlocksPerArea; ++i)
        if (!m_Token.ReadBlock(bArea, std::uint8_t(i), abNow + i * device::kBlockSize))
            return false;
    // Only changed bytes are compared, as the others were not part of the write.
    for (int i = 0; i < device::kAreaSize; ++i)
        if (m_abChanged[bArea][i] != 0 && abNow[i] != m_abBytes[bArea][i])
            return false;
    Learn(bArea, abNow);
    return true;
}

KOVR_STATUS CWriteBack::Commit()
{
    std::vector<PENDING_AREA> vecOrder = m_vecPending;
    // The partition keeps the order among data areas: pending areas 1, 3, 2 are committed as 3, 2,
    // 1.
    if (m_eOrder == CommitOrder::DataFirst)
        std::stable_partition(vecOrder.begin(), vecOrder.end(), [](const PENDING_AREA &pending) {
            return pending.bArea != kMetadataArea;
        });
    m_vecPending.clear();
    for (const PENDING_AREA &pending : vecOrder)
        if (!CommitArea(pending.bArea)) {
            // Areas committed earlier in this loop stay on the token; only the failed area and
            // those after it are dropped.
            Discard();
            return pending.dwFailStatus;
        }
    return KOVR_OK;
}

void CWriteBack::Discard()
{
    // What the token did not take is forgotten, so later reads ask it again.
    for (int a = 0; a < device::kAreaCount; ++a)
        for (int i = 0; i < device::kAreaSize; ++i)
            if (m_abChanged[a][i] != 0) {
                // The held value is the dropped one, so it must not pass as known; bytes that were
                // only read stay known.
                m_abKnown[a][i] = 0;
                m_abChanged[a][i] = 0;
            }
    m_vecPending.clear();
}

bool CWriteBack::AnyCommitted() const { return AnySet(m_abCommitted, device::kAreaCount); }

} // namespace kovrand::fs
