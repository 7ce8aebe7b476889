// SPDX-License-Identifier: BSD-2-Clause
// The file system's operations on the token (CTokenDevice): block reads,
// and memory written only through the token's area rewrite.
#include "device/hid_token_device.h"

#include <cstring>

namespace kovrand::device {

bool CHidTokenDevice::ReadBlock(std::uint8_t bArea, std::uint8_t bBlock, std::uint8_t *pBlock)
{
    return ReadCommitted(bArea, bBlock, pBlock).Ok();
}

bool CHidTokenDevice::WriteBlock(std::uint8_t bArea, std::uint8_t bBlock,
                                 const std::uint8_t *pBlock)
{
    if (bArea > kAreaCount - 1 || bBlock > kBlocksPerArea - 1)
        return false;
    std::uint8_t abImage[kAreaSize] = {};
    std::uint8_t abChanged[kAreaSize] = {};
    std::memcpy(abImage + bBlock * kBlockSize, pBlock, kBlockSize);
    std::memset(abChanged + bBlock * kBlockSize, 1, kBlockSize);
    return WriteArea(bArea, abImage, abChanged, nullptr) != AreaWrite::Failed;
}

// The token's area rewrite: command 7 (area, 0) opens it, all eight blocks
// are read, the eight blocks of the new image are written from block 7 down,
// and command 7 (0, 1) completes it. Until then the token keeps the old area.
// The reads are where the caller's bytes meet the rest of the area: a caller
// needs no read of its own before. When the bytes change nothing, the rewrite
// stops after its reads and is never completed.
AreaWrite CHidTokenDevice::WriteArea(std::uint8_t bArea, const std::uint8_t *pImage,
                                     const std::uint8_t *pChanged, std::uint8_t *pArea)
{
    if (bArea > kAreaCount - 1)
        return AreaWrite::Failed;
    if (!OpenRewrite(bArea).Ok())
        return AreaWrite::Failed;
    std::uint8_t abRead[kAreaSize];
    for (int i = 0; i < kBlocksPerArea; ++i)
        if (!ReadCommitted(bArea, std::uint8_t(i), abRead + i * kBlockSize).Ok())
            return AreaWrite::Failed; // the rewrite stays open: the token discards it
    std::uint8_t abImage[kAreaSize];
    std::memcpy(abImage, abRead, sizeof abImage);
    for (int i = 0; i < kAreaSize; ++i)
        if (pChanged[i] != 0)
            abImage[i] = pImage[i];
    if (pArea != nullptr)
        std::memcpy(pArea, abImage, sizeof abImage);
    if (std::memcmp(abImage, abRead, sizeof abImage) == 0)
        return AreaWrite::AlreadyHeld;
    for (int i = kBlocksPerArea - 1; i >= 0; --i)
        if (!StageBlock(std::uint8_t(i), abImage + i * kBlockSize).Ok())
            return AreaWrite::Failed;
    return CompleteRewrite().Ok() ? AreaWrite::Written : AreaWrite::Failed;
}

bool CHidTokenDevice::DeleteKey(std::uint8_t bSlot) { return EraseKeySlot(bSlot).Ok(); }

} // namespace kovrand::device
