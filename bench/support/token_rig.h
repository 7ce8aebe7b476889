// A context opened on one virtual token for the benchmarks, hosted either by
// the virtual HID platform (the token answers every exchange, which the
// platform counts; a link latency can be set) or by the canned platform
// (the library alone, its answers replayed). The token is factory-formatted,
// its security state is 1, and it holds a TEA key in kTeaSlot and an
// HMAC-MD5 key's two chaining values in kInnerSlot and kOuterSlot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/hid_token_device.h"
#include "emulator/virtual_token_platform.h"
#include "kovrandapi.h"
#include "support/canned_platform.h"

namespace kovrand::bench {

enum class Host {
    Virtual, // the virtual HID platform with its token
    Canned,  // the canned platform: token, recording or replay
};

constexpr std::uint8_t kTeaSlot = 3;
constexpr std::uint8_t kInnerSlot = 4;
constexpr std::uint8_t kOuterSlot = 5;

class CTokenRig {
public:
    explicit CTokenRig(Host eHost, std::uint32_t dwLatencyMicroseconds = 0);
    ~CTokenRig();
    CTokenRig(const CTokenRig &) = delete;
    CTokenRig &operator=(const CTokenRig &) = delete;

    // Empty when the context is open; otherwise what went wrong.
    const std::string &Error() const { return m_szError; }

    KOVR_CONTEXT Context() const { return m_pContext; }
    device::CHidTokenDevice &Device() const;
    emulator::CVirtualToken &Token() const { return *m_pToken; }
    CCannedHidPlatform *Canned() const { return m_pCanned.get(); }
    std::uint64_t ExchangeCount() const;

private:
    std::unique_ptr<emulator::CVirtualHidPlatform> m_pVirtual;
    std::unique_ptr<CCannedHidPlatform> m_pCanned;
    emulator::TokenPtr m_pToken;
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
    KOVR_CONTEXT m_pContext = nullptr;
    std::string m_szError;
};

} // namespace kovrand::bench
