// SPDX-License-Identifier: BSD-2-Clause
// The HID services of Windows: the device-setup services list the HID
// interfaces, CreateFileA opens one without sharing for use (or with no
// access at all, sharing everything, to examine it during a scan: the HID
// class serves the attributes, the capabilities and the strings on such a
// handle, and it takes nothing from the program that holds the interface),
// and the HID class services identify it and carry the feature reports. Each
// member is one system call (two for the per-index ones, which look the
// interface up again so that the list handle is all the state there is).
#include "platform/hid_services.h"

#include <windows.h>

#include <setupapi.h>

#include <climits>
#include <cstring>

extern "C" {
#include <hidsdi.h>
}

namespace kovrand::platform {

namespace {

HDEVINFO ToDevInfo(HidList list) { return reinterpret_cast<HDEVINFO>(list); }

HANDLE ToHandle(HidHandle hDevice) { return reinterpret_cast<HANDLE>(hDevice); }

bool FitsUlong(std::size_t iSize) { return iSize <= ULONG_MAX; }

class CWindowsHidServices final : public IHidServices {
public:
    CWindowsHidServices() { HidD_GetHidGuid(&m_HidGuid); }

    HidList GetInterfaceList() override
    {
        HidD_GetHidGuid(&m_HidGuid);
        HDEVINFO hList = SetupDiGetClassDevsA(&m_HidGuid, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (hList == INVALID_HANDLE_VALUE)
            return 0;
        return reinterpret_cast<HidList>(hList);
    }

    bool EnumInterface(HidList list, std::uint32_t iIndex) override
    {
        SP_DEVICE_INTERFACE_DATA data;
        return Interface(list, iIndex, &data);
    }

    bool GetInterfacePathSize(HidList list, std::uint32_t iIndex, std::size_t *pSize) override
    {
        SP_DEVICE_INTERFACE_DATA data;
        if (!Interface(list, iIndex, &data))
            return false;
        // Asked without a buffer, the call fails and names the size it needs.
        DWORD dwRequired = 0;
        SetupDiGetDeviceInterfaceDetailA(ToDevInfo(list), &data, nullptr, 0, &dwRequired, nullptr);
        if (dwRequired == 0)
            return false;
        *pSize = dwRequired;
        return true;
    }

    bool GetInterfacePath(HidList list, std::uint32_t iIndex, char *pBuffer,
                          std::size_t iSize) override
    {
        if (iSize == 0)
            return false;
        SP_DEVICE_INTERFACE_DATA data;
        if (!Interface(list, iIndex, &data))
            return false;
        // The detail record is the path with a size field in front; the path
        // itself fits any buffer the record fits.
        union {
            SP_DEVICE_INTERFACE_DETAIL_DATA_A detail;
            char abRaw[kDetailBufferSize];
        } buffer;
        std::memset(&buffer, 0, sizeof buffer);
        buffer.detail.cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!SetupDiGetDeviceInterfaceDetailA(ToDevInfo(list), &data, &buffer.detail, sizeof buffer,
                                              nullptr, nullptr))
            return false;
        buffer.abRaw[sizeof buffer.abRaw - 1] = 0;
        const std::size_t iLength = std::strlen(buffer.detail.DevicePath);
        if (iLength >= iSize)
            return false;
        std::memcpy(pBuffer, buffer.detail.DevicePath, iLength + 1);
        return true;
    }

    void DestroyInterfaceList(HidList list) override
    {
        if (list != 0)
            SetupDiDestroyDeviceInfoList(ToDevInfo(list));
    }

    OpenOutcome OpenExclusive(const char *szPath, HidHandle *phDevice) override
    {
        HANDLE hDevice = CreateFileA(szPath, GENERIC_READ | GENERIC_WRITE, 0 /* no sharing */,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        if (hDevice == INVALID_HANDLE_VALUE)
            return GetLastError() == ERROR_SHARING_VIOLATION ? OpenOutcome::SharingViolation
                                                             : OpenOutcome::Failed;
        *phDevice = reinterpret_cast<HidHandle>(hDevice);
        return OpenOutcome::Opened;
    }

    OpenOutcome OpenToExamine(const char *szPath, const HidAttributes &wanted,
                              HidHandle *phDevice) override
    {
        (void)wanted; // the ids are known only once the interface is open
        HANDLE hDevice = CreateFileA(szPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (hDevice == INVALID_HANDLE_VALUE)
            return OpenOutcome::Failed;
        *phDevice = reinterpret_cast<HidHandle>(hDevice);
        return OpenOutcome::Opened;
    }

    void Close(HidHandle hDevice) override
    {
        if (hDevice != 0)
            CloseHandle(ToHandle(hDevice));
    }

    bool GetAttributes(HidHandle hDevice, HidAttributes *pAttributes) override
    {
        HIDD_ATTRIBUTES attributes;
        std::memset(&attributes, 0, sizeof attributes);
        attributes.Size = sizeof attributes;
        if (!HidD_GetAttributes(ToHandle(hDevice), &attributes))
            return false;
        pAttributes->wVendorId = attributes.VendorID;
        pAttributes->wProductId = attributes.ProductID;
        pAttributes->wVersion = attributes.VersionNumber;
        return true;
    }

    bool GetPreparsedData(HidHandle hDevice, HidPreparsed *pData) override
    {
        PHIDP_PREPARSED_DATA pPreparsed = nullptr;
        if (!HidD_GetPreparsedData(ToHandle(hDevice), &pPreparsed) || pPreparsed == nullptr)
            return false;
        *pData = reinterpret_cast<HidPreparsed>(pPreparsed);
        return true;
    }

    bool GetFeatureReportLength(HidPreparsed data, std::uint16_t *pLength) override
    {
        HIDP_CAPS caps;
        std::memset(&caps, 0, sizeof caps);
        if (HidP_GetCaps(reinterpret_cast<PHIDP_PREPARSED_DATA>(data), &caps) !=
            HIDP_STATUS_SUCCESS)
            return false;
        *pLength = caps.FeatureReportByteLength;
        return true;
    }

    bool GetTopLevelUsage(HidPreparsed data, HidUsage *pUsage) override
    {
        HIDP_CAPS caps;
        std::memset(&caps, 0, sizeof caps);
        if (HidP_GetCaps(reinterpret_cast<PHIDP_PREPARSED_DATA>(data), &caps) !=
            HIDP_STATUS_SUCCESS)
            return false;
        pUsage->wUsagePage = caps.UsagePage;
        pUsage->wUsage = caps.Usage;
        return true;
    }

    bool FreePreparsedData(HidPreparsed data) override
    {
        return HidD_FreePreparsedData(reinterpret_cast<PHIDP_PREPARSED_DATA>(data)) != FALSE;
    }

    bool GetProductString(HidHandle hDevice, void *pBuffer, std::size_t iSize) override
    {
        return FitsUlong(iSize) &&
               HidD_GetProductString(ToHandle(hDevice), pBuffer, ULONG(iSize)) != FALSE;
    }

    bool GetSerialNumberString(HidHandle hDevice, void *pBuffer, std::size_t iSize) override
    {
        return FitsUlong(iSize) &&
               HidD_GetSerialNumberString(ToHandle(hDevice), pBuffer, ULONG(iSize)) != FALSE;
    }

    bool SetFeature(HidHandle hDevice, const std::uint8_t *pReport, std::size_t iLength) override
    {
        // The buffer parameter is not const in the system header; the call
        // only reads it.
        return FitsUlong(iLength) &&
               HidD_SetFeature(ToHandle(hDevice), const_cast<std::uint8_t *>(pReport),
                               ULONG(iLength)) != FALSE;
    }

    bool FlushQueue(HidHandle hDevice) override
    {
        return HidD_FlushQueue(ToHandle(hDevice)) != FALSE;
    }

    bool GetFeature(HidHandle hDevice, std::uint8_t *pReport, std::size_t iLength) override
    {
        // The caller names the report in byte 0; a report of another id is
        // not the answer asked for, whatever its status byte says.
        if (iLength == 0 || !FitsUlong(iLength))
            return false;
        const std::uint8_t bReportId = pReport[0];
        return HidD_GetFeature(ToHandle(hDevice), pReport, ULONG(iLength)) != FALSE &&
               pReport[0] == bReportId;
    }

private:
    bool Interface(HidList list, std::uint32_t iIndex, SP_DEVICE_INTERFACE_DATA *pData)
    {
        std::memset(pData, 0, sizeof *pData);
        pData->cbSize = sizeof *pData;
        return list != 0 && SetupDiEnumDeviceInterfaces(ToDevInfo(list), nullptr, &m_HidGuid,
                                                        iIndex, pData) != FALSE;
    }

    GUID m_HidGuid = {};
};

} // namespace

IHidServices &OsHidServices()
{
    static CWindowsHidServices services;
    return services;
}

} // namespace kovrand::platform
