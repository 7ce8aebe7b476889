// SPDX-License-Identifier: BSD-2-Clause
// The command handlers of the firmware model, one per command code.
#include <algorithm>
#include <cstring>

#include "crypto/md5.h"
#include "crypto/secure_wipe.h"
#include "crypto/tea_block.h"
#include "device/build_constants.h"
#include "device/token_report.h"
#include "emulator/virtual_token.h"

namespace kovrand::emulator {

namespace {

using device::kStatus61;
using device::kStatus62;
using device::kStatus63;
using device::kStatusOk;
namespace init_at = device::init_at;

constexpr std::size_t kMaxHashMessage = 55;
constexpr std::size_t kHashLengthByte = 63;

bool ValidSlot(std::uint8_t bSlot) { return bSlot < kKeySlotCount; }

std::uint8_t Xor(const std::uint8_t *p, std::size_t n)
{
    std::uint8_t b = 0;
    for (std::size_t i = 0; i < n; ++i)
        b ^= p[i];
    return b;
}

// Compares codes without stopping at the first difference.
bool SameCode(const std::uint8_t *pA, const std::uint8_t *pB)
{
    std::uint8_t bDiff = 0;
    for (int i = 0; i < kCodeSize; ++i)
        bDiff |= pA[i] ^ pB[i];
    return bDiff == 0;
}

// A count and its mask of count one bits, high byte first.
bool CountAndMaskValid(const std::uint8_t *pData, std::size_t iCount, std::size_t iMask)
{
    const unsigned uCount = pData[iCount];
    if (uCount < unsigned(kMinRetryCount) || uCount > unsigned(kMaxRetryCount))
        return false;
    const unsigned uMask = (1u << uCount) - 1;
    return pData[iMask] == (uMask >> 8) && pData[iMask + 1] == (uMask & 0xFF);
}

} // namespace

CVirtualToken::REPLY CVirtualToken::Execute(std::uint8_t bCommand, std::uint8_t bP1,
                                            std::uint8_t bP2, const std::uint8_t *pData)
{
    namespace cmd = device::cmd;
    switch (bCommand) {
    case cmd::kGetRandom:
        return GetRandom();
    case cmd::kSetFlag:
        return SetFlag(bP1);
    case cmd::kGetStatus:
        return GetStatus();
    case cmd::kReadBlock:
        return ReadBlock(bP1, bP2);
    case cmd::kWriteBlock:
        return WriteBlock(bP2, pData);
    case cmd::kAreaControl:
        return AreaControl(bP1, bP2);
    case cmd::kCreateKey:
        return CreateKey(bP1, bP2, pData);
    case cmd::kUpdateKey:
        return UpdateKey(bP2, pData);
    case cmd::kDeleteKey:
        return DeleteKey(bP2);
    case cmd::kHmacMd5:
        return KeyedHash(bP1, bP2, pData);
    case cmd::kGetKeyTable:
        return GetKeyTable();
    case cmd::kVerifyCode:
        return VerifyCode(bP1, pData);
    case cmd::kChangeCode:
        return ChangeCode(bP1, pData);
    case cmd::kResetSecurity:
        return ResetSecurity();
    case cmd::kTeaBlock:
        return TeaBlock(bP1, bP2, pData);
    case cmd::kSetValue:
        return SetValue(pData);
    case cmd::kInitToken:
        return Initialise(bP1, bP2, pData);
    default:
        return REPLY{kStatus62};
    }
}

CVirtualToken::REPLY CVirtualToken::GetRandom()
{
    REPLY reply{kStatusOk};
    m_Random.Fill(reply.abData.data(), 8);
    return reply;
}

CVirtualToken::REPLY CVirtualToken::SetFlag(std::uint8_t bValue)
{
    REPLY reply{kStatusOk};
    reply.bChanged = m_State.bFlag != bValue;
    m_State.bFlag = bValue;
    return reply;
}

CVirtualToken::REPLY CVirtualToken::GetStatus() const
{
    REPLY reply{kStatusOk};
    reply.abData[0] = m_bSecurityState;
    reply.abData[1] = m_State.bConfig;
    std::copy(m_State.identity.abInfo.begin(), m_State.identity.abInfo.end(),
              reply.abData.begin() + 2);
    return reply;
}

CVirtualToken::REPLY CVirtualToken::ReadBlock(std::uint8_t bArea, std::uint8_t bBlock) const
{
    if (bArea >= kAreaCount || bBlock >= kBlocksPerArea)
        return REPLY{kStatus62};
    REPLY reply{kStatusOk};
    const auto first = m_State.abMemory.begin() + MemoryOffset(bArea, bBlock * kBlockSize);
    std::copy(first, first + kBlockSize, reply.abData.begin());
    return reply;
}

CVirtualToken::REPLY CVirtualToken::WriteBlock(std::uint8_t bBlock, const std::uint8_t *pData)
{
    if (bBlock >= kBlocksPerArea)
        return REPLY{kStatus62};
    if (!m_bRewriteOpen)
        return REPLY{kStatus61};
    std::memcpy(m_abStaging.data() + bBlock * kBlockSize, pData, kBlockSize);
    return REPLY{kStatusOk};
}

CVirtualToken::REPLY CVirtualToken::AreaControl(std::uint8_t bP1, std::uint8_t bP2)
{
    if (bP2 == 0) { // open a rewrite of area P1
        if (bP1 >= kAreaCount)
            return REPLY{kStatus62};
        const auto first = m_State.abMemory.begin() + MemoryOffset(bP1, 0);
        std::copy(first, first + kAreaSize, m_abStaging.begin());
        m_iRewriteArea = bP1;
        m_bRewriteOpen = true;
        return REPLY{kStatusOk};
    }
    if (bP2 != 1 || bP1 != 0)
        return REPLY{kStatus62};
    if (!m_bRewriteOpen)
        return REPLY{kStatus61};
    std::uint8_t *pArea = m_State.abMemory.data() + MemoryOffset(m_iRewriteArea, 0);
    REPLY reply{kStatusOk};
    reply.bChanged = !std::equal(m_abStaging.begin(), m_abStaging.end(), pArea);
    std::copy(m_abStaging.begin(), m_abStaging.end(), pArea);
    m_bRewriteOpen = false;
    return reply;
}

CVirtualToken::REPLY CVirtualToken::CreateKey(std::uint8_t bAttribute, std::uint8_t bSlot,
                                              const std::uint8_t *pData)
{
    if (!ValidSlot(bSlot) || bAttribute == 0)
        return REPLY{kStatus62};
    KEY_SLOT &slot = m_State.keys[bSlot];
    if (slot.bAttribute != 0)
        return REPLY{kStatus61};
    slot.bAttribute = bAttribute;
    std::memcpy(slot.abKey.data(), pData, kKeySize);
    REPLY reply{kStatusOk};
    reply.bChanged = true;
    return reply;
}

CVirtualToken::REPLY CVirtualToken::UpdateKey(std::uint8_t bSlot, const std::uint8_t *pData)
{
    if (!ValidSlot(bSlot))
        return REPLY{kStatus62};
    KEY_SLOT &slot = m_State.keys[bSlot];
    if (slot.bAttribute == 0)
        return REPLY{kStatus61};
    REPLY reply{kStatusOk};
    reply.bChanged = std::memcmp(slot.abKey.data(), pData, kKeySize) != 0;
    std::memcpy(slot.abKey.data(), pData, kKeySize);
    return reply;
}

CVirtualToken::REPLY CVirtualToken::DeleteKey(std::uint8_t bSlot)
{
    if (!ValidSlot(bSlot))
        return REPLY{kStatus62};
    KEY_SLOT &slot = m_State.keys[bSlot];
    if (slot.bAttribute == 0)
        return REPLY{kStatus61};
    slot.bAttribute = 0;
    crypto::SecureWipe(slot.abKey.data(), slot.abKey.size());
    REPLY reply{kStatusOk};
    reply.bChanged = true;
    return reply;
}

CVirtualToken::REPLY CVirtualToken::KeyedHash(std::uint8_t bSlot1, std::uint8_t bSlot2,
                                              const std::uint8_t *pData) const
{
    const std::size_t iLength = pData[kHashLengthByte];
    if (!ValidSlot(bSlot1) || !ValidSlot(bSlot2) || iLength > kMaxHashMessage)
        return REPLY{kStatus62};
    const KEY_SLOT &inner = m_State.keys[bSlot1];
    const KEY_SLOT &outer = m_State.keys[bSlot2];
    if (inner.bAttribute == 0 || outer.bAttribute == 0)
        return REPLY{kStatus61};

    crypto::MD5_CONTEXT context;
    std::uint8_t abInner[crypto::kMd5DigestSize];
    crypto::Md5SetState(context, inner.abKey.data(), crypto::kMd5BlockSize);
    crypto::Md5Update(context, pData, iLength);
    crypto::Md5Final(context, abInner);
    REPLY reply{kStatusOk};
    crypto::Md5SetState(context, outer.abKey.data(), crypto::kMd5BlockSize);
    crypto::Md5Update(context, abInner, sizeof abInner);
    crypto::Md5Final(context, reply.abData.data());
    crypto::SecureWipe(abInner, sizeof abInner);
    crypto::SecureWipe(&context, sizeof context);
    return reply;
}

CVirtualToken::REPLY CVirtualToken::GetKeyTable() const
{
    REPLY reply{kStatusOk};
    for (int i = 0; i < kKeySlotCount; ++i)
        reply.abData[static_cast<std::size_t>(i)] =
            m_State.keys[static_cast<std::size_t>(i)].bAttribute;
    return reply;
}

CVirtualToken::REPLY CVirtualToken::VerifyCode(std::uint8_t bLevel, const std::uint8_t *pData)
{
    if (bLevel < 1 || bLevel > kLevelCount)
        return REPLY{kStatus62};
    CODE_LEVEL &level = Level(bLevel);
    if (!level.bSet)
        return REPLY{kStatus61};
    if (level.bRetriesLeft == 0)
        return REPLY{kStatus63};
    // The try is spent and kept before the code is compared: a try whose
    // count cannot be kept gets no answer.
    --level.bRetriesLeft;
    if (!Keep())
        return REPLY{kStatusStoreFailed};
    if (!SameCode(level.abCode.data(), pData))
        return REPLY{kStatus61};
    m_bSecurityState = bLevel;
    level.bRetriesLeft = level.bRetryLimit;
    REPLY reply{kStatusOk};
    reply.bChanged = true;
    return reply;
}

CVirtualToken::REPLY CVirtualToken::ChangeCode(std::uint8_t bLevel, const std::uint8_t *pData)
{
    if (bLevel < 1 || bLevel > kLevelCount || Xor(pData, kCodeSize) != pData[kCodeSize])
        return REPLY{kStatus62};
    const bool bAllowed = bLevel == 1 ? m_bSecurityState >= 1 : m_bSecurityState == 2;
    if (!bAllowed)
        return REPLY{kStatus61};
    CODE_LEVEL &level = Level(bLevel);
    std::memcpy(level.abCode.data(), pData, kCodeSize);
    level.bSet = true;
    level.bRetriesLeft = level.bRetryLimit;
    REPLY reply{kStatusOk};
    reply.bChanged = true;
    return reply;
}

// Saved like a change, so that every holder of the image after this one
// sees the token reset.
CVirtualToken::REPLY CVirtualToken::ResetSecurity()
{
    m_bSecurityState = 0;
    REPLY reply{kStatusOk};
    reply.bChanged = true;
    return reply;
}

CVirtualToken::REPLY CVirtualToken::TeaBlock(std::uint8_t bDirection, std::uint8_t bSlot,
                                             const std::uint8_t *pData) const
{
    if ((bDirection != 1 && bDirection != 2) || !ValidSlot(bSlot))
        return REPLY{kStatus62};
    const KEY_SLOT &slot = m_State.keys[bSlot];
    if (slot.bAttribute == 0)
        return REPLY{kStatus61};
    std::uint32_t adwKey[4];
    crypto::TeaKeyWords(slot.abKey.data(), adwKey);
    REPLY reply{kStatusOk};
    if (bDirection == 1)
        crypto::TeaEncryptBlock(adwKey, pData, reply.abData.data());
    else
        crypto::TeaDecryptBlock(adwKey, pData, reply.abData.data());
    crypto::SecureWipe(adwKey, sizeof adwKey);
    return reply;
}

CVirtualToken::REPLY CVirtualToken::SetValue(const std::uint8_t *pData)
{
    REPLY reply{kStatusOk};
    reply.bChanged = !std::equal(m_State.abValue.begin(), m_State.abValue.end(), pData);
    std::copy(pData, pData + m_State.abValue.size(), m_State.abValue.begin());
    return reply;
}

CVirtualToken::REPLY CVirtualToken::Initialise(std::uint8_t bP1, std::uint8_t bP2,
                                               const std::uint8_t *pData)
{
    const bool bFrameValid = bP1 == device::kInitGuard1 && bP2 == device::kInitGuard2 &&
                             pData[init_at::kMarker] == device::kInitMarker &&
                             pData[init_at::kFixed1] == device::kInitFixed1 &&
                             pData[init_at::kFixed2] == device::kInitFixed2 &&
                             Xor(pData + init_at::kCode1, kCodeSize) == pData[init_at::kXor1] &&
                             Xor(pData + init_at::kCode2, kCodeSize) == pData[init_at::kXor2] &&
                             pData[init_at::kConfig] >= kMinConfig &&
                             pData[init_at::kConfig] <= kMaxConfig &&
                             CountAndMaskValid(pData, init_at::kCount1, init_at::kMask1) &&
                             CountAndMaskValid(pData, init_at::kCount2, init_at::kMask2);
    if (!bFrameValid)
        return REPLY{kStatus62};
    if (m_bSecurityState != 2 && Level(2).bSet)
        return REPLY{kStatus61};
    const std::size_t aiCode[kLevelCount] = {init_at::kCode1, init_at::kCode2};
    const std::size_t aiCount[kLevelCount] = {init_at::kCount1, init_at::kCount2};
    for (int i = 0; i < kLevelCount; ++i) {
        CODE_LEVEL &level = m_State.codes[static_cast<std::size_t>(i)];
        std::memcpy(level.abCode.data(), pData + aiCode[i], kCodeSize);
        level.bSet = true;
        level.bRetryLimit = pData[aiCount[i]];
        level.bRetriesLeft = level.bRetryLimit;
    }
    m_State.bConfig = pData[init_at::kConfig];
    REPLY reply{kStatusOk};
    reply.bChanged = true;
    return reply;
}

} // namespace kovrand::emulator
