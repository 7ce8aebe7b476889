// SPDX-License-Identifier: BSD-2-Clause
// The TEA-family block function: 32 rounds over two little-endian 32-bit
// words under four key words. Its mix adds the three terms and brings key
// and sum in by XOR, so it is not interchangeable with classic TEA.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovrand::crypto {

constexpr int kTeaBlockSize = 8;
constexpr int kTeaKeySize = 16;

// Key words K0..K3 from 16 key bytes, little-endian.
void TeaKeyWords(const std::uint8_t *pKey, std::uint32_t *pdwKey);

void TeaEncryptBlock(const std::uint32_t *pdwKey, const std::uint8_t *pSrc, std::uint8_t *pDst);
void TeaDecryptBlock(const std::uint32_t *pdwKey, const std::uint8_t *pSrc, std::uint8_t *pDst);

// Independent blocks go through together in groups of this many: the round
// function of one block waits on its previous half-round, so a block alone
// leaves most of the processor idle.
constexpr std::size_t kTeaParallelBlocks = 8;

// iBlocks independent blocks (ECB): the same bytes as TeaEncryptBlock or
// TeaDecryptBlock block by block. pSrc and pDst are the same area or do not
// overlap.
void TeaEncryptBlocks(const std::uint32_t *pdwKey, const std::uint8_t *pSrc, std::uint8_t *pDst,
                      std::size_t iBlocks);
void TeaDecryptBlocks(const std::uint32_t *pdwKey, const std::uint8_t *pSrc, std::uint8_t *pDst,
                      std::size_t iBlocks);

} // namespace kovrand::crypto
