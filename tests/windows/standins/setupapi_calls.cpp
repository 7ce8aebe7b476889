// SPDX-License-Identifier: BSD-2-Clause
// The stand-in setupapi.dll: the device-setup calls the library makes,
// passed on to the stand-in hid.dll, which holds the interfaces.
#include <windows.h>

#define _SETUPAPI_
#include <setupapi.h>

extern "C" {
__declspec(dllimport) HDEVINFO
    KovrandStandIn_SetupDiGetClassDevsA(const GUID *, PCSTR, HWND, DWORD);
__declspec(dllimport) BOOL
    KovrandStandIn_SetupDiEnumDeviceInterfaces(HDEVINFO, PSP_DEVINFO_DATA, const GUID *, DWORD,
                                               PSP_DEVICE_INTERFACE_DATA);
__declspec(dllimport) BOOL
    KovrandStandIn_SetupDiGetDeviceInterfaceDetailA(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                                                    PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD,
                                                    PDWORD, PSP_DEVINFO_DATA);
__declspec(dllimport) BOOL KovrandStandIn_SetupDiDestroyDeviceInfoList(HDEVINFO);
}

#define STANDIN_EXPORT extern "C" __declspec(dllexport)

STANDIN_EXPORT HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID *pClass, PCSTR szEnumerator,
                                                    HWND hParent, DWORD dwFlags)
{
    return KovrandStandIn_SetupDiGetClassDevsA(pClass, szEnumerator, hParent, dwFlags);
}

STANDIN_EXPORT BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO hList, PSP_DEVINFO_DATA pInfo,
                                                       const GUID *pClass, DWORD dwIndex,
                                                       PSP_DEVICE_INTERFACE_DATA pData)
{
    return KovrandStandIn_SetupDiEnumDeviceInterfaces(hList, pInfo, pClass, dwIndex, pData);
}

STANDIN_EXPORT BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(
    HDEVINFO hList, PSP_DEVICE_INTERFACE_DATA pData, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail,
    DWORD dwDetailSize, PDWORD pdwRequired, PSP_DEVINFO_DATA pInfo)
{
    return KovrandStandIn_SetupDiGetDeviceInterfaceDetailA(hList, pData, pDetail, dwDetailSize,
                                                           pdwRequired, pInfo);
}

STANDIN_EXPORT BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO hList)
{
    return KovrandStandIn_SetupDiDestroyDeviceInfoList(hList);
}
