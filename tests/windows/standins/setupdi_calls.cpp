// SPDX-License-Identifier: BSD-2-Clause
// The device-setup calls the library makes, served inside the stand-in
// hid.dll (the stand-in setupapi.dll passes them on), keeping the system's
// contract: the HID interface class with DIGCF_PRESENT | DIGCF_DEVICEINTERFACE,
// records whose cbSize is their own size, a detail asked first without a
// buffer (ERROR_INSUFFICIENT_BUFFER and the size needed), ERROR_NO_MORE_ITEMS
// past the end, a list destroyed once.
#include <windows.h>

#define _SETUPAPI_
#include <setupapi.h>

#include <cstring>
#include <string>

#include "standin_bus.h"

using kovrand::standin::CStandInBus;

#define STANDIN_EXPORT extern "C" __declspec(dllexport)

namespace {

struct LockedBus {
    LockedBus() : bus(CStandInBus::Instance()), lock(bus.Mutex()) {}
    CStandInBus &bus;
    std::lock_guard<std::mutex> lock;
};

bool IsHidClass(const GUID *pGuid)
{
    return pGuid != nullptr &&
           std::memcmp(pGuid, &kovrand::standin::HidInterfaceGuid(), sizeof *pGuid) == 0;
}

bool CheckList(CStandInBus &bus, HDEVINFO hList, const char *szCall)
{
    if (bus.IsList(reinterpret_cast<std::uintptr_t>(hList)))
        return true;
    bus.Broken(std::string(szCall) +
               " on a list that SetupDiGetClassDevsA did not give or that is destroyed");
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

// Interface data records carry their list and index in Reserved.
ULONG_PTR Mark(HDEVINFO hList, DWORD dwIndex)
{
    return (reinterpret_cast<ULONG_PTR>(hList) << 12) ^ dwIndex ^ 0x0A50000;
}

} // namespace

STANDIN_EXPORT HDEVINFO KovrandStandIn_SetupDiGetClassDevsA(const GUID *pClass, PCSTR szEnumerator,
                                                            HWND hParent, DWORD dwFlags)
{
    LockedBus locked;
    if (!IsHidClass(pClass) || szEnumerator != nullptr || hParent != nullptr ||
        dwFlags != (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {
        locked.bus.Broken(
            "SetupDiGetClassDevsA asked for something other than the present HID interfaces");
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::uintptr_t list = locked.bus.Plugged() ? locked.bus.OpenList() : 0;
    if (list == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<HDEVINFO>(list);
}

STANDIN_EXPORT BOOL KovrandStandIn_SetupDiEnumDeviceInterfaces(HDEVINFO hList,
                                                               PSP_DEVINFO_DATA pInfo,
                                                               const GUID *pClass, DWORD dwIndex,
                                                               PSP_DEVICE_INTERFACE_DATA pData)
{
    LockedBus locked;
    if (!CheckList(locked.bus, hList, "SetupDiEnumDeviceInterfaces"))
        return FALSE;
    if (pInfo != nullptr || !IsHidClass(pClass) || pData == nullptr ||
        pData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        locked.bus.Broken(
            "SetupDiEnumDeviceInterfaces without the HID class or with a record whose "
            "cbSize is not sizeof(SP_DEVICE_INTERFACE_DATA)");
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (!locked.bus.Bus().EnumInterface(locked.bus.BusList(reinterpret_cast<std::uintptr_t>(hList)),
                                        dwIndex)) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    pData->InterfaceClassGuid = kovrand::standin::HidInterfaceGuid();
    pData->Flags = SPINT_ACTIVE;
    pData->Reserved = Mark(hList, dwIndex);
    return TRUE;
}

STANDIN_EXPORT BOOL KovrandStandIn_SetupDiGetDeviceInterfaceDetailA(
    HDEVINFO hList, PSP_DEVICE_INTERFACE_DATA pData, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail,
    DWORD dwDetailSize, PDWORD pdwRequired, PSP_DEVINFO_DATA pInfo)
{
    LockedBus locked;
    CStandInBus &bus = locked.bus;
    if (!CheckList(bus, hList, "SetupDiGetDeviceInterfaceDetailA"))
        return FALSE;
    if (pData == nullptr || pData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
        (pData->Reserved ^ Mark(hList, 0)) > 0xFFFF || pInfo != nullptr) {
        bus.Broken("SetupDiGetDeviceInterfaceDetailA with interface data this list did not fill");
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((pDetail == nullptr) != (dwDetailSize == 0) ||
        (pDetail != nullptr && (pDetail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) ||
                                dwDetailSize < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)))) {
        bus.Broken("SetupDiGetDeviceInterfaceDetailA with a detail record whose cbSize is not "
                   "sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) or a size that does not match it");
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    const DWORD dwIndex = DWORD(pData->Reserved ^ Mark(hList, 0));
    const kovrand::platform::HidList busList = bus.BusList(reinterpret_cast<std::uintptr_t>(hList));
    char szBusPath[kovrand::platform::kDetailBufferSize];
    std::size_t iBusSize = 0;
    if (!bus.Bus().GetInterfacePathSize(busList, dwIndex, &iBusSize) ||
        !bus.Bus().GetInterfacePath(busList, dwIndex, szBusPath, sizeof szBusPath)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const kovrand::standin::STANDIN_INTERFACE *pInterface = bus.Prepare(szBusPath);
    // The bus may name a longer detail than its path: the record grows alike.
    const std::size_t iExtra =
        iBusSize > std::strlen(szBusPath) + 1 ? iBusSize - std::strlen(szBusPath) - 1 : 0;
    const std::string &strPath = pInterface->strDevicePath;
    const DWORD dwRequired = DWORD(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) +
                                   strPath.size() + 1 + iExtra);
    if (pdwRequired != nullptr)
        *pdwRequired = dwRequired;
    if (pDetail == nullptr || dwDetailSize < dwRequired || strPath.empty()) {
        SetLastError(strPath.empty() ? ERROR_INVALID_DATA : ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(pDetail->DevicePath, strPath.c_str(), strPath.size() + 1);
    return TRUE;
}

STANDIN_EXPORT BOOL KovrandStandIn_SetupDiDestroyDeviceInfoList(HDEVINFO hList)
{
    LockedBus locked;
    if (!CheckList(locked.bus, hList, "SetupDiDestroyDeviceInfoList"))
        return FALSE;
    locked.bus.CloseList(reinterpret_cast<std::uintptr_t>(hList));
    return TRUE;
}
