// SPDX-License-Identifier: BSD-2-Clause
#include "exchange_meter.h"

#include <atomic>

#include "progress.h"

namespace kovrand::tool {

namespace {
// Counts feature reports read through the HID services in one atomic total that the meters share,
// and tells the progress line of each.
std::atomic<std::uint64_t> g_qwExchanges{0};
} // namespace

// The base is built first and so takes the previous services; installed earlier, the meter would
// forward to itself.
CExchangeMeter::CExchangeMeter()
    : CForwardingHidServices(platform::CurrentHidServices()),
      m_pScope(std::make_unique<platform::ScopedHidServices>(*this))
{
}

CExchangeMeter::~CExchangeMeter() = default;

std::uint64_t CExchangeMeter::Exchanges() { return g_qwExchanges.load(); }

bool CExchangeMeter::GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                                std::size_t iLength)
{
    const bool bOk = CForwardingHidServices::GetFeature(hDevice, pReport, iLength);
    // A failed read counts too.
    ++g_qwExchanges;
    CProgress::OnExchange();
    return bOk;
}

} // namespace kovrand::tool
