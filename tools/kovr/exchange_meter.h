// SPDX-License-Identifier: BSD-2-Clause
// Counts the token exchanges of the run: every HID service call goes on to
// the platform underneath (the operating system's or the virtual one), and
// each report read back ends one exchange, which the progress line hears of.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/forwarding_hid_services.h"

namespace kovrand::tool {

class CExchangeMeter : public platform::CForwardingHidServices {
public:
    // Wraps the current platform and takes its place until destroyed.
    CExchangeMeter();
    ~CExchangeMeter() override;
    CExchangeMeter(const CExchangeMeter &) = delete;
    CExchangeMeter &operator=(const CExchangeMeter &) = delete;

    // Exchanges of the whole run so far, of every meter.
    static std::uint64_t Exchanges();

    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override;

private:
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
};

} // namespace kovrand::tool
