// SPDX-License-Identifier: BSD-2-Clause
// The abstract block cipher: what the file operations and the entry points
// need from a cipher, whatever its block function. Errors are raised as
// std::runtime_error with the fixed messages of cipher_messages.h.
#pragma once

#include <cstdint>

#include "crypto/block_engine.h"

namespace kovrand::crypto {

class CBlockCipher {
public:
    CBlockCipher() = default;
    virtual ~CBlockCipher() = default;
    CBlockCipher(const CBlockCipher &) = delete;
    CBlockCipher &operator=(const CBlockCipher &) = delete;

    // The 32-byte header that starts every file this cipher encrypts; the
    // caller zeroes it first.
    virtual void FillFileHeader(std::uint8_t *pHeader) = 0;
    // uLength bytes, a whole number of blocks. With pEngine given, a cipher
    // that can may hand every block to it instead of its own key.
    virtual void Encrypt(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uLength,
                         IBlockEngine *pEngine = nullptr) = 0;
    virtual void Decrypt(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uLength,
                         IBlockEngine *pEngine = nullptr) = 0;
    // Starts a new message: the chain register goes back to the vector.
    virtual void ResetChain() = 0;

protected:
    bool m_bInitialized = false;
};

} // namespace kovrand::crypto
