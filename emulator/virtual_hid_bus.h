// SPDX-License-Identifier: BSD-2-Clause
// The bus of the virtual HID platform: the interfaces plugged into it
// (virtual tokens beside foreign or odd ones), their lists, opens and
// identity, and the exchange with a token or a reply hook. Faults by
// exchange index, the trace and latency are layers over it
// (exchange_faults.h, exchange_trace.h, transfer_latency.h);
// CVirtualHidPlatform puts them together.
//
// Conventions:
// - Interfaces are listed in the order they were added; a pulled-out token
//   keeps its place and returns to it when plugged back in.
// - Paths are "virtual-hid:<n>" (n counts added interfaces from 0) unless an
//   interface setup names its own.
// - An interface that is open cannot be opened a second time: the second
//   OpenExclusive gives SharingViolation until Close. OpenToExamine opens
//   any present interface for its identity alone, as an open without read
//   or write access does: it shares with every other open (this program's
//   or another's, so an interface held elsewhere is examined too), holds no
//   token image, and its exchanges fail at the write.
// - Tokens added without a serial get 0123456789ABCDEF, then that number
//   plus 1, plus 2, ... as 16 upper-case hex digits, one per such token.
// - GetFeature hands out the reply of the handle's last SetFeature once;
//   with no reply pending it returns an all-zero frame.
// - Exchanges on an interface that is not a token, or with a length other
//   than 69 bytes, fail at the write. A reply hook, while set, answers the
//   exchanges of every interface in place of the tokens.
// - Handle checks (virtual_hid_handles.h) also abort on a feature report of
//   another length and on a read with no request before it.
// - Locking: one lock over the interfaces and handles, taken shared by the
//   exchanges (an open holds it to reserve the interface, not while it
//   reads the image), and one lock per token over its commands, its image
//   (held at the open, saved after a change) and its last store error, so
//   that work on different tokens, their image files included, runs side
//   by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "emulator/exchange_trace.h"
#include "emulator/interface_setup.h"
#include "emulator/virtual_hid_handles.h"
#include "platform/hid_services.h"

namespace kovrand::emulator {

// Answers one exchange: reads the request and fills the reply (both frames,
// the reply zeroed before); false loses the reply, so that the read fails.
using ReplyHook = std::function<bool(const std::uint8_t *pRequest, std::uint8_t *pReply)>;

class CVirtualHidBus : public platform::IHidServices {
public:
    CVirtualHidBus() = default;
    CVirtualHidBus(const CVirtualHidBus &) = delete;
    CVirtualHidBus &operator=(const CVirtualHidBus &) = delete;

    // Adding interfaces (see CVirtualHidPlatform for what they throw).
    TokenPtr AddToken(const TOKEN_OPTIONS &options);
    TokenPtr AddToken(TokenPtr pToken, const std::string &strPath);
    InterfaceId AddInterface(const INTERFACE_SETUP &setup);

    InterfaceId InterfaceOf(const TokenPtr &pToken) const;
    std::string PathOf(InterfaceId id) const;
    std::size_t InterfaceCount() const;
    void SetFaults(InterfaceId id, const INTERFACE_FAULTS &faults);
    INTERFACE_FAULTS Faults(InterfaceId id) const;

    void Unplug(InterfaceId id);
    void Replug(InterfaceId id);
    bool IsPresent(InterfaceId id) const;
    bool IsOpen(InterfaceId id) const;
    void SetListFails(bool bFails);

    void SetReplyHook(ReplyHook hook);
    void EnableHandleChecks(bool bEnabled);
    void CheckAllReleased() const;

    // SetFeature, telling the trace what answered: the reply and whether
    // the token ran the command (pFacts may be null).
    bool Exchange(platform::HidHandle hDevice, const std::uint8_t *pReport, std::size_t iLength,
                  EXCHANGE_FACTS *pFacts);
    // Whether an exchange of this length on this handle would be answered.
    bool Answers(platform::HidHandle hDevice, const std::uint8_t *pReport,
                 std::size_t iLength) const;
    // Forgets the handle's pending reply (a fault lost it).
    void DropReply(platform::HidHandle hDevice);
    // Why the token behind the handle, or at the path, last failed to save
    // or to hold its image (empty: it did not); taken under the token's lock.
    std::string TakeStoreError(platform::HidHandle hDevice);
    std::string TakeStoreError(const char *szPath);

    // platform::IHidServices.
    platform::HidList GetInterfaceList() override;
    bool EnumInterface(platform::HidList list, std::uint32_t iIndex) override;
    bool GetInterfacePathSize(platform::HidList list, std::uint32_t iIndex,
                              std::size_t *pSize) override;
    bool GetInterfacePath(platform::HidList list, std::uint32_t iIndex, char *pBuffer,
                          std::size_t iSize) override;
    void DestroyInterfaceList(platform::HidList list) override;
    platform::OpenOutcome OpenExclusive(const char *szPath, platform::HidHandle *phDevice) override;
    platform::OpenOutcome OpenToExamine(const char *szPath, const platform::HidAttributes &wanted,
                                        platform::HidHandle *phDevice) override;
    void Close(platform::HidHandle hDevice) override;
    bool GetAttributes(platform::HidHandle hDevice, platform::HidAttributes *pAttributes) override;
    bool GetPreparsedData(platform::HidHandle hDevice, platform::HidPreparsed *pData) override;
    bool GetFeatureReportLength(platform::HidPreparsed data, std::uint16_t *pLength) override;
    bool FreePreparsedData(platform::HidPreparsed data) override;
    bool GetTopLevelUsage(platform::HidPreparsed data, platform::HidUsage *pUsage) override;
    bool GetProductString(platform::HidHandle hDevice, void *pBuffer, std::size_t iSize) override;
    bool GetSerialNumberString(platform::HidHandle hDevice, void *pBuffer,
                               std::size_t iSize) override;
    bool SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                    std::size_t iLength) override;
    bool FlushQueue(platform::HidHandle hDevice) override;
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override;

private:
    struct INTERFACE {
        INTERFACE_SETUP setup; // identity of a token is copied in at adding
        TokenPtr pToken;       // null for a non-token interface
        bool bPresent = true;
        std::unique_ptr<std::mutex> pTokenLock = std::make_unique<std::mutex>();
    };

    InterfaceId AddEntry(INTERFACE entry);
    std::string TakeStoreErrorOf(const INTERFACE &entry) const;
    INTERFACE *PresentAt(const char *szPath, InterfaceId *pId);
    InterfaceId IdOfLocked(const TokenPtr &pToken) const;
    const INTERFACE *InterfaceAt(platform::HidList list, std::uint32_t iIndex) const;
    // The handle while it and its interface are alive; null otherwise.
    const OPEN_HANDLE *LiveHandle(platform::HidHandle hDevice) const;
    OPEN_HANDLE *LiveHandle(platform::HidHandle hDevice);
    bool AnsweredLocked(const OPEN_HANDLE *pHandle) const;
    // The product or serial string of an open interface, unless its fault says it fails.
    bool GetIdentityString(platform::HidHandle hDevice, std::string INTERFACE_SETUP::*pText,
                           std::optional<std::vector<std::uint8_t>> INTERFACE_SETUP::*pRaw,
                           bool INTERFACE_FAULTS::*pFails, void *pBuffer, std::size_t iSize);

    mutable std::shared_mutex m_Mutex;
    std::vector<INTERFACE> m_vecInterfaces;
    CHidHandles m_Handles;
    std::uint64_t m_qwDefaultSerials = 0;
    bool m_bListFails = false;
    ReplyHook m_fnReplyHook;
};

} // namespace kovrand::emulator
