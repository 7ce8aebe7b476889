// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/exchange_recorder.h"

#include <algorithm>
#include <cstring>

namespace kovrand::emulator {

std::vector<EXCHANGE_RECORD> CExchangeRecorder::Records() const
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return m_vecRecords;
}

void CExchangeRecorder::Clear()
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_vecRecords.clear();
    m_mapLastExchange.clear();
}

std::vector<COMMAND_TRIPLE> CExchangeRecorder::Commands() const
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<COMMAND_TRIPLE> vecCommands;
    vecCommands.reserve(m_vecRecords.size());
    for (const EXCHANGE_RECORD &record : m_vecRecords)
        vecCommands.push_back({record.abRequest[1], record.abRequest[2], record.abRequest[3]});
    return vecCommands;
}

std::size_t CExchangeRecorder::CountCommand(std::uint8_t bCommand) const
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<std::size_t>(
        std::count_if(m_vecRecords.begin(), m_vecRecords.end(),
                      [bCommand](const EXCHANGE_RECORD &r) { return r.abRequest[1] == bCommand; }));
}

std::size_t CExchangeRecorder::CountCommand(std::uint8_t bCommand, std::uint8_t bP1,
                                            std::uint8_t bP2) const
{
    const COMMAND_TRIPLE wanted{bCommand, bP1, bP2};
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<std::size_t>(std::count_if(
        m_vecRecords.begin(), m_vecRecords.end(), [&wanted](const EXCHANGE_RECORD &r) {
            return COMMAND_TRIPLE{r.abRequest[1], r.abRequest[2], r.abRequest[3]} == wanted;
        }));
}

bool CExchangeRecorder::SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                                   std::size_t iLength)
{
    if (!m_bEnabled)
        return m_Faults.Exchange(hDevice, pReport, iLength, nullptr);
    EXCHANGE_FACTS facts;
    const bool bSent = m_Faults.Exchange(hDevice, pReport, iLength, &facts);
    EXCHANGE_RECORD record;
    record.qwIndex = facts.qwIndex;
    record.hDevice = hDevice;
    if (pReport != nullptr)
        std::memcpy(record.abRequest.data(), pReport, std::min(iLength, record.abRequest.size()));
    if (bSent)
        record.abReply = facts.abReply;
    record.bExecuted = bSent && facts.bExecuted;
    record.bForced = bSent && facts.bForced;
    record.eFailed = bSent ? Stage::None : Stage::Write;
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_vecRecords.push_back(record);
    m_mapLastExchange[hDevice] = facts.qwIndex;
    return bSent;
}

void CExchangeRecorder::MarkFailed(platform::HidHandle hDevice, Stage eStage)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    const auto last = m_mapLastExchange.find(hDevice);
    if (last == m_mapLastExchange.end())
        return;
    for (auto it = m_vecRecords.rbegin(); it != m_vecRecords.rend(); ++it)
        if (it->qwIndex == last->second && it->hDevice == hDevice) {
            if (it->eFailed == Stage::None)
                it->eFailed = eStage;
            break;
        }
    m_mapLastExchange.erase(last);
}

bool CExchangeRecorder::FlushQueue(platform::HidHandle hDevice)
{
    const bool bFlushed = m_Faults.FlushQueue(hDevice);
    if (!bFlushed && m_bEnabled)
        MarkFailed(hDevice, Stage::Flush);
    return bFlushed;
}

bool CExchangeRecorder::GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                                   std::size_t iLength)
{
    const bool bRead = m_Faults.GetFeature(hDevice, pReport, iLength);
    if (m_bEnabled) {
        if (!bRead)
            MarkFailed(hDevice, Stage::Read);
        else {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_mapLastExchange.erase(hDevice); // the exchange is over
        }
    }
    return bRead;
}

void CExchangeRecorder::Close(platform::HidHandle hDevice)
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_mapLastExchange.erase(hDevice);
    }
    m_Faults.Close(hDevice);
}

} // namespace kovrand::emulator
