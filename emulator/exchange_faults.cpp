// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/exchange_faults.h"

#include <cstring>
#include <vector>

#include "device/token_report.h"

namespace kovrand::emulator {

namespace {

TokenFrame ForcedReply(std::uint8_t bStatus)
{
    TokenFrame reply{};
    reply[device::kReplyStatusOffset] = bStatus;
    reply[platform::kFeatureBufferSize - 1] = bStatus; // the XOR of bytes 1..67
    return reply;
}

} // namespace

void CExchangeFaults::FailExchange(std::uint64_t qwIndex, Stage eStage)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    if (eStage == Stage::None)
        m_mapFailAt.erase(qwIndex);
    else
        m_mapFailAt[qwIndex] = eStage;
    Recount();
}

void CExchangeFaults::ForceStatus(std::uint64_t qwIndex, std::uint8_t bStatus)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_mapForceAt[qwIndex] = bStatus;
    Recount();
}

void CExchangeFaults::UnplugAtExchange(std::uint64_t qwIndex, InterfaceId id)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_mapUnplugAt.emplace(qwIndex, id);
    Recount();
}

void CExchangeFaults::ClearFaults()
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_mapFailAt.clear();
    m_mapForceAt.clear();
    m_mapUnplugAt.clear();
    Recount();
}

void CExchangeFaults::Recount()
{
    m_iArmed.store(m_mapFailAt.size() + m_mapForceAt.size() + m_mapUnplugAt.size() +
                       m_mapPending.size(),
                   std::memory_order_release);
}

void CExchangeFaults::Restart()
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_qwExchanges = 0;
    m_mapFailAt.clear();
    m_mapForceAt.clear();
    m_mapUnplugAt.clear();
    // A forced reply not read yet is still handed out; no reply is lost.
    for (auto it = m_mapPending.begin(); it != m_mapPending.end();) {
        it->second.eReplyFault = Stage::None;
        it = it->second.forced ? std::next(it) : m_mapPending.erase(it);
    }
    Recount();
}

bool CExchangeFaults::Exchange(platform::HidHandle hDevice, const std::uint8_t *pReport,
                               std::size_t iLength, EXCHANGE_FACTS *pFacts)
{
    if (Idle()) {
        const std::uint64_t k = m_qwExchanges.fetch_add(1);
        if (pFacts != nullptr)
            pFacts->qwIndex = k;
        return m_Bus.Exchange(hDevice, pReport, iLength, pFacts);
    }
    std::uint64_t k = 0;
    Stage eFault = Stage::None;
    std::optional<std::uint8_t> forcedStatus;
    std::vector<InterfaceId> vecUnplug;
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        k = m_qwExchanges.fetch_add(1);
        m_mapPending.erase(hDevice);
        // The faults armed for this exchange fire now or at its flush or
        // read, and are gone either way.
        if (!m_mapUnplugAt.empty()) {
            const auto [first, last] = m_mapUnplugAt.equal_range(k);
            for (auto it = first; it != last; ++it)
                vecUnplug.push_back(it->second);
            m_mapUnplugAt.erase(first, last);
        }
        if (const auto fault = m_mapFailAt.find(k); fault != m_mapFailAt.end()) {
            eFault = fault->second;
            m_mapFailAt.erase(fault);
        }
        if (const auto forced = m_mapForceAt.find(k); forced != m_mapForceAt.end()) {
            forcedStatus = forced->second;
            m_mapForceAt.erase(forced);
        }
        Recount();
    }
    if (pFacts != nullptr)
        pFacts->qwIndex = k;
    for (const InterfaceId id : vecUnplug)
        m_Bus.Unplug(id);

    if (eFault == Stage::Write) {
        m_Bus.DropReply(hDevice);
        return false;
    }
    if (forcedStatus) {
        m_Bus.DropReply(hDevice);
        if (!m_Bus.Answers(hDevice, pReport, iLength))
            return false;
        const TokenFrame reply = ForcedReply(*forcedStatus);
        if (pFacts != nullptr) {
            pFacts->abReply = reply;
            pFacts->bForced = true;
        }
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_mapPending[hDevice] = PENDING{eFault, reply};
        Recount();
        return true;
    }
    const bool bSent = m_Bus.Exchange(hDevice, pReport, iLength, pFacts);
    if (bSent && eFault != Stage::None) {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_mapPending[hDevice] = PENDING{eFault, std::nullopt};
        Recount();
    }
    return bSent;
}

bool CExchangeFaults::SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                                 std::size_t iLength)
{
    return Exchange(hDevice, pReport, iLength, nullptr);
}

std::optional<CExchangeFaults::PENDING> CExchangeFaults::TakePending(platform::HidHandle hDevice,
                                                                     Stage eAt)
{
    if (Idle())
        return std::nullopt;
    const std::lock_guard<std::mutex> lock(m_Mutex);
    const auto it = m_mapPending.find(hDevice);
    // A fault at the read waits out the flush.
    if (it == m_mapPending.end() || (eAt == Stage::Flush && it->second.eReplyFault != Stage::Flush))
        return std::nullopt;
    PENDING pending = it->second;
    m_mapPending.erase(it);
    Recount();
    return pending;
}

bool CExchangeFaults::FlushQueue(platform::HidHandle hDevice)
{
    if (const std::optional<PENDING> pending = TakePending(hDevice, Stage::Flush)) {
        m_Bus.DropReply(hDevice);
        return false;
    }
    return m_Bus.FlushQueue(hDevice);
}

bool CExchangeFaults::GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                                 std::size_t iLength)
{
    const std::optional<PENDING> pending = TakePending(hDevice, Stage::Read);
    if (!pending)
        return m_Bus.GetFeature(hDevice, pReport, iLength);
    if (pending->eReplyFault == Stage::Read) {
        m_Bus.DropReply(hDevice);
        return false;
    }
    if (!pending->forced) // a fault at the flush that the caller never flushed for
        return m_Bus.GetFeature(hDevice, pReport, iLength);
    if (!m_Bus.Answers(hDevice, pReport, iLength))
        return false;
    std::memcpy(pReport, pending->forced->data(), pending->forced->size());
    return true;
}

void CExchangeFaults::Close(platform::HidHandle hDevice)
{
    if (!Idle()) {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_mapPending.erase(hDevice);
        Recount();
    }
    m_Bus.Close(hDevice);
}

} // namespace kovrand::emulator
