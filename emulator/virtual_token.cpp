// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/virtual_token.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "crypto/md5.h"
#include "crypto/secure_wipe.h"
#include "device/token_report.h"
#include "emulator/token_image.h"
#include "io/links.h"
#include "io/whole_file.h"

namespace kovrand::emulator {

namespace {

std::uint8_t FrameCheck(const std::uint8_t *pFrame)
{
    std::uint8_t bCheck = 0;
    for (std::size_t i = 1; i < platform::kFeatureBufferSize - 1; ++i)
        bCheck ^= pFrame[i];
    return bCheck;
}

void CheckRange(int iArea, int iOffset, int iLength)
{
    if (iArea < 0 || iArea >= kAreaCount || iOffset < 0 || iLength < 0 || iOffset > kAreaSize ||
        iLength > kAreaSize - iOffset)
        throw std::out_of_range("memory range outside one area");
}

void CheckSlot(int iSlot)
{
    if (iSlot < 0 || iSlot >= kKeySlotCount)
        throw std::out_of_range("no such key slot");
}

void CheckLevel(int iLevel)
{
    if (iLevel < 1 || iLevel > kLevelCount)
        throw std::out_of_range("no such code level");
}

} // namespace

CVirtualToken::CVirtualToken(TOKEN_STATE state) : m_State(std::move(state)) {}

std::shared_ptr<CVirtualToken> CVirtualToken::FromImage(const std::string &strPath,
                                                        const TOKEN_STATE &initial)
{
    std::string strTarget;
    try {
        strTarget = io::FollowLinks(strPath);
    } catch (const std::runtime_error &error) {
        throw CTokenImageError(error.what());
    }
    auto pToken = std::make_shared<CVirtualToken>(LoadOrCreateTokenImage(strTarget, initial));
    pToken->m_strImagePath = strTarget;
    return pToken;
}

ImageHold CVirtualToken::HoldImage()
{
    if (m_strImagePath.empty() || m_HeldImage.IsHeld())
        return ImageHold::Held;
    const io::FILE_STAMP lastHeld = m_HeldImage.Stamp();
    std::vector<std::uint8_t> data;
    std::string strError;
    switch (m_HeldImage.Hold(m_strImagePath, kMaxTokenImageSize, data, strError)) {
    case io::HoldOutcome::Held:
        break;
    case io::HoldOutcome::Busy:
        return ImageHold::Busy;
    case io::HoldOutcome::Missing:
        m_strLastStoreError = m_strImagePath + ": the token image is gone";
        return ImageHold::Failed;
    case io::HoldOutcome::Failed:
        m_strLastStoreError = m_strImagePath + ": cannot read token image: " + strError;
        return ImageHold::Failed;
    }
    try {
        TOKEN_STATE state = DecodeTokenImage(data.data(), data.size(), m_strImagePath);
        if (!(state.identity == m_State.identity))
            throw CTokenImageError(m_strImagePath + ": the image now holds another token");
        m_State = std::move(state);
    } catch (const CTokenImageError &error) {
        m_HeldImage.Release();
        m_strLastStoreError = error.what();
        return ImageHold::Failed;
    }
    // The security state lives with the token, not in the image: an image
    // that another program wrote since this one let it go was in that
    // program's hands (its verifications, its reset, its new codes), so this
    // one goes on from the state the image gives, as at power-on.
    if (!(lastHeld == io::FILE_STAMP{}) && !(m_HeldImage.Stamp() == lastHeld))
        PowerCycle();
    return ImageHold::Held;
}

std::string CVirtualToken::TakeStoreError()
{
    std::string strError;
    strError.swap(m_strLastStoreError);
    return strError;
}

void CVirtualToken::Process(const std::uint8_t *pRequest, std::uint8_t *pReply)
{
    REPLY reply{device::kStatus62};
    if (FrameCheck(pRequest) == pRequest[platform::kFeatureBufferSize - 1]) {
        if (m_strImagePath.empty()) {
            reply = Execute(pRequest[1], pRequest[2], pRequest[3], pRequest + 4);
        } else {
            // Everything a command may touch, so that a change that cannot
            // be saved is undone as a whole.
            m_Undo =
                UNDO_POINT{m_State, m_bSecurityState, m_bRewriteOpen, m_iRewriteArea, m_abStaging};
            reply = Execute(pRequest[1], pRequest[2], pRequest[3], pRequest + 4);
            if (reply.bChanged && !Store()) {
                Undo();
                reply = REPLY{kStatusStoreFailed};
            }
        }
    }
    std::memset(pReply, 0, platform::kFeatureBufferSize);
    pReply[1] = reply.bStatus;
    std::memcpy(pReply + 4, reply.abData.data(), reply.abData.size());
    pReply[platform::kFeatureBufferSize - 1] = FrameCheck(pReply);
    crypto::SecureWipe(reply.abData.data(), reply.abData.size());
}

bool CVirtualToken::Keep()
{
    if (!Store())
        return false;
    m_Undo.state = m_State;
    return true;
}

// The token fails closed: a try that was kept stays spent (Keep), and a
// security state that the command lowered stays low.
void CVirtualToken::Undo()
{
    m_State = m_Undo.state;
    m_bSecurityState = std::min(m_bSecurityState, m_Undo.bSecurityState);
    m_bRewriteOpen = m_Undo.bRewriteOpen;
    m_iRewriteArea = m_Undo.iRewriteArea;
    m_abStaging = m_Undo.abStaging;
}

TokenFrame CVirtualToken::Process(const TokenFrame &request)
{
    TokenFrame reply{};
    Process(request.data(), reply.data());
    return reply;
}

void CVirtualToken::PowerCycle()
{
    m_bSecurityState = 0;
    m_bRewriteOpen = false;
    m_iRewriteArea = 0;
    crypto::SecureWipe(m_abStaging.data(), m_abStaging.size());
}

bool CVirtualToken::Store()
{
    if (m_strImagePath.empty())
        return true;
    try {
        const std::vector<std::uint8_t> image = EncodeTokenImage(m_State);
        std::string strError;
        if (m_HeldImage.IsHeld() ? m_HeldImage.Replace(image, strError)
                                 : io::WriteFileAtomically(m_strImagePath, image, strError))
            return true;
        m_strLastStoreError = m_strImagePath + ": cannot save token image: " + strError;
    } catch (const CTokenImageError &error) {
        m_strLastStoreError = error.what();
    }
    return false;
}

void CVirtualToken::StoreOrUndo(const TOKEN_STATE &saved)
{
    if (Store())
        return;
    m_State = saved;
    throw CTokenImageError(m_strLastStoreError);
}

CODE_LEVEL &CVirtualToken::Level(int iLevel)
{
    return m_State.codes[static_cast<std::size_t>(iLevel - 1)];
}

const CODE_LEVEL &CVirtualToken::Level(int iLevel) const
{
    return m_State.codes[static_cast<std::size_t>(iLevel - 1)];
}

std::vector<std::uint8_t> CVirtualToken::ReadMemory(int iArea, int iOffset, int iLength) const
{
    CheckRange(iArea, iOffset, iLength);
    const auto first = m_State.abMemory.begin() + MemoryOffset(iArea, iOffset);
    return std::vector<std::uint8_t>(first, first + iLength);
}

void CVirtualToken::WriteMemory(int iArea, int iOffset, const std::vector<std::uint8_t> &data)
{
    if (data.size() > static_cast<std::size_t>(kAreaSize))
        throw std::out_of_range("memory range outside one area");
    CheckRange(iArea, iOffset, static_cast<int>(data.size()));
    const TOKEN_STATE saved = m_State;
    std::copy(data.begin(), data.end(), m_State.abMemory.begin() + MemoryOffset(iArea, iOffset));
    StoreOrUndo(saved);
}

std::array<std::uint8_t, kKeySlotCount> CVirtualToken::KeyTable() const
{
    std::array<std::uint8_t, kKeySlotCount> table{};
    for (int i = 0; i < kKeySlotCount; ++i)
        table[static_cast<std::size_t>(i)] = m_State.keys[static_cast<std::size_t>(i)].bAttribute;
    return table;
}

std::array<std::uint8_t, kKeySize> CVirtualToken::KeyBytes(int iSlot) const
{
    CheckSlot(iSlot);
    return m_State.keys[static_cast<std::size_t>(iSlot)].abKey;
}

void CVirtualToken::PlantKey(int iSlot, std::uint8_t bAttribute,
                             const std::array<std::uint8_t, kKeySize> &key)
{
    CheckSlot(iSlot);
    const TOKEN_STATE saved = m_State;
    KEY_SLOT &slot = m_State.keys[static_cast<std::size_t>(iSlot)];
    slot.bAttribute = bAttribute;
    slot.abKey = bAttribute != 0 ? key : std::array<std::uint8_t, kKeySize>{};
    StoreOrUndo(saved);
}

void CVirtualToken::SetPin(int iLevel, const std::string &strPin, int iRetryLimit)
{
    CheckLevel(iLevel);
    if (iRetryLimit < kMinRetryCount || iRetryLimit > kMaxRetryCount)
        throw std::out_of_range("retry limit outside 1..15");
    const TOKEN_STATE saved = m_State;
    std::uint8_t abDigest[crypto::kMd5DigestSize];
    crypto::Md5Digest(strPin.data(), strPin.size(), abDigest);
    CODE_LEVEL &level = Level(iLevel);
    std::memcpy(level.abCode.data(), abDigest, kCodeSize);
    crypto::SecureWipe(abDigest, sizeof abDigest);
    level.bSet = true;
    level.bRetryLimit = static_cast<std::uint8_t>(iRetryLimit);
    level.bRetriesLeft = level.bRetryLimit;
    StoreOrUndo(saved);
}

bool CVirtualToken::IsCodeSet(int iLevel) const
{
    CheckLevel(iLevel);
    return Level(iLevel).bSet;
}

std::array<std::uint8_t, kCodeSize> CVirtualToken::Code(int iLevel) const
{
    CheckLevel(iLevel);
    return Level(iLevel).abCode;
}

int CVirtualToken::RetriesLeft(int iLevel) const
{
    CheckLevel(iLevel);
    return Level(iLevel).bRetriesLeft;
}

int CVirtualToken::RetryLimit(int iLevel) const
{
    CheckLevel(iLevel);
    return Level(iLevel).bRetryLimit;
}

} // namespace kovrand::emulator
