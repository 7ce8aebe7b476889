// The TEA-family block function: 32 rounds over two little-endian 32-bit
// words under four key words. Its mix adds the three terms and brings key
// and sum in by XOR, so it is not interchangeable with classic TEA.
#pragma once

#include <cstdint>

namespace kovrand::crypto {

constexpr int kTeaBlockSize = 8;
constexpr int kTeaKeySize = 16;

// Key words K0..K3 from 16 key bytes, little-endian.
void TeaKeyWords(const std::uint8_t *pKey, std::uint32_t *pdwKey);

void TeaEncryptBlock(const std::uint32_t *pdwKey, const std::uint8_t *pSrc, std::uint8_t *pDst);
void TeaDecryptBlock(const std::uint32_t *pdwKey, const std::uint8_t *pSrc, std::uint8_t *pDst);

} // namespace kovrand::crypto
