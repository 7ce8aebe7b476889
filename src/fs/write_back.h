// SPDX-License-Identifier: BSD-2-Clause
// The write-back of one file-system operation, on the token device's seam.
// Each block is read from the token at most once; later reads, and reads of
// blocks the operation changed, are served from the operation's copy. Block
// writes are gathered per area and each changed area is committed by one
// area rewrite, in the order in which the operation first changed the areas
// (or with the data areas first, for a creation). Key-slot deletions commit
// what is gathered before them, so they keep their place among the commits.
// A rewrite that reports a failure is checked against the token, which may
// have completed it while its reply was lost.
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
    bool WriteArea(std::uint8_t bArea, const std::uint8_t *pImage,
                   const std::uint8_t *pChanged) override;
    bool DeleteKey(std::uint8_t bSlot) override;
    int GetAreaCount() override { return m_Token.GetAreaCount(); }
    // Asked once per operation: only commands outside the file system change it.
    int GetSecurityState() override;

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
    struct BLOCK_COPY {
        bool bHeld = false;
        std::uint8_t abData[device::kBlockSize] = {};
    };
    struct PENDING_AREA {
        std::uint8_t bArea = 0;
        KOVR_STATUS dwFailStatus = KOVR_E_REFUSED;
    };
    static bool InRange(std::uint8_t bArea, std::uint8_t bBlock)
    {
        return bArea < device::kAreaCount && bBlock < device::kBlocksPerArea;
    }
    void NoteChange(std::uint8_t bArea);
    bool CommitArea(std::uint8_t bArea);
    bool AreaHolds(std::uint8_t bArea, const std::uint8_t *pImage);

    device::CTokenDevice &m_Token;
    BLOCK_COPY m_aBlocks[device::kAreaCount][device::kBlocksPerArea];
    // Non-zero for the bytes the operation changed, per area.
    std::uint8_t m_abChanged[device::kAreaCount][device::kAreaSize] = {};
    std::vector<PENDING_AREA> m_vecPending;
    std::uint8_t m_abCommitted[device::kAreaCount] = {};
    KOVR_STATUS m_dwStepStatus = KOVR_E_REFUSED;
    CommitOrder m_eOrder = CommitOrder::AsChanged;
    int m_iSecurityState = -1;
};

} // namespace kovrand::fs
