// HID services whose every answer is scripted: the interfaces it lists, how
// each of them opens and what it reports, and the reply of every feature
// read. The fuzz harnesses fill the script from fuzz bytes, so that the
// device layer meets identities and replies no real token would give.
//
// It also keeps the books on handles: an interface list or preparsed data
// released twice or never, a handle closed twice, used after its close or
// left open at the end is a fault of the library, and Check() aborts on it
// (so that the fuzzer records the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/hid_services.h"

namespace kovrand::fuzz {

struct SCRIPTED_INTERFACE {
    std::string szPath = "scripted-hid:0";
    bool bPathFails = false;
    std::size_t iReportedPathSize = 0; // 0: the real size
    platform::OpenOutcome eOpen = platform::OpenOutcome::Opened;
    bool bAttributesFail = false;
    platform::HidAttributes attributes;
    bool bPreparsedFails = false;
    bool bCapsFail = false;
    bool bFreeFails = false;
    std::uint16_t wFeatureLength = 69;
    // The raw bytes the string calls copy into the caller's buffer (cut at
    // its size, not necessarily terminated); empty with ...Fails false gives
    // an empty buffer.
    bool bProductFails = false;
    std::vector<std::uint8_t> product;
    bool bSerialFails = false;
    std::vector<std::uint8_t> serial;
};

// UTF-16LE bytes of an ASCII text, with the terminating zero.
std::vector<std::uint8_t> Utf16(const std::string &szText);
// An interface that the library accepts as a token with this serial string.
SCRIPTED_INTERFACE TokenInterface(const std::string &szSerial = "0123456789ABCDEF");

class CScriptedHidServices : public platform::IHidServices {
public:
    // Fills the 69-byte reply of a feature read; false makes the read fail.
    using ReplySource = std::function<bool(std::uint8_t *pReply)>;

    std::vector<SCRIPTED_INTERFACE> m_interfaces;
    ReplySource m_replySource;
    bool m_bListFails = false;
    bool m_bWriteFails = false;
    bool m_bFlushFails = false;

    // Aborts when a handle, list or preparsed block was misused; with
    // bAllReleased, also when one is still held.
    void Check(bool bAllReleased) const;
    std::size_t OpenHandles() const;
    std::uint64_t Exchanges() const { return m_qwExchanges; }

    platform::HidList GetInterfaceList() override;
    bool EnumInterface(platform::HidList list, std::uint32_t iIndex) override;
    bool GetInterfacePathSize(platform::HidList list, std::uint32_t iIndex,
                              std::size_t *pSize) override;
    bool GetInterfacePath(platform::HidList list, std::uint32_t iIndex, char *pBuffer,
                          std::size_t iSize) override;
    void DestroyInterfaceList(platform::HidList list) override;
    platform::OpenOutcome OpenExclusive(const char *szPath, platform::HidHandle *phDevice) override;
    void Close(platform::HidHandle hDevice) override;
    bool GetAttributes(platform::HidHandle hDevice, platform::HidAttributes *pAttributes) override;
    bool GetPreparsedData(platform::HidHandle hDevice, platform::HidPreparsed *pData) override;
    bool GetFeatureReportLength(platform::HidPreparsed data, std::uint16_t *pLength) override;
    bool FreePreparsedData(platform::HidPreparsed data) override;
    bool GetProductString(platform::HidHandle hDevice, void *pBuffer, std::size_t iSize) override;
    bool GetSerialNumberString(platform::HidHandle hDevice, void *pBuffer,
                               std::size_t iSize) override;
    bool SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                    std::size_t iLength) override;
    bool FlushQueue(platform::HidHandle hDevice) override;
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override;

private:
    const SCRIPTED_INTERFACE *OpenInterface(platform::HidHandle hDevice);
    const SCRIPTED_INTERFACE *ListedInterface(platform::HidList list, std::uint32_t iIndex);
    [[noreturn]] void Fault(const char *szWhat) const;

    std::uintptr_t m_next = 0x1000;
    std::map<platform::HidList, bool> m_lists;            // live
    std::map<platform::HidHandle, std::size_t> m_handles; // live: interface index
    std::map<platform::HidHandle, bool> m_closed;         // closed once
    std::map<platform::HidPreparsed, std::size_t> m_preparsed;
    std::uint64_t m_qwExchanges = 0;
    bool m_bReplyPending = false;
};

} // namespace kovrand::fuzz
