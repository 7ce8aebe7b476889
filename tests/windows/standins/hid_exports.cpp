// SPDX-License-Identifier: BSD-2-Clause
// The HID class calls of the stand-in hid.dll, keeping the contract of the
// system's: a feature report buffer begins with the report id (0: a
// token's reports are not numbered) and is exactly the capability's
// FeatureReportByteLength long; reports go only through a handle opened
// for reading and writing, identity calls through any; strings are UTF-16,
// at most 126 characters, terminated when the buffer has room, the buffer
// at most 4093 bytes. A call outside the contract fails as the system's
// would and fails the test; a pulled interface fails every call with
// ERROR_DEVICE_NOT_CONNECTED.
#include <windows.h>

extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <cstring>
#include <string>

#include "standin_bus.h"

using kovrand::platform::HidHandle;
using kovrand::standin::CStandInBus;
using kovrand::standin::HANDLE_VIEW;
using kovrand::standin::Misbehaviour;

// C linkage keeps C++ name mangling off the exports, which the test program looks up by name.
#define STANDIN_EXPORT extern "C" __declspec(dllexport)

namespace {

constexpr ULONG kMaxStringBuffer = 4093;
constexpr std::size_t kMaxStringCharacters = 126;
constexpr std::uint8_t kReportId = 0;
// Put in place of the real id by WrongReportId; it has to differ from 0 for the caller to notice.
constexpr std::uint8_t kOtherReportId = 3;

// The bus, locked, for one call.
struct LockedBus {
    // The bus is declared before the lock because the lock's initializer uses it. The mutex is not
    // recursive, so a thread must not create a second LockedBus while one is alive.
    LockedBus() : bus(CStandInBus::Instance()), lock(bus.Mutex()) {}
    CStandInBus &bus;
    std::lock_guard<std::mutex> lock;
};

// An identity call: the bus handle to ask and the call itself.
template <typename Call> BOOLEAN Identity(HANDLE hDevice, Call call)
{
    // The lock is held until the return, so the bus cannot be unplugged between finding the handle
    // and using it.
    LockedBus locked;
    HANDLE_VIEW view;
    if (!locked.bus.Plugged() || !locked.bus.View(hDevice, &view))
        return FALSE;
    // Any open handle will do here, with or without access. Borrow may have nothing to give and
    // return 0; the call is then skipped and the result is a failure.
    const HidHandle hBus = locked.bus.Borrow(view);
    const bool bDone = hBus != 0 && call(locked.bus, view, hBus);
    locked.bus.Release(view, hBus);
    // Set after the bus handle is given back, so that the release cannot disturb the error left
    // for the caller.
    if (!bDone)
        locked.bus.SetFailure(view.iInterface);
    return bDone ? TRUE : FALSE;
}

// A report call: a handle for use, a buffer of the capability's length that
// begins with the report id.
template <typename Call>
BOOLEAN Report(const char *szName, HANDLE hDevice, PVOID pBuffer, ULONG ulLength, Call call)
{
    // Runs the checks in a fixed order, and each one that fails returns at once, so a call with
    // several mistakes reports a single break.
    LockedBus locked;
    HANDLE_VIEW view;
    if (!locked.bus.Plugged() || !locked.bus.View(hDevice, &view))
        return FALSE;
    const std::string strName = szName;
    if (!view.bForUse) {
        locked.bus.Broken(strName + " on a handle opened without read and write access");
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const kovrand::standin::STANDIN_SESSION &session = *view.pSession;
    // Without a bus handle behind the session there is nothing to send to. That is a device
    // failure, not a mistake of the caller, so no break is reported.
    if (session.hBus == 0) {
        locked.bus.SetFailure(view.iInterface);
        return FALSE;
    }
    // A null buffer of length 0 marks a call that carries no report, which is how HidD_FlushQueue
    // comes through here.
    if (pBuffer != nullptr || ulLength != 0) {
        // The length must match exactly: for a 69-byte report, both 68 and 70 are refused.
        if (pBuffer == nullptr || ulLength != session.wFeatureLength) {
            locked.bus.Broken(strName + " with a buffer of " + std::to_string(ulLength) +
                              " bytes: the feature report is " +
                              std::to_string(session.wFeatureLength));
            SetLastError(ERROR_INVALID_USER_BUFFER);
            return FALSE;
        }
        // Read only after the pointer and the length have passed the check above.
        if (static_cast<const std::uint8_t *>(pBuffer)[0] != kReportId) {
            locked.bus.Broken(strName + " for report id " +
                              std::to_string(static_cast<const std::uint8_t *>(pBuffer)[0]) +
                              ": the interface has report id 0 alone");
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    if (!call(locked.bus, session.hBus)) {
        locked.bus.SetFailure(view.iInterface);
        return FALSE;
    }
    return TRUE;
}

BOOLEAN GetString(HANDLE hDevice, PVOID pBuffer, ULONG ulLength, bool bSerial)
{
    if (pBuffer == nullptr || ulLength == 0 || ulLength > kMaxStringBuffer) {
        // This lock ends with the block, which returns; Identity below takes its own, and holding
        // both would deadlock.
        LockedBus locked;
        locked.bus.Broken(
            std::string(bSerial ? "HidD_GetSerialNumberString" : "HidD_GetProductString") +
            " with a buffer of " + std::to_string(ulLength) + " bytes");
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    return Identity(hDevice, [&](CStandInBus &bus, const HANDLE_VIEW &, HidHandle hBus) {
        // Read into a full-size buffer of its own, so the length of the string is known before
        // anything is copied to a caller whose buffer may be shorter.
        std::uint8_t abText[kovrand::platform::kStringBufferSize] = {};
        const bool bRead = bSerial ? bus.Bus().GetSerialNumberString(hBus, abText, sizeof abText)
                                   : bus.Bus().GetProductString(hBus, abText, sizeof abText);
        if (!bRead)
            return false;
        // A USB string has at most 126 characters; the terminator when it fits.
        std::size_t nCharacters = 0;
        // Stops at a pair of zero bytes or at 126 characters, whichever comes first.
        while (nCharacters < kMaxStringCharacters &&
               (abText[2 * nCharacters] != 0 || abText[2 * nCharacters + 1] != 0))
            ++nCharacters;
        // Cuts a longer string and makes the terminator at once: 200 characters are counted as
        // 126, and everything from byte 252 on becomes zero.
        std::memset(abText + 2 * nCharacters, 0, sizeof abText - 2 * nCharacters);
        // Copies the text and its terminator, or as much as fits: nine characters need 20 bytes,
        // while a 6-byte buffer gets three characters and no terminator. What lies beyond in the
        // caller's buffer is left alone. The local buffer must have at least 254 bytes for the
        // longest string.
        std::memcpy(pBuffer, abText, std::min<std::size_t>(ulLength, 2 * nCharacters + 2));
        return true;
    });
}

} // namespace

// Asks nothing of the bus, so it answers even when none is plugged.
STANDIN_EXPORT void __stdcall HidD_GetHidGuid(LPGUID pGuid)
{
    *pGuid = kovrand::standin::HidInterfaceGuid();
}

STANDIN_EXPORT BOOLEAN __stdcall HidD_GetAttributes(HANDLE hDevice, PHIDD_ATTRIBUTES pAttributes)
{
    return Identity(hDevice, [&](CStandInBus &bus, const HANDLE_VIEW &, HidHandle hBus) {
        kovrand::platform::HidAttributes attributes;
        // On failure the caller's structure is left as it was.
        if (!bus.Bus().GetAttributes(hBus, &attributes))
            return false;
        pAttributes->Size = sizeof *pAttributes;
        pAttributes->VendorID = attributes.wVendorId;
        pAttributes->ProductID = attributes.wProductId;
        pAttributes->VersionNumber = attributes.wVersion;
        return true;
    });
}

STANDIN_EXPORT BOOLEAN __stdcall HidD_GetPreparsedData(HANDLE hDevice, PHIDP_PREPARSED_DATA *ppData)
{
    return Identity(hDevice, [&](CStandInBus &bus, const HANDLE_VIEW &view, HidHandle hBus) {
        // The bus has its own value for the data. AddPreparsed records it with the interface and
        // returns the value handed out as an opaque pointer, which is good only for the calls here
        // that take it back.
        kovrand::platform::HidPreparsed busData = 0;
        if (!bus.Bus().GetPreparsedData(hBus, &busData))
            return false;
        *ppData =
            reinterpret_cast<PHIDP_PREPARSED_DATA>(bus.AddPreparsed(busData, view.iInterface));
        return true;
    });
}

STANDIN_EXPORT BOOLEAN __stdcall HidD_FreePreparsedData(PHIDP_PREPARSED_DATA pData)
{
    LockedBus locked;
    kovrand::platform::HidPreparsed busData = 0;
    std::size_t iInterface = 0;
    // The true takes the record out, so a second free of the same pointer finds nothing and fails.
    if (!locked.bus.Plugged() || !locked.bus.TakePreparsed(reinterpret_cast<std::uintptr_t>(pData),
                                                           &busData, &iInterface, true)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return locked.bus.Bus().FreePreparsedData(busData) ? TRUE : FALSE;
}

STANDIN_EXPORT NTSTATUS __stdcall HidP_GetCaps(PHIDP_PREPARSED_DATA pData, PHIDP_CAPS pCaps)
{
    LockedBus locked;
    kovrand::platform::HidPreparsed busData = 0;
    std::size_t iInterface = 0;
    std::uint16_t wFeatureLength = 0;
    // Here the false leaves the record in place, because the caller still has to free the data
    // after reading the capabilities.
    if (!locked.bus.Plugged() ||
        !locked.bus.TakePreparsed(reinterpret_cast<std::uintptr_t>(pData), &busData, &iInterface,
                                  false) ||
        !locked.bus.Bus().GetFeatureReportLength(busData, &wFeatureLength))
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    // Fields not set below read as zero.
    std::memset(pCaps, 0, sizeof *pCaps);
    // No device handle comes with this call; the interface recorded with the preparsed data is
    // what leads to its access.
    const bool bKeyboard =
        locked.bus.Interface(iInterface).eAccess == kovrand::standin::Access::SystemInput;
    // A keyboard's input reports, or one vendor-defined collection of
    // feature reports.
    pCaps->UsagePage = bKeyboard ? 0x01 : 0xFF00;
    pCaps->Usage = bKeyboard ? 0x06 : 0x01;
    // Lengths include the report id byte: 9 is the id and the usual eight bytes of a keyboard
    // report, 2 the id and one byte for the lights.
    pCaps->InputReportByteLength = bKeyboard ? 9 : 0;
    pCaps->OutputReportByteLength = bKeyboard ? 2 : 0;
    pCaps->FeatureReportByteLength = wFeatureLength;
    pCaps->NumberLinkCollectionNodes = 1;
    // An interface without a feature report must not claim a feature value, so the count follows
    // the length.
    pCaps->NumberFeatureValueCaps = wFeatureLength != 0 ? 1 : 0;
    return HIDP_STATUS_SUCCESS;
}

STANDIN_EXPORT BOOLEAN __stdcall HidD_GetProductString(HANDLE hDevice, PVOID pBuffer,
                                                       ULONG ulLength)
{
    return GetString(hDevice, pBuffer, ulLength, false);
}

STANDIN_EXPORT BOOLEAN __stdcall HidD_GetSerialNumberString(HANDLE hDevice, PVOID pBuffer,
                                                            ULONG ulLength)
{
    return GetString(hDevice, pBuffer, ulLength, true);
}

STANDIN_EXPORT BOOLEAN __stdcall HidD_SetFeature(HANDLE hDevice, PVOID pBuffer, ULONG ulLength)
{
    return Report(
        "HidD_SetFeature", hDevice, pBuffer, ulLength, [&](CStandInBus &bus, HidHandle hBus) {
            return bus.Bus().SetFeature(hBus, static_cast<const std::uint8_t *>(pBuffer), ulLength);
        });
}

STANDIN_EXPORT BOOLEAN __stdcall HidD_FlushQueue(HANDLE hDevice)
{
    // With no buffer to check, Report still insists on a handle open for reading and writing.
    return Report("HidD_FlushQueue", hDevice, nullptr, 0,
                  [&](CStandInBus &bus, HidHandle hBus) { return bus.Bus().FlushQueue(hBus); });
}

STANDIN_EXPORT BOOLEAN __stdcall HidD_GetFeature(HANDLE hDevice, PVOID pBuffer, ULONG ulLength)
{
    return Report(
        "HidD_GetFeature", hDevice, pBuffer, ulLength, [&](CStandInBus &bus, HidHandle hBus) {
            // The reply lands here first, so that a fault can decide how much of it reaches the
            // caller.
            std::uint8_t abReport[256] = {};
            // Report has already matched the length to the interface's own; this check keeps a
            // longer report from overrunning the local array.
            if (ulLength > sizeof abReport || !bus.Bus().GetFeature(hBus, abReport, ulLength))
                return false;
            auto *pReport = static_cast<std::uint8_t *>(pBuffer);
            // Asked only after the bus has answered, so a read that fails there does not use up
            // one of the counted good or spoiled reads.
            switch (bus.NextReadFault()) {
            case Misbehaviour::None:
                std::memcpy(pReport, abReport, ulLength);
                pReport[0] = kReportId;
                break;
            case Misbehaviour::WrongReportId:
                std::memcpy(pReport, abReport, ulLength);
                pReport[0] = kOtherReportId;
                break;
            case Misbehaviour::ShortReport:
                pReport[0] = kReportId; // the rest stays as the caller left it
                break;
            }
            // A spoiled reply still counts as a successful call; the caller can notice it only
            // from the bytes.
            return true;
        });
}

// ------------------------------------------------------------ control

STANDIN_EXPORT bool KovrandStandIn_Plug(kovrand::platform::IHidServices *pBus,
                                        kovrand::standin::IStandInHost *pHost,
                                        const wchar_t *wszFolder)
{
    // The bus calls back into pHost and works through pBus, so both must stay alive until a call
    // with three nulls unplugs them.
    return CStandInBus::Instance().Plug(pBus, pHost, wszFolder);
}

STANDIN_EXPORT bool KovrandStandIn_WindowsPath(const char *szBusPath, char *pBuffer,
                                               std::size_t iSize)
{
    // Works from the platform's own path to the one handed out when the interface was listed;
    // false means there is none to give.
    return CStandInBus::Instance().WindowsPath(szBusPath, pBuffer, iSize);
}

STANDIN_EXPORT void KovrandStandIn_Misbehave(Misbehaviour eHow, std::uint32_t nGoodReads,
                                             std::uint32_t nReads)
{
    // The counts are used up by HidD_GetFeature through NextReadFault: with 1 good read and 1
    // spoiled, the first reply passes, the second is spoiled and the third passes again.
    CStandInBus::Instance().Misbehave(eHow, nGoodReads, nReads);
}
