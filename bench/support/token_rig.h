// SPDX-License-Identifier: BSD-2-Clause
// A context opened on one virtual token for the benchmarks, hosted by the
// virtual HID platform with its trace off: the token answers every exchange,
// which the platform counts; a link latency can be set, or a reply hook can
// answer in the token's place (the library alone, its answers replayed). The
// token is factory-formatted,
// its security state is 1, and it holds a TEA key in kTeaSlot and an
// HMAC-MD5 key's two chaining values in kInnerSlot and kOuterSlot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/hid_token_device.h"
#include "emulator/virtual_token_platform.h"
#include "kovrandapi.h"

namespace kovrand::bench {

constexpr std::uint8_t kTeaSlot = 3;
constexpr std::uint8_t kInnerSlot = 4;
constexpr std::uint8_t kOuterSlot = 5;

class CTokenRig {
public:
    explicit CTokenRig(std::uint32_t dwLatencyMicroseconds = 0);
    ~CTokenRig();
    CTokenRig(const CTokenRig &) = delete;
    CTokenRig &operator=(const CTokenRig &) = delete;

    // Empty when the context is open; otherwise what went wrong.
    const std::string &Error() const { return m_strError; }

    KOVR_CONTEXT Context() const { return m_pContext; }
    device::CHidTokenDevice &Device() const;
    emulator::CVirtualToken &Token() const { return *m_pToken; }
    emulator::CVirtualHidPlatform &Platform() const { return *m_pVirtual; }
    std::uint64_t ExchangeCount() const;

private:
    std::unique_ptr<emulator::CVirtualHidPlatform> m_pVirtual;
    emulator::TokenPtr m_pToken;
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
    KOVR_CONTEXT m_pContext = nullptr;
    std::string m_strError;
};

} // namespace kovrand::bench
