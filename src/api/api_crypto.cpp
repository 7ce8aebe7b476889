// SPDX-License-Identifier: BSD-2-Clause
// Cryptography: MD5 and HMAC-MD5 on the host, and the two TEA entry points
// (host key, or the key of a token slot) with their hexadecimal text form.
#include <cstring>
#include <new>
#include <vector>

#include "crypto/cipher_messages.h"
#include "crypto/hex.h"
#include "crypto/md5.h"
#include "crypto/secure_wipe.h"
#include "crypto/tea_cipher.h"
#include "api/export_guard.h"
#include "api/token_block_engine.h"
#include "device/token_context.h"
#include "kovrandapi.h"

using kovrand::CTokenContext;
using kovrand::api::Guarded;
using kovrand::api::WithContext;
using kovrand::device::CHidTokenDevice;
namespace crypto = kovrand::crypto;

namespace {

constexpr std::uint8_t kTeaKeyLen = 16;
constexpr std::int32_t kBlock = crypto::kTeaBlockSize;
constexpr std::int32_t kTextBlock = 2 * kBlock; // one block as text
// The longest plaintext whose text length still fits the 32-bit output
// length (larger inputs would report a wrapped size).
constexpr std::int32_t kMaxPlainLength = 2147483640;
constexpr std::int32_t kMaxQueryLength = 2147483639;
constexpr std::uint8_t kZeroVector[kBlock] = {};

// Plaintext or ciphertext of one call; cleared when the call ends.
class CWorkArea {
public:
    explicit CWorkArea(std::size_t iSize) : m_vecBytes(iSize) {}
    ~CWorkArea() { crypto::SecureWipe(m_vecBytes.data(), m_vecBytes.size()); }
    std::uint8_t *Data() { return m_vecBytes.data(); }

private:
    std::vector<std::uint8_t> m_vecBytes;
};

// Output size for a null output buffer; the terminating zero of the text
// is not counted.
KOVR_STATUS SizeQuery(std::int32_t iDirection, std::int32_t iInLen, std::uint32_t *puOutLen)
{
    switch (iDirection) {
    case TEA_ENCRYPT:
        if (iInLen < 0 || iInLen > kMaxQueryLength)
            return KOVR_E_INVALID_ARG;
        *puOutLen = 2 * std::uint32_t(iInLen - iInLen % kBlock + kBlock);
        return KOVR_OK;
    case TEA_DECRYPT:
        if (iInLen < 0 || iInLen % kTextBlock != 0)
            return KOVR_E_INVALID_ARG;
        *puOutLen = std::uint32_t(iInLen / 2);
        return KOVR_OK;
    default:
        return KOVR_OK;
    }
}

// Count padding comes off by its look: a last byte v of 1..7 preceded by
// v - 1 more bytes of value v. The ciphertext carries no length.
std::uint32_t UnpaddedLength(const std::uint8_t *pData, std::uint32_t uLength)
{
    const std::uint8_t v = pData[uLength - 1];
    if (v < 1 || v >= kBlock)
        return uLength;
    for (std::uint32_t i = 1; i <= v; ++i)
        if (pData[uLength - i] != v)
            return uLength;
    return uLength - v;
}

// The operation itself, after the entry point's own checks. The output is
// written only once everything succeeded; a block that the token failed
// raises CTokenBlockError before that.
KOVR_STATUS RunTea(crypto::CTeaCipher &cipher, std::int32_t iDirection, const void *pInData,
                   std::int32_t iInLen, void *pOutData, std::uint32_t *puOutLen,
                   crypto::IBlockEngine *pEngine)
{
    if (iDirection == TEA_ENCRYPT) {
        if (iInLen < 1 || iInLen > kMaxPlainLength)
            return KOVR_E_INVALID_ARG;
        const std::uint32_t uPadded = (std::uint32_t(iInLen) + kBlock - 1) / kBlock * kBlock;
        CWorkArea work(uPadded);
        std::memcpy(work.Data(), pInData, std::size_t(iInLen));
        cipher.ResetChain();
        cipher.Pad(work.Data(), iInLen);
        cipher.Encrypt(work.Data(), work.Data(), uPadded, pEngine);
        crypto::HexEncode(work.Data(), uPadded, static_cast<char *>(pOutData));
        *puOutLen = 2 * uPadded;
        return KOVR_OK;
    }
    if (iDirection == TEA_DECRYPT) {
        if (iInLen < 1 || iInLen % kTextBlock != 0)
            return KOVR_E_INVALID_ARG;
        const std::uint32_t uBytes = std::uint32_t(iInLen / 2);
        CWorkArea work(uBytes);
        if (!crypto::HexDecode(static_cast<const char *>(pInData), uBytes, work.Data()))
            return KOVR_E_INVALID_ARG;
        cipher.ResetChain();
        cipher.Decrypt(work.Data(), work.Data(), uBytes, pEngine);
        const std::uint32_t uLength = UnpaddedLength(work.Data(), uBytes);
        std::memcpy(pOutData, work.Data(), uLength);
        *puOutLen = uLength;
        return KOVR_OK;
    }
    return KOVR_E_INVALID_ARG;
}

} // namespace

extern "C" {

void *KOVR_CALL MD5_Hash(const void *pInput, uint32_t iInputLen, void *pDigest)
{
    // Nothing to write to, or nothing to read: the caller gets null back
    // instead of a crash.
    if (pDigest == nullptr || (pInput == nullptr && iInputLen != 0))
        return nullptr;
    crypto::Md5Digest(pInput, iInputLen, static_cast<std::uint8_t *>(pDigest));
    return pDigest;
}

void *KOVR_CALL MD5_HMAC(const void *pText, uint32_t iTextLen, const void *pMacKey,
                         uint32_t uMacKeyLen, void *pInnerState, void *pOuterState, void *pDigest)
{
    if (pDigest == nullptr || (pText == nullptr && iTextLen != 0) ||
        (pMacKey == nullptr && uMacKeyLen != 0))
        return nullptr;
    crypto::HmacMd5(pText, iTextLen, pMacKey, uMacKeyLen, static_cast<std::uint8_t *>(pInnerState),
                    static_cast<std::uint8_t *>(pOuterState), static_cast<std::uint8_t *>(pDigest));
    return pDigest;
}

KOVR_STATUS KOVR_CALL TEA(int32_t iDirection, const void *pKey, uint32_t bKeyLen,
                          const void *pInData, const int32_t *piInLen, void *pOutData,
                          uint32_t *puOutLen)
{
    return Guarded(KOVR_E_INVALID_ARG, [&]() -> KOVR_STATUS {
        if (piInLen == nullptr || puOutLen == nullptr || std::uint8_t(bKeyLen) != kTeaKeyLen)
            return KOVR_E_INVALID_ARG;
        if (pOutData == nullptr)
            return SizeQuery(iDirection, *piInLen, puOutLen);
        if (pKey == nullptr || pInData == nullptr)
            return KOVR_E_INVALID_ARG;

        // The key text ends at its first zero byte; the rest stays zero.
        std::uint8_t abKey[kTeaKeyLen] = {};
        const auto *pKeyText = static_cast<const std::uint8_t *>(pKey);
        for (std::size_t i = 0; i < kTeaKeyLen && pKeyText[i] != 0; ++i)
            abKey[i] = pKeyText[i];
        crypto::CTeaCipher cipher;
        cipher.Initialize(abKey, kTeaKeyLen, kZeroVector, crypto::kModeEcb, crypto::kPaddingCount);
        crypto::SecureWipe(abKey, sizeof abKey);
        return RunTea(cipher, iDirection, pInData, *piInLen, pOutData, puOutLen, nullptr);
    });
}

KOVR_STATUS KOVR_CALL kovr_TEA(KOVR_CONTEXT pContext, int32_t iDirection, uint32_t bKeySlot,
                               const void *pInData, const int32_t *piInLen, void *pOutData,
                               uint32_t *puOutLen)
{
    return WithContext(
        pContext,
        [&](CTokenContext &context) -> KOVR_STATUS {
            const std::uint8_t bSlot = std::uint8_t(bKeySlot);
            if (bSlot >= kovrand::device::kKeySlotCount)
                return KOVR_E_INVALID_ARG;
            if (pOutData == nullptr && piInLen != nullptr) {
                if (puOutLen == nullptr)
                    return KOVR_E_INVALID_ARG;
                return SizeQuery(iDirection, *piInLen, puOutLen);
            }
            if (piInLen == nullptr || pInData == nullptr || *piInLen < 1 || puOutLen == nullptr)
                return KOVR_E_INVALID_ARG;

            CHidTokenDevice &device = *context.m_pDevice;
            // A state that cannot be read does not stop the call here: the key
            // table and the blocks are asked next and fail on their own.
            if (device.GetSecurityState() == 0)
                return KOVR_E_REFUSED;
            std::uint8_t abTable[kovrand::device::kKeySlotCount];
            if (!device.GetKeyTable(abTable).Ok())
                return KOVR_E_REFUSED;
            if (abTable[bSlot] == 0)
                return KOVR_E_SLOT_EMPTY;

            // The token holds the key; the host key words are never used.
            static const std::uint8_t abNoKey[kTeaKeyLen] = {};
            crypto::CTeaCipher cipher;
            cipher.Initialize(abNoKey, kTeaKeyLen, kZeroVector, crypto::kModeEcb,
                              crypto::kPaddingCount);
            kovrand::api::CTokenBlockEngine engine(device, bSlot);
            return RunTea(cipher, iDirection, pInData, *piInLen, pOutData, puOutLen, &engine);
        },
        KOVR_E_INVALID_ARG);
}

} // extern "C"
