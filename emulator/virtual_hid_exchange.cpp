// SPDX-License-Identifier: BSD-2-Clause
// The exchange on the virtual HID bus: a feature report written to an open
// interface is answered by its token (or the reply hook) under the token's
// own lock, and read back once.
#include <cstring>

#include "emulator/virtual_hid_bus.h"

namespace kovrand::emulator {

namespace {
constexpr std::size_t kFrame = platform::kFeatureBufferSize;
using ReadLock = std::shared_lock<std::shared_mutex>;
} // namespace

bool CVirtualHidBus::AnsweredLocked(const OPEN_HANDLE *pHandle) const
{
    return pHandle != nullptr && !pHandle->bExamine &&
           (m_vecInterfaces[pHandle->iId].pToken != nullptr || m_fnReplyHook);
}

bool CVirtualHidBus::Answers(platform::HidHandle hDevice, const std::uint8_t *pReport,
                             std::size_t iLength) const
{
    ReadLock lock(m_Mutex);
    return AnsweredLocked(LiveHandle(hDevice)) && pReport != nullptr && iLength == kFrame;
}

bool CVirtualHidBus::Exchange(platform::HidHandle hDevice, const std::uint8_t *pReport,
                              std::size_t iLength, EXCHANGE_FACTS *pFacts)
{
    ReadLock lock(m_Mutex);
    OPEN_HANDLE *pHandle = LiveHandle(hDevice);
    if (pHandle == nullptr)
        return false;
    if (m_Handles.ChecksOn() && (pReport == nullptr || iLength != kFrame))
        CHidHandles::Misuse("a feature report of the wrong length");
    const INTERFACE &entry = m_vecInterfaces[pHandle->iId];
    const std::lock_guard<std::mutex> tokenLock(*entry.pTokenLock);
    pHandle->bReplyPending = false;
    pHandle->bReplyLost = false;
    if (!AnsweredLocked(pHandle) || pReport == nullptr || iLength != kFrame)
        return false;
    bool bExecuted = false;
    if (m_fnReplyHook) {
        pHandle->abReply.fill(0);
        pHandle->bReplyLost = !m_fnReplyHook(pReport, pHandle->abReply.data());
    } else {
        entry.pToken->Process(pReport, pHandle->abReply.data());
        bExecuted = true;
    }
    pHandle->bReplyPending = true;
    if (pFacts != nullptr) {
        pFacts->abReply = pHandle->abReply;
        pFacts->bExecuted = bExecuted;
    }
    return true;
}

void CVirtualHidBus::DropReply(platform::HidHandle hDevice)
{
    ReadLock lock(m_Mutex);
    OPEN_HANDLE *pHandle = m_Handles.Find(hDevice);
    if (pHandle == nullptr)
        return;
    const std::lock_guard<std::mutex> tokenLock(*m_vecInterfaces[pHandle->iId].pTokenLock);
    pHandle->bReplyPending = false;
    pHandle->bReplyLost = false;
}

std::string CVirtualHidBus::TakeStoreErrorOf(const INTERFACE &entry) const
{
    if (!entry.pToken)
        return {};
    const std::lock_guard<std::mutex> tokenLock(*entry.pTokenLock);
    return entry.pToken->TakeStoreError();
}

std::string CVirtualHidBus::TakeStoreError(platform::HidHandle hDevice)
{
    ReadLock lock(m_Mutex);
    const OPEN_HANDLE *pHandle = m_Handles.Find(hDevice);
    return pHandle != nullptr ? TakeStoreErrorOf(m_vecInterfaces[pHandle->iId]) : std::string();
}

std::string CVirtualHidBus::TakeStoreError(const char *szPath)
{
    ReadLock lock(m_Mutex);
    for (const INTERFACE &entry : m_vecInterfaces)
        if (szPath != nullptr && entry.setup.strPath == szPath)
            return TakeStoreErrorOf(entry);
    return {};
}

bool CVirtualHidBus::SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                                std::size_t iLength)
{
    return Exchange(hDevice, pReport, iLength, nullptr);
}

bool CVirtualHidBus::FlushQueue(platform::HidHandle hDevice)
{
    ReadLock lock(m_Mutex);
    return LiveHandle(hDevice) != nullptr;
}

bool CVirtualHidBus::GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                                std::size_t iLength)
{
    ReadLock lock(m_Mutex);
    OPEN_HANDLE *pHandle = LiveHandle(hDevice);
    if (pHandle == nullptr)
        return false;
    const std::lock_guard<std::mutex> tokenLock(*m_vecInterfaces[pHandle->iId].pTokenLock);
    if (m_Handles.ChecksOn()) {
        if (pReport == nullptr || iLength != kFrame)
            CHidHandles::Misuse("a feature report of the wrong length");
        if (!pHandle->bReplyPending)
            CHidHandles::Misuse("a feature read without a request before it");
    }
    if (!AnsweredLocked(pHandle) || pReport == nullptr || iLength != kFrame)
        return false;
    const bool bLost = pHandle->bReplyLost; // the hook gave no reply
    if (!bLost && pHandle->bReplyPending)
        std::memcpy(pReport, pHandle->abReply.data(), kFrame);
    else if (!bLost)
        std::memset(pReport, 0, kFrame);
    pHandle->bReplyPending = false;
    pHandle->bReplyLost = false;
    return !bLost;
}

} // namespace kovrand::emulator
