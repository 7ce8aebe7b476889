// SPDX-License-Identifier: BSD-2-Clause
// The device table's abstract base: the only way the file system reaches
// the token.
#pragma once

#include <cstdint>

#include "device/token_geometry.h"

namespace kovrand::device {

class CTokenDevice {
public:
    virtual ~CTokenDevice() = default;
    // One 64-byte memory block.
    virtual bool ReadBlock(std::uint8_t bArea, std::uint8_t bBlock, std::uint8_t *pBlock) = 0;
    // Rewrites the whole area that holds the block.
    virtual bool WriteBlock(std::uint8_t bArea, std::uint8_t bBlock, const std::uint8_t *pBlock) = 0;
    // Rewrites an area once: the bytes of the kAreaSize-byte image whose
    // entry in pChanged is non-zero replace what the token holds; the rest
    // stays as read inside the rewrite.
    virtual bool WriteArea(std::uint8_t bArea, const std::uint8_t *pImage,
                           const std::uint8_t *pChanged) = 0;
    virtual bool DeleteKey(std::uint8_t bSlot) = 0;
    virtual int GetAreaCount() = 0;
    // The token's security state 0..255, or -1 when it cannot be read.
    virtual int GetSecurityState() = 0;
};

} // namespace kovrand::device
