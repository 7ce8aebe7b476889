// SPDX-License-Identifier: BSD-2-Clause
// The TEA-family cipher: 8-byte blocks under a 16-byte key in ECB, CBC or
// CFB, with three padding rules. In ECB the token can encipher every block
// with the key of one of its slots instead of the host key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/block_cipher.h"
#include "crypto/tea_block.h"

namespace kovrand::crypto {

// The encrypted-file layout: a header, then the padded input as one message.
constexpr int kFileHeaderSize = 32;
// The file operations read through a double buffer in chunks of this size.
constexpr int kFileBufferSize = 1024;
constexpr int kFileChunkSize = 384;
// Both streams of a file operation move the files in pieces of this size:
// the chunks are small, and a system call every few kilobytes would cost
// more than the cipher itself; two pieces still fit a second-level cache.
constexpr std::size_t kFileStreamPiece = std::size_t(128) << 10;

// Operation modes.
constexpr int kModeEcb = 0;
constexpr int kModeCbc = 1;
constexpr int kModeCfb = 2;

// Padding modes: what Pad writes behind the data.
constexpr int kPaddingCount = 0; // each pad byte holds the pad count (1..7)
constexpr int kPaddingSpace = 1; // 0x20
constexpr int kPaddingZero = 2;  // 0x00

class CTeaCipher : public CBlockCipher {
public:
    CTeaCipher();
    ~CTeaCipher() override;

    // Takes the key (repeated cyclically to 16 bytes, at most its first 16
    // used), the 8-byte vector and the two modes. A failing call raises
    // before anything changes.
    void Initialize(const std::uint8_t *pKeyData, std::int32_t iKeyDataLen, const std::uint8_t *pIV,
                    std::int32_t iOperationMode, std::int32_t iPaddingMode);
    std::int32_t GetBlockSize() const;
    // Pads iLength bytes to a whole number of blocks (nothing for a whole
    // number already); pBuffer has room for 7 more bytes. The padded length.
    std::int32_t Pad(std::uint8_t *pBuffer, std::int32_t iLength) const;
    void XorBlock(std::uint8_t *pTarget, const std::uint8_t *pSource) const;
    // One block with the host key; pSrc and pDst may be the same.
    void EncryptBlock(const std::uint8_t *pSrc, std::uint8_t *pDst) const;
    void DecryptBlock(const std::uint8_t *pSrc, std::uint8_t *pDst) const;

    // CBlockCipher. The chain register carries over between calls; an
    // engine serves in ECB only (CTokenBlockError when it fails a block).
    void FillFileHeader(std::uint8_t *pHeader) override;
    void Encrypt(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uLength,
                 IBlockEngine *pEngine = nullptr) override;
    void Decrypt(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uLength,
                 IBlockEngine *pEngine = nullptr) override;
    void ResetChain() override;

    // Raises unless Initialize succeeded.
    void RequireInitialized() const;

private:
    void CheckLength(std::uint32_t uLength) const;
    // The block loops, one per mode and direction; pIn and pOut do not
    // overlap unless they are equal.
    void EncryptEcb(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uBlocks) const;
    void DecryptEcb(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uBlocks) const;
    void EngineEcb(std::uint8_t bDirection, const std::uint8_t *pIn, std::uint8_t *pOut,
                   std::uint32_t uBlocks, IBlockEngine &engine) const;
    void EncryptCbc(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uBlocks);
    void DecryptCbc(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uBlocks);
    void EncryptCfb(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uBlocks);
    void DecryptCfb(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uBlocks);
    void Run(bool bEncrypt, const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uLength,
             IBlockEngine *pEngine);

    const std::int32_t m_iBlockSize;
    const std::int32_t m_iKeySize;
    std::int32_t m_iOperationMode = kModeEcb;
    std::int32_t m_iPaddingMode = kPaddingCount;
    std::unique_ptr<std::uint8_t[]> m_pKeyData; // the expanded key
    std::unique_ptr<std::uint8_t[]> m_pIV;
    std::unique_ptr<std::uint8_t[]> m_pChain; // feedback block of CBC and CFB
    std::uint32_t m_dwKey[4] = {};
};

} // namespace kovrand::crypto
