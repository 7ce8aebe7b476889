// SPDX-License-Identifier: BSD-2-Clause
// The fault plan: a layer over the virtual HID bus that makes chosen
// exchanges fail. Exchange index k counts SetFeature calls (failing ones
// too) since construction or Restart(). A fault armed for index k hits
// exchange k and is gone: FailExchange(k, Write) keeps the request from the
// token; Flush or Read let the token execute and lose the reply.
// ForceStatus(k, b) answers with status b and zero data WITHOUT executing
// the command: a refusal means the token did nothing. UnplugAtExchange(k,
// token) pulls the token out just before exchange k, which then fails at
// the write. Restart() disarms every fault armed before it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "emulator/exchange_trace.h"
#include "emulator/virtual_hid_bus.h"
#include "platform/forwarding_hid_services.h"

namespace kovrand::emulator {

class CExchangeFaults : public platform::CForwardingHidServices {
public:
    explicit CExchangeFaults(CVirtualHidBus &bus) : CForwardingHidServices(bus), m_Bus(bus) {}

    void FailExchange(std::uint64_t qwIndex, Stage eStage);
    void ForceStatus(std::uint64_t qwIndex, std::uint8_t bStatus);
    void UnplugAtExchange(std::uint64_t qwIndex, InterfaceId id);
    void ClearFaults(); // the three above; a fault waiting for a reply stays
    void Restart();     // indices start at 0 again, every fault is disarmed
    std::uint64_t ExchangeCount() const { return m_qwExchanges.load(); }

    // SetFeature, telling the trace the exchange's index and what answered.
    bool Exchange(platform::HidHandle hDevice, const std::uint8_t *pReport, std::size_t iLength,
                  EXCHANGE_FACTS *pFacts);

    bool SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                    std::size_t iLength) override;
    bool FlushQueue(platform::HidHandle hDevice) override;
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override;
    void Close(platform::HidHandle hDevice) override;

private:
    // A reply this plan answered or is to lose.
    struct PENDING {
        Stage eReplyFault = Stage::None;  // waits for the flush or the read
        std::optional<TokenFrame> forced; // the reply of ForceStatus
    };
    std::optional<PENDING> TakePending(platform::HidHandle hDevice, Stage eAt);
    void Recount(); // after every change of the maps, under the lock
    bool Idle() const { return m_iArmed.load(std::memory_order_acquire) == 0; }

    CVirtualHidBus &m_Bus;
    std::mutex m_Mutex;
    std::map<std::uint64_t, Stage> m_mapFailAt;
    std::map<std::uint64_t, std::uint8_t> m_mapForceAt;
    std::multimap<std::uint64_t, InterfaceId> m_mapUnplugAt;
    std::map<platform::HidHandle, PENDING> m_mapPending;
    std::atomic<std::uint64_t> m_qwExchanges = 0;
    // Faults armed and replies waiting: while there are none, exchanges
    // pass without the lock, so that threads on different tokens never
    // wait for each other here.
    std::atomic<std::size_t> m_iArmed = 0;
};

} // namespace kovrand::emulator
