// SPDX-License-Identifier: BSD-2-Clause
// The trace: a layer over the fault plan that keeps every exchange (request
// and reply frames, keys and codes included) when asked for. A failed
// flush or read marks the record of the handle's last exchange. Switched
// off, it passes every call on and keeps nothing, so that a long run of
// the tool or the virtual edition neither grows nor keeps secrets.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "emulator/exchange_faults.h"
#include "emulator/exchange_trace.h"
#include "platform/forwarding_hid_services.h"

namespace kovrand::emulator {

class CExchangeRecorder : public platform::CForwardingHidServices {
public:
    CExchangeRecorder(CExchangeFaults &faults, bool bEnabled)
        : CForwardingHidServices(static_cast<platform::IHidServices &>(faults)), m_Faults(faults),
          m_bEnabled(bEnabled)
    {
    }

    void Enable(bool bEnabled) { m_bEnabled = bEnabled; }
    std::vector<EXCHANGE_RECORD> Records() const;
    void Clear();
    std::vector<COMMAND_TRIPLE> Commands() const;
    std::size_t CountCommand(std::uint8_t bCommand) const;
    std::size_t CountCommand(std::uint8_t bCommand, std::uint8_t bP1, std::uint8_t bP2) const;

    bool SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                    std::size_t iLength) override;
    bool FlushQueue(platform::HidHandle hDevice) override;
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override;
    void Close(platform::HidHandle hDevice) override;

private:
    void MarkFailed(platform::HidHandle hDevice, Stage eStage);

    CExchangeFaults &m_Faults;
    std::atomic<bool> m_bEnabled;
    mutable std::mutex m_Mutex;
    std::vector<EXCHANGE_RECORD> m_vecRecords;
    std::map<platform::HidHandle, std::uint64_t> m_mapLastExchange;
};

} // namespace kovrand::emulator
