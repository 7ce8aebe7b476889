// SPDX-License-Identifier: BSD-2-Clause
#include "support/token_rig.h"

#include <array>

#include "crypto/md5.h"
#include "device/token_context.h"

namespace kovrand::bench {

namespace {

constexpr std::uint64_t kRandomSeed = 42;

void PlantKeys(emulator::CVirtualToken &token)
{
    std::array<std::uint8_t, 16> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = std::uint8_t(0x30 + i);
    token.PlantKey(kTeaSlot, 0x03, key);

    // The two chaining values of HMAC-MD5 under the same key.
    std::array<std::uint8_t, 16> inner{}, outer{};
    std::uint8_t abDigest[16];
    crypto::HmacMd5(nullptr, 0, key.data(), key.size(), inner.data(), outer.data(), abDigest);
    token.PlantKey(kInnerSlot, 0x03, inner);
    token.PlantKey(kOuterSlot, 0x03, outer);
}

} // namespace

CTokenRig::CTokenRig(std::uint32_t dwLatencyMicroseconds)
{
    m_pVirtual = std::make_unique<emulator::CVirtualHidPlatform>();
    // Long runs keep no trace (the platform's default); the exchanges are
    // still counted.
    m_pToken = m_pVirtual->AddToken({.qwRandomSeed = kRandomSeed});
    m_pScope = m_pVirtual->Install();
    PlantKeys(*m_pToken);
    m_pToken->SetSecurityState(1);

    if (kovr_CreateContext(&m_pContext, 0, 0) != KOVR_OK) {
        m_strError = "no context";
        return;
    }
    if (const KOVR_STATUS status = kovr_OpenDevice(m_pContext, 1, 0); status != KOVR_OK) {
        m_strError = "the virtual token did not open: status " + std::to_string(status);
        return;
    }
    // The link latency starts after the set-up: only the benchmark waits.
    if (dwLatencyMicroseconds != 0)
        m_pVirtual->SetTransferLatency(dwLatencyMicroseconds);
}

CTokenRig::~CTokenRig()
{
    m_pVirtual->SetTransferLatency(0);
    m_pVirtual->SetReplyHook({});
    if (m_pContext != nullptr) {
        kovr_CloseDevice(m_pContext);
        kovr_DeleteContext(m_pContext);
    }
}

device::CHidTokenDevice &CTokenRig::Device() const { return *ContextOf(m_pContext).m_pDevice; }

std::uint64_t CTokenRig::ExchangeCount() const { return m_pVirtual->ExchangeCount(); }

} // namespace kovrand::bench
