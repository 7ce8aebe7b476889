// SPDX-License-Identifier: BSD-2-Clause
// A block function whose key the host does not hold: the token enciphers
// each block with the key of one of its slots. The cipher hands its ECB
// blocks to such an engine; the entry points make one over the device, so
// the cipher itself knows nothing of tokens.
#pragma once

#include <cstdint>

namespace kovrand::crypto {

// Directions of an engine's block, as the token's block command takes them.
constexpr std::uint8_t kTokenEncrypt = 1;
constexpr std::uint8_t kTokenDecrypt = 2;

class IBlockEngine {
public:
    IBlockEngine() = default;
    virtual ~IBlockEngine() = default;
    IBlockEngine(const IBlockEngine &) = delete;
    IBlockEngine &operator=(const IBlockEngine &) = delete;

    // One 8-byte block in place, in direction kTokenEncrypt or
    // kTokenDecrypt. False when the engine failed the block.
    virtual bool TransformBlock(std::uint8_t bDirection, std::uint8_t *pBlock) = 0;
};

} // namespace kovrand::crypto
