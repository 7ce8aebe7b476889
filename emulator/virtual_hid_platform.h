// SPDX-License-Identifier: BSD-2-Clause
// A HID platform made of software: virtual tokens beside other, foreign or
// odd HID interfaces, with fault injection at every exchange and a trace of
// every feature report. It implements platform::IHidServices, so the real
// library runs against it unchanged.
//
// It is a stack of layers, each a platform::CForwardingHidServices over the
// next: latency (transfer_latency.h), the trace (exchange_recorder.h), the
// fault plan (exchange_faults.h) and, at the bottom, the bus with the
// interfaces, their handles and the tokens (virtual_hid_bus.h). Their
// headers hold the conventions; in brief:
// - Interfaces are listed in the order they were added, at "virtual-hid:<n>"
//   unless a setup names its path; handles count up from 0x1000 in steps of
//   4; an open interface gives SharingViolation to a second open.
// - Exchange index k counts SetFeature calls since construction or
//   ClearTrace(), which also disarms every fault armed before it: arm
//   faults after clearing the trace.
// - The trace (keys and codes included) is kept only when asked for:
//   TraceMode::On, or EnableTrace(true). Tests ask for it; the tool and the
//   virtual edition of the library run without it.
// - Every layer is locked, so the trace can be read while another thread
//   drives an exchange, and exchanges with different tokens run side by
//   side.
// - Install() returns a ScopedHidServices that makes this platform current
//   until it is destroyed; the platform must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/exchange_faults.h"
#include "emulator/exchange_recorder.h"
#include "emulator/exchange_trace.h"
#include "emulator/interface_setup.h"
#include "emulator/transfer_latency.h"
#include "emulator/virtual_hid_bus.h"
#include "emulator/virtual_token.h"
#include "platform/forwarding_hid_services.h"

namespace kovrand::emulator {

enum class TraceMode {
    Off, // exchanges are counted, none is kept
    On,  // every exchange is kept for Trace() and the counts
};

// The layers, made before the platform that forwards to the top one.
struct VIRTUAL_HID_LAYERS {
    explicit VIRTUAL_HID_LAYERS(TraceMode eTrace) : m_Recorder(m_Faults, eTrace == TraceMode::On) {}
    CVirtualHidBus m_Bus;
    CExchangeFaults m_Faults{m_Bus};
    CExchangeRecorder m_Recorder;
    CTransferLatency m_Latency{static_cast<platform::IHidServices &>(m_Recorder)};
};

class CVirtualHidPlatform : private VIRTUAL_HID_LAYERS, public platform::CForwardingHidServices {
public:
    explicit CVirtualHidPlatform(TraceMode eTrace = TraceMode::Off)
        : VIRTUAL_HID_LAYERS(eTrace),
          CForwardingHidServices(static_cast<platform::IHidServices &>(m_Latency))
    {
    }
    ~CVirtualHidPlatform() override = default;
    CVirtualHidPlatform(const CVirtualHidPlatform &) = delete;
    CVirtualHidPlatform &operator=(const CVirtualHidPlatform &) = delete;

    // Makes this platform the process's current one for the scope.
    std::unique_ptr<platform::ScopedHidServices> Install();

    // Adding interfaces. AddToken throws CTokenImageError when the image
    // file is not a sound token image, and std::invalid_argument for
    // identity strings longer than kMaxIdentityString.
    TokenPtr AddToken(const TOKEN_OPTIONS &options = {});
    // Hosts a token made elsewhere (for example loaded from an image).
    TokenPtr AddToken(TokenPtr pToken, const std::string &strPath = {});
    InterfaceId AddInterface(const INTERFACE_SETUP &setup);

    InterfaceId InterfaceOf(const TokenPtr &pToken) const; // throws std::invalid_argument
    std::string PathOf(InterfaceId id) const;
    std::size_t InterfaceCount() const; // present and pulled out
    // The faults of any interface, tokens included, to change between scans.
    void SetFaults(InterfaceId id, const INTERFACE_FAULTS &faults);
    INTERFACE_FAULTS Faults(InterfaceId id) const;

    // Pulling out and plugging back in. A pulled-out interface leaves the
    // list and its open handles fail every call from then on (Close still
    // releases them); the token powers off. Plugging back in powers it up
    // again (state 0, no rewrite); old handles stay dead.
    void Unplug(const TokenPtr &pToken);
    void Unplug(InterfaceId id);
    void Replug(const TokenPtr &pToken);
    void Replug(InterfaceId id);
    bool IsPresent(InterfaceId id) const;
    bool IsOpen(InterfaceId id) const; // held by a live handle of ours

    // The interface list itself cannot be had while this is set.
    void SetListFails(bool bFails);

    // Faults by exchange index (exchange_faults.h).
    void FailExchange(std::uint64_t qwIndex, Stage eStage);
    void ForceStatus(std::uint64_t qwIndex, std::uint8_t bStatus);
    void UnplugAtExchange(std::uint64_t qwIndex, const TokenPtr &pToken);
    void ClearFaults(); // the three above; interface faults stay

    // The trace.
    std::vector<EXCHANGE_RECORD> Trace() const;
    void ClearTrace(); // also restarts exchange indices at 0 and disarms every fault
    std::uint64_t ExchangeCount() const;
    std::vector<COMMAND_TRIPLE> Commands() const;
    std::size_t CountCommand(std::uint8_t bCommand) const;
    std::size_t CountCommand(std::uint8_t bCommand, std::uint8_t bP1, std::uint8_t bP2) const;
    // Off: exchanges are still counted and faults still hit, but no record is
    // kept. The constructor's TraceMode decides where a platform starts.
    void EnableTrace(bool bEnabled);

    // Sleeps this long in every SetFeature and GetFeature (benchmarks).
    void SetTransferLatency(std::uint32_t dwMicroseconds);

    // Replies from elsewhere; an empty hook gives the exchanges back to the
    // tokens. The faults still hit first.
    void SetReplyHook(ReplyHook hook);

    // Why the token behind an open handle, or at a path, last failed to
    // save or to hold its image, taken under the token's lock (so a thread
    // may ask while others exchange with other tokens).
    std::string TakeStoreError(platform::HidHandle hDevice);
    std::string TakeStoreError(const char *szPath);

    // Handle checks (virtual_hid_handles.h): misuse aborts the process.
    void EnableHandleChecks(bool bEnabled);
    void CheckAllReleased() const;
};

} // namespace kovrand::emulator
