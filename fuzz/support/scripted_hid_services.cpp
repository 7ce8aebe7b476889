/*
 * Plays the HID backend from a script: each call first checks its list, handle or preparsed block
 * against the maps of live ones, then lets the script's failure flags decide the answer. A list
 * leads to an interface's path, the path to a handle, and the handle to attributes, strings,
 * preparsed data and feature reports. Handles and preparsed blocks are kept as indexes into
 * m_interfaces, so entries must not be removed or reordered while either is live. Misuse aborts at
 * the offending call, while a scripted failure is an ordinary false, zero or error outcome.
 */
#include "support/scripted_hid_services.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/build_constants.h"

namespace kovrand::fuzz {

using platform::HidHandle;
using platform::HidList;
using platform::HidPreparsed;
using platform::OpenOutcome;

// Widens each char with a zero high byte, which is right for ASCII only: "A1" becomes 41 00 31 00
// 00 00.
std::vector<std::uint8_t> Utf16(const std::string &szText)
{
    std::vector<std::uint8_t> bytes;
    for (const char c : szText) {
        bytes.push_back(std::uint8_t(c));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Fields not set here keep their defaults, so nothing fails and the path is "scripted-hid:0". A
// script with several tokens must give each its own path, because OpenExclusive stops at the first
// match.
SCRIPTED_INTERFACE TokenInterface(const std::string &szSerial)
{
    SCRIPTED_INTERFACE token;
    token.attributes.wVendorId = device::kTokenVendorId;
    token.attributes.wProductId = device::kTokenProductId;
    token.attributes.wVersion = 0x0110;
    token.wFeatureLength = platform::kFeatureBufferSize;
    token.product = Utf16(device::kTokenProductString);
    token.serial = Utf16(szSerial);
    return token;
}

void CScriptedHidServices::Fault(const char *szWhat) const
{
    std::fprintf(stderr, "scripted HID services: %s\n", szWhat);
    std::abort();
}

// Misuse has already aborted in the call that made it, so only leaks are left to look for here,
// and false makes this a no-op.
void CScriptedHidServices::Check(bool bAllReleased) const
{
    if (!bAllReleased)
        return;
    if (!m_lists.empty())
        Fault("an interface list was never released");
    if (!m_handles.empty())
        Fault("a handle was left open");
    if (!m_preparsed.empty())
        Fault("preparsed data was never released");
}

std::size_t CScriptedHidServices::OpenHandles() const
{
    return m_handles.size();
}

const SCRIPTED_INTERFACE *CScriptedHidServices::OpenInterface(HidHandle hDevice)
{
    const auto it = m_handles.find(hDevice);
    if (it == m_handles.end()) {
        // Handle values are not reused within one object, so a closed value cannot have become
        // live again under another interface.
        if (m_closed.count(hDevice) != 0)
            Fault("a handle used after its close");
        return nullptr; // never ours (a null or made-up handle): the call fails
    }
    return &m_interfaces[it->second];
}

const SCRIPTED_INTERFACE *CScriptedHidServices::ListedInterface(HidList list, std::uint32_t iIndex)
{
    if (m_lists.count(list) == 0)
        Fault("an interface list used that is not live");
    // An index past the end is the normal end of an enumeration, not a fault.
    return iIndex < m_interfaces.size() ? &m_interfaces[iIndex] : nullptr;
}

HidList CScriptedHidServices::GetInterfaceList()
{
    if (m_bListFails)
        return 0;
    // Lists, handles and preparsed data draw on this one counter, starting at 0x1004. A value of
    // one kind is therefore never found in another kind's map, and zero stays free to mean
    // failure.
    const HidList list = m_next += 4;
    m_lists[list] = true;
    return list;
}

bool CScriptedHidServices::EnumInterface(HidList list, std::uint32_t iIndex)
{
    return ListedInterface(list, iIndex) != nullptr;
}

// A nonzero iReportedPathSize replaces the true size, so the two calls can disagree about the
// path. Otherwise the terminator is counted: the 14 characters of "scripted-hid:0" report 15.
bool CScriptedHidServices::GetInterfacePathSize(HidList list, std::uint32_t iIndex,
                                                std::size_t *pSize)
{
    const SCRIPTED_INTERFACE *pInterface = ListedInterface(list, iIndex);
    if (pInterface == nullptr)
        return false;
    *pSize = pInterface->iReportedPathSize != 0 ? pInterface->iReportedPathSize
                                                : pInterface->szPath.size() + 1;
    return true;
}

bool CScriptedHidServices::GetInterfacePath(HidList list, std::uint32_t iIndex, char *pBuffer,
                                            std::size_t iSize)
{
    const SCRIPTED_INTERFACE *pInterface = ListedInterface(list, iIndex);
    if (pInterface == nullptr || pInterface->bPathFails)
        return false;
    // Measured against the real path, not the reported size, so a caller that allocated by a
    // scripted size that is too small gets false instead of an overrun.
    if (pInterface->szPath.size() + 1 > iSize)
        return false;
    std::memcpy(pBuffer, pInterface->szPath.c_str(), pInterface->szPath.size() + 1);
    return true;
}

void CScriptedHidServices::DestroyInterfaceList(HidList list)
{
    if (m_lists.erase(list) == 0)
        Fault("an interface list released twice or never made");
}

// The first interface with this path decides the outcome, and an unknown path gives Failed. The
// handle is written only on Opened.
OpenOutcome CScriptedHidServices::OpenExclusive(const char *szPath, HidHandle *phDevice)
{
    for (std::size_t i = 0; i < m_interfaces.size(); ++i) {
        if (m_interfaces[i].szPath != szPath)
            continue;
        for (const auto &[hOpen, iIndex] : m_handles)
            if (iIndex == i)
                return OpenOutcome::SharingViolation; // exclusive: we hold it already
        if (m_interfaces[i].eOpen != OpenOutcome::Opened)
            return m_interfaces[i].eOpen;
        const HidHandle hDevice = m_next += 4;
        m_handles[hDevice] = i;
        *phDevice = hDevice;
        return OpenOutcome::Opened;
    }
    return OpenOutcome::Failed;
}

void CScriptedHidServices::Close(HidHandle hDevice)
{
    if (m_handles.erase(hDevice) == 0)
        Fault("a handle closed twice or never opened");
    // Remembered so that OpenInterface can tell a stale handle, which aborts, from one never
    // issued, which merely fails. Preparsed data taken through this handle stays live and must
    // still be released.
    m_closed[hDevice] = true;
}

bool CScriptedHidServices::GetAttributes(HidHandle hDevice, platform::HidAttributes *pAttributes)
{
    const SCRIPTED_INTERFACE *pInterface = OpenInterface(hDevice);
    if (pInterface == nullptr || pInterface->bAttributesFail)
        return false;
    *pAttributes = pInterface->attributes;
    return true;
}

bool CScriptedHidServices::GetPreparsedData(HidHandle hDevice, HidPreparsed *pData)
{
    const SCRIPTED_INTERFACE *pInterface = OpenInterface(hDevice);
    if (pInterface == nullptr || pInterface->bPreparsedFails)
        return false;
    const HidPreparsed data = m_next += 4;
    // The interface index is copied, so the block remains usable after the handle closes.
    m_preparsed[data] = m_handles[hDevice];
    *pData = data;
    return true;
}

bool CScriptedHidServices::GetFeatureReportLength(HidPreparsed data, std::uint16_t *pLength)
{
    const auto it = m_preparsed.find(data);
    if (it == m_preparsed.end())
        Fault("preparsed data used that is not live");
    if (m_interfaces[it->second].bCapsFail)
        return false;
    *pLength = m_interfaces[it->second].wFeatureLength;
    return true;
}

// The block leaves the books even when bFreeFails makes the call return false, so a caller that
// retries after the failure aborts.
bool CScriptedHidServices::FreePreparsedData(HidPreparsed data)
{
    const auto it = m_preparsed.find(data);
    if (it == m_preparsed.end())
        Fault("preparsed data released twice or never made");
    const bool bFails = m_interfaces[it->second].bFreeFails;
    m_preparsed.erase(it);
    return !bFails;
}

namespace {

bool CopyString(const std::vector<std::uint8_t> &text, void *pBuffer, std::size_t iSize)
{
    // Clearing the whole buffer first gives a short text trailing zeros. A long one is cut with no
    // terminator: the six bytes of "A1" in a 4-byte buffer leave 41 00 31 00.
    std::memset(pBuffer, 0, iSize);
    std::memcpy(pBuffer, text.data(), std::min(iSize, text.size()));
    return true;
}

} // namespace

bool CScriptedHidServices::GetProductString(HidHandle hDevice, void *pBuffer, std::size_t iSize)
{
    const SCRIPTED_INTERFACE *pInterface = OpenInterface(hDevice);
    if (pInterface == nullptr || pInterface->bProductFails)
        return false;
    return CopyString(pInterface->product, pBuffer, iSize);
}

bool CScriptedHidServices::GetSerialNumberString(HidHandle hDevice, void *pBuffer,
                                                 std::size_t iSize)
{
    const SCRIPTED_INTERFACE *pInterface = OpenInterface(hDevice);
    if (pInterface == nullptr || pInterface->bSerialFails)
        return false;
    return CopyString(pInterface->serial, pBuffer, iSize);
}

bool CScriptedHidServices::SetFeature(HidHandle hDevice, const std::uint8_t *pReport,
                                      std::size_t iLength)
{
    // Counted before any check, so failed writes are included in Exchanges(). Clearing the pending
    // flag here also means that a failed write cancels an earlier unread reply, and a GetFeature
    // after it on an open handle aborts.
    ++m_qwExchanges;
    m_bReplyPending = false;
    if (OpenInterface(hDevice) == nullptr || m_bWriteFails)
        return false;
    if (pReport == nullptr || iLength != platform::kFeatureBufferSize)
        Fault("a feature report of the wrong length");
    m_bReplyPending = true;
    return true;
}

// Leaves the pending reply alone, so a flush may come between SetFeature and GetFeature.
bool CScriptedHidServices::FlushQueue(HidHandle hDevice)
{
    return OpenInterface(hDevice) != nullptr && !m_bFlushFails;
}

bool CScriptedHidServices::GetFeature(HidHandle hDevice, std::uint8_t *pReport, std::size_t iLength)
{
    if (OpenInterface(hDevice) == nullptr)
        return false;
    if (pReport == nullptr || iLength != platform::kFeatureBufferSize)
        Fault("a feature report of the wrong length");
    if (!m_bReplyPending)
        Fault("a feature read without a request before it");
    // Each successful SetFeature allows one read. The flag drops before the reply source runs, so
    // a read that fails also uses up the request and a retry needs a new SetFeature.
    m_bReplyPending = false;
    // With no reply source set, the read fails.
    return m_replySource && m_replySource(pReport);
}

} // namespace kovrand::fuzz
