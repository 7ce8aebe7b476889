// SPDX-License-Identifier: BSD-2-Clause
// The write-back of one file-system transaction, on the token device's seam.
// It keeps the bytes of token memory that the operation has learned (read,
// or committed) and the bytes it has written, per area. A read is served
// from what is held; a block is read from the token only for bytes that are
// neither, and at most once. Writes are gathered as bytes, never read first:
// the area rewrite reads the whole area itself and puts them in. Each
// changed area is committed by one rewrite, in the order in which the
// operation first changed the areas (or with the data areas first, for a
// creation). Key-slot deletions commit what is gathered before them, so they
// keep their place among the commits. A rewrite that reports a failure is
// checked against the token, which may have completed it while its reply was
// lost.
#pragma once

#include <cstdint>
#include <vector>

#include "device/token_device.h"
#include "kovrandapi.h"

namespace kovrand::fs {

enum class CommitOrder { AsChanged, DataFirst };

class CWriteBack : public device::CTokenDevice {
public:
    explicit CWriteBack(device::CTokenDevice &token) : m_Token(token) {}

    bool ReadBlock(std::uint8_t bArea, std::uint8_t bBlock, std::uint8_t *pBlock) override;
    // Gathers the block; nothing reaches the token before Commit.
    bool WriteBlock(std::uint8_t bArea, std::uint8_t bBlock, const std::uint8_t *pBlock) override;
    // Gathers the marked bytes (Written); pArea is not filled.
    device::AreaWrite WriteArea(std::uint8_t bArea, const std::uint8_t *pImage,
                                const std::uint8_t *pChanged, std::uint8_t *pArea) override;
    bool DeleteKey(std::uint8_t bSlot) override;
    int GetAreaCount() override { return m_Token.GetAreaCount(); }
    // Asked once per transaction: only commands outside the file system change it.
    int GetSecurityState() override;

    // iLength bytes of one area from iOffset on.
    bool ReadBytes(std::uint8_t bArea, int iOffset, std::uint8_t *pBytes, int iLength);
    // Gathers iLength bytes of one area; a byte equal to what the token is
    // known to hold is no change.
    bool WriteBytes(std::uint8_t bArea, int iOffset, const std::uint8_t *pBytes, int iLength);

    // The status that the following steps give when their changes cannot be
    // stored; an area takes the status of the step that first changed it.
    void SetStepStatus(KOVR_STATUS status) { m_dwStepStatus = status; }
    void SetCommitOrder(CommitOrder eOrder) { m_eOrder = eOrder; }

    bool HasGathered() const { return !m_vecPending.empty(); }
    // Commits every gathered area; 0, or the status of the area that failed
    // (what was gathered after it is dropped).
    KOVR_STATUS Commit();
    void Discard();
    bool WasCommitted(std::uint8_t bArea) const { return m_abCommitted[bArea] != 0; }
    bool AnyCommitted() const;

private:
    struct PENDING_AREA {
        std::uint8_t bArea = 0;
        KOVR_STATUS dwFailStatus = KOVR_E_REFUSED;
    };
    static bool InArea(std::uint8_t bArea, int iOffset, int iLength)
    {
        return bArea < device::kAreaCount && iOffset >= 0 && iLength >= 0 &&
               iOffset + iLength <= device::kAreaSize;
    }
    bool Fetch(std::uint8_t bArea, int iBlock);
    void NoteChange(std::uint8_t bArea);
    bool CommitArea(std::uint8_t bArea);
    bool AreaHolds(std::uint8_t bArea);
    void Learn(std::uint8_t bArea, const std::uint8_t *pArea);

    device::CTokenDevice &m_Token;
    // Per area: the operation's view of each byte, whether the token is
    // known to hold it, and whether the operation wrote it (not yet committed).
    std::uint8_t m_abBytes[device::kAreaCount][device::kAreaSize] = {};
    std::uint8_t m_abKnown[device::kAreaCount][device::kAreaSize] = {};
    std::uint8_t m_abChanged[device::kAreaCount][device::kAreaSize] = {};
    std::vector<PENDING_AREA> m_vecPending;
    std::uint8_t m_abCommitted[device::kAreaCount] = {};
    KOVR_STATUS m_dwStepStatus = KOVR_E_REFUSED;
    CommitOrder m_eOrder = CommitOrder::AsChanged;
    int m_iSecurityState = -1;
};

} // namespace kovrand::fs
