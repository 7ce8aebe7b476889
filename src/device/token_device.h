// SPDX-License-Identifier: BSD-2-Clause
// The device table's abstract base: the only way the file system reaches
// the token.
#pragma once

#include <cstdint>

#include "device/token_geometry.h"

namespace kovrand::device {

// What an area rewrite did: wrote the area and completed the rewrite, found
// that the area already holds the bytes and completed nothing, or failed.
enum class AreaWrite { Written, AlreadyHeld, Failed };

class CTokenDevice {
public:
    virtual ~CTokenDevice() = default;
    // One 64-byte memory block.
    virtual bool ReadBlock(std::uint8_t bArea, std::uint8_t bBlock, std::uint8_t *pBlock) = 0;
    // Rewrites the whole area that holds the block.
    virtual bool WriteBlock(std::uint8_t bArea, std::uint8_t bBlock,
                            const std::uint8_t *pBlock) = 0;
    // Rewrites an area once: the bytes of the kAreaSize-byte image whose
    // entry in pChanged is non-zero replace what the token holds; the rest
    // stays as read inside the rewrite. When the area already holds those
    // bytes nothing is written and the rewrite is never completed, so the
    // token keeps the area (AlreadyHeld). pArea, when not null, receives the
    // area as read inside the rewrite with the bytes put in: what the token
    // holds after Written or AlreadyHeld.
    virtual AreaWrite WriteArea(std::uint8_t bArea, const std::uint8_t *pImage,
                                const std::uint8_t *pChanged, std::uint8_t *pArea) = 0;
    virtual bool DeleteKey(std::uint8_t bSlot) = 0;
    virtual int GetAreaCount() = 0;
    // The token's security state 0..255, or -1 when it cannot be read.
    virtual int GetSecurityState() = 0;
};

} // namespace kovrand::device
