// SPDX-License-Identifier: BSD-2-Clause
// Latency: a layer that sleeps a set time after every feature report
// written or read, as a USB transfer takes (the benchmarks' token).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/forwarding_hid_services.h"

namespace kovrand::emulator {

class CTransferLatency : public platform::CForwardingHidServices {
public:
    using CForwardingHidServices::CForwardingHidServices;

    void Set(std::uint32_t dwMicroseconds) { m_dwMicroseconds = dwMicroseconds; }

    bool SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                    std::size_t iLength) override
    {
        const bool bSent = CForwardingHidServices::SetFeature(hDevice, pReport, iLength);
        Sleep();
        return bSent;
    }
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override
    {
        const bool bRead = CForwardingHidServices::GetFeature(hDevice, pReport, iLength);
        Sleep();
        return bRead;
    }

private:
    void Sleep() const
    {
        if (const std::uint32_t dw = m_dwMicroseconds; dw != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(dw));
    }

    std::atomic<std::uint32_t> m_dwMicroseconds = 0;
};

} // namespace kovrand::emulator
