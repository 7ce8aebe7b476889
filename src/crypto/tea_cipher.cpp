// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/tea_cipher.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "crypto/cipher_messages.h"
#include "crypto/secure_wipe.h"

namespace kovrand::crypto {

namespace {

// The blocks of CBC and CFB decryption go through in runs of this many:
// a few groups of the block function's parallel width, small enough for the
// stack of any caller.
constexpr std::uint32_t kRunBlocks = 4 * kTeaParallelBlocks;

static_assert(kTeaBlockSize == sizeof(std::uint64_t));

inline void Xor8(std::uint8_t *pTarget, const std::uint8_t *pSource)
{
    std::uint64_t qwTarget, qwSource;
    std::memcpy(&qwTarget, pTarget, sizeof qwTarget);
    std::memcpy(&qwSource, pSource, sizeof qwSource);
    qwTarget ^= qwSource;
    std::memcpy(pTarget, &qwTarget, sizeof qwTarget);
}

// True when the two areas share bytes without being the same area: the
// block loops cope with equal areas, not with shifted ones.
bool PartlyOverlap(const std::uint8_t *pIn, const std::uint8_t *pOut, std::uint32_t uLength)
{
    const auto a = reinterpret_cast<std::uintptr_t>(pIn);
    const auto b = reinterpret_cast<std::uintptr_t>(pOut);
    return a != b && a < b + uLength && b < a + uLength;
}

} // namespace

CTeaCipher::CTeaCipher() : m_iBlockSize(kTeaBlockSize), m_iKeySize(kTeaKeySize) {}

CTeaCipher::~CTeaCipher()
{
    if (m_pKeyData)
        SecureWipe(m_pKeyData.get(), std::size_t(m_iKeySize));
    SecureWipe(m_dwKey, sizeof m_dwKey);
}

void CTeaCipher::Initialize(const std::uint8_t *pKeyData, std::int32_t iKeyDataLen,
                            const std::uint8_t *pIV, std::int32_t iOperationMode,
                            std::int32_t iPaddingMode)
{
    if (pKeyData == nullptr)
        throw std::runtime_error(kMsgNoKeyData);
    if (iKeyDataLen < 1)
        throw std::runtime_error(kMsgKeyLength);
    if (iOperationMode < kModeEcb || iOperationMode > kModeCfb)
        throw std::runtime_error(kMsgOperationMode);
    if (iPaddingMode < kPaddingCount || iPaddingMode > kPaddingZero)
        throw std::runtime_error(kMsgPaddingMode);
    if (pIV == nullptr)
        throw std::runtime_error(kMsgNoIV);

    // Allocate before changing anything, so that a failure leaves the
    // previous key, vector and modes in place.
    if (!m_pKeyData)
        m_pKeyData = std::make_unique<std::uint8_t[]>(std::size_t(m_iKeySize));
    if (!m_pIV)
        m_pIV = std::make_unique<std::uint8_t[]>(std::size_t(m_iBlockSize));
    if (!m_pChain)
        m_pChain = std::make_unique<std::uint8_t[]>(std::size_t(m_iBlockSize));

    m_iOperationMode = iOperationMode;
    m_iPaddingMode = iPaddingMode;
    for (std::int32_t i = 0; i < m_iKeySize; ++i)
        m_pKeyData[std::size_t(i)] = pKeyData[i % iKeyDataLen];
    std::memcpy(m_pIV.get(), pIV, std::size_t(m_iBlockSize));
    std::memcpy(m_pChain.get(), pIV, std::size_t(m_iBlockSize));
    TeaKeyWords(m_pKeyData.get(), m_dwKey);
    m_bInitialized = true;
}

void CTeaCipher::RequireInitialized() const
{
    if (!m_bInitialized)
        throw std::runtime_error(kMsgNotInitialized);
}

std::int32_t CTeaCipher::GetBlockSize() const
{
    RequireInitialized();
    return m_iBlockSize;
}

std::int32_t CTeaCipher::Pad(std::uint8_t *pBuffer, std::int32_t iLength) const
{
    RequireInitialized();
    if (iLength < 0)
        throw std::runtime_error(kMsgDataLength);
    const std::int32_t iRest = iLength % m_iBlockSize;
    if (iRest == 0)
        return iLength;
    const std::int32_t iPad = m_iBlockSize - iRest;
    std::uint8_t bPad = 0;
    switch (m_iPaddingMode) {
    case kPaddingCount:
        bPad = std::uint8_t(iPad);
        break;
    case kPaddingSpace:
        bPad = 0x20;
        break;
    default:
        bPad = 0x00;
        break;
    }
    std::memset(pBuffer + iLength, bPad, std::size_t(iPad));
    return iLength + iPad;
}

void CTeaCipher::XorBlock(std::uint8_t *pTarget, const std::uint8_t *pSource) const
{
    RequireInitialized();
    Xor8(pTarget, pSource);
}

void CTeaCipher::EncryptBlock(const std::uint8_t *pSrc, std::uint8_t *pDst) const
{
    TeaEncryptBlock(m_dwKey, pSrc, pDst);
}

void CTeaCipher::DecryptBlock(const std::uint8_t *pSrc, std::uint8_t *pDst) const
{
    TeaDecryptBlock(m_dwKey, pSrc, pDst);
}

void CTeaCipher::FillFileHeader(std::uint8_t *)
{
    // This cipher's files start with 32 zero bytes: the caller's zeroes stay.
}

void CTeaCipher::ResetChain()
{
    RequireInitialized();
    std::memcpy(m_pChain.get(), m_pIV.get(), std::size_t(m_iBlockSize));
}

void CTeaCipher::CheckLength(std::uint32_t uLength) const
{
    RequireInitialized();
    if (uLength == 0 || uLength % std::uint32_t(m_iBlockSize) != 0)
        throw std::runtime_error(kMsgBlockSize);
}

void CTeaCipher::Encrypt(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uLength,
                         IBlockEngine *pEngine)
{
    Run(true, pIn, pOut, uLength, pEngine);
}

void CTeaCipher::Decrypt(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uLength,
                         IBlockEngine *pEngine)
{
    Run(false, pIn, pOut, uLength, pEngine);
}

void CTeaCipher::Run(bool bEncrypt, const std::uint8_t *pIn, std::uint8_t *pOut,
                     std::uint32_t uLength, IBlockEngine *pEngine)
{
    CheckLength(uLength);
    // CFB encryption and CBC and CFB decryption read a block after writing
    // the one before it: a shifted output area would feed them output.
    std::vector<std::uint8_t> copy;
    if (PartlyOverlap(pIn, pOut, uLength)) {
        copy.assign(pIn, pIn + uLength);
        pIn = copy.data();
    }
    const std::uint32_t uBlocks = uLength / std::uint32_t(m_iBlockSize);
    switch (m_iOperationMode) {
    case kModeCbc:
        bEncrypt ? EncryptCbc(pIn, pOut, uBlocks) : DecryptCbc(pIn, pOut, uBlocks);
        break;
    case kModeCfb:
        bEncrypt ? EncryptCfb(pIn, pOut, uBlocks) : DecryptCfb(pIn, pOut, uBlocks);
        break;
    default:
        if (pEngine != nullptr)
            EngineEcb(bEncrypt ? kTokenEncrypt : kTokenDecrypt, pIn, pOut, uBlocks, *pEngine);
        else
            bEncrypt ? EncryptEcb(pIn, pOut, uBlocks) : DecryptEcb(pIn, pOut, uBlocks);
        break;
    }
    if (!copy.empty())
        SecureWipe(copy.data(), copy.size());
}

void CTeaCipher::EncryptEcb(const std::uint8_t *pIn, std::uint8_t *pOut,
                            std::uint32_t uBlocks) const
{
    TeaEncryptBlocks(m_dwKey, pIn, pOut, uBlocks);
}

void CTeaCipher::DecryptEcb(const std::uint8_t *pIn, std::uint8_t *pOut,
                            std::uint32_t uBlocks) const
{
    TeaDecryptBlocks(m_dwKey, pIn, pOut, uBlocks);
}

void CTeaCipher::EngineEcb(std::uint8_t bDirection, const std::uint8_t *pIn, std::uint8_t *pOut,
                           std::uint32_t uBlocks, IBlockEngine &engine) const
{
    std::uint8_t abBlock[kTeaBlockSize];
    for (std::uint32_t i = 0; i < uBlocks; ++i, pIn += kTeaBlockSize, pOut += kTeaBlockSize) {
        std::memcpy(abBlock, pIn, sizeof abBlock);
        if (!engine.TransformBlock(bDirection, abBlock)) {
            SecureWipe(abBlock, sizeof abBlock);
            throw CTokenBlockError();
        }
        std::memcpy(pOut, abBlock, sizeof abBlock);
    }
    SecureWipe(abBlock, sizeof abBlock);
}

void CTeaCipher::EncryptCbc(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uBlocks)
{
    std::uint8_t *pChain = m_pChain.get();
    for (std::uint32_t i = 0; i < uBlocks; ++i, pIn += kTeaBlockSize, pOut += kTeaBlockSize) {
        Xor8(pChain, pIn);
        TeaEncryptBlock(m_dwKey, pChain, pChain);
        std::memcpy(pOut, pChain, kTeaBlockSize);
    }
}

// Every plaintext block needs ciphertext only, so the blocks of a run are
// deciphered together and then each is XORed with the ciphertext before
// it. The run's ciphertext is kept aside first: pOut may be pIn.
void CTeaCipher::DecryptCbc(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uBlocks)
{
    std::uint8_t *pChain = m_pChain.get();
    std::uint8_t abCipher[kRunBlocks * kTeaBlockSize];
    while (uBlocks != 0) {
        const std::uint32_t n = uBlocks < kRunBlocks ? uBlocks : kRunBlocks;
        const std::size_t iBytes = std::size_t(n) * kTeaBlockSize;
        std::memcpy(abCipher, pIn, iBytes);
        TeaDecryptBlocks(m_dwKey, abCipher, pOut, n);
        Xor8(pOut, pChain);
        for (std::size_t i = kTeaBlockSize; i < iBytes; i += kTeaBlockSize)
            Xor8(pOut + i, abCipher + i - kTeaBlockSize);
        std::memcpy(pChain, abCipher + iBytes - kTeaBlockSize, kTeaBlockSize);
        pIn += iBytes;
        pOut += iBytes;
        uBlocks -= n;
    }
}

// CFB runs the forward function in both directions.
void CTeaCipher::EncryptCfb(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uBlocks)
{
    std::uint8_t *pChain = m_pChain.get();
    for (std::uint32_t i = 0; i < uBlocks; ++i, pIn += kTeaBlockSize, pOut += kTeaBlockSize) {
        TeaEncryptBlock(m_dwKey, pChain, pChain);
        Xor8(pChain, pIn);
        std::memcpy(pOut, pChain, kTeaBlockSize);
    }
}

// The key stream of a run is the encipherment of the chain register and
// the run's ciphertext but its last block: all known beforehand, so it is
// made in one go, straight into pOut, and the ciphertext XORed in. Only
// ciphertext is kept aside (pOut may be pIn); the key stream never leaves
// pOut, where the plaintext replaces it.
void CTeaCipher::DecryptCfb(const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t uBlocks)
{
    std::uint8_t *pChain = m_pChain.get();
    // The chain register, then the run's ciphertext: block i + 1 is what
    // block i of the run is XORed with.
    std::uint8_t abFeed[(kRunBlocks + 1) * kTeaBlockSize];
    while (uBlocks != 0) {
        const std::uint32_t n = uBlocks < kRunBlocks ? uBlocks : kRunBlocks;
        const std::size_t iBytes = std::size_t(n) * kTeaBlockSize;
        std::memcpy(abFeed, pChain, kTeaBlockSize);
        std::memcpy(abFeed + kTeaBlockSize, pIn, iBytes);
        TeaEncryptBlocks(m_dwKey, abFeed, pOut, n);
        for (std::size_t i = 0; i < iBytes; i += kTeaBlockSize)
            Xor8(pOut + i, abFeed + kTeaBlockSize + i);
        std::memcpy(pChain, abFeed + iBytes, kTeaBlockSize);
        pIn += iBytes;
        pOut += iBytes;
        uBlocks -= n;
    }
}

} // namespace kovrand::crypto
