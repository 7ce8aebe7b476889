// SPDX-License-Identifier: BSD-2-Clause
// The HID services over hidraw: interfaces are the entries of the hidraw
// class folder in sysfs, their identity comes from the sysfs attributes of
// the HID device behind each entry (and of its USB device), and the exchange
// is the hidraw feature-report ioctls on the device node. Exclusivity is an
// advisory flock: every kovrand program takes it, so a second one sees the
// token as held by another program. Other programs take the same lock on
// their own devices, so a scan reads every node's ids from sysfs first,
// never opens a node of another device, and locks none: only the node
// opened for use (OpenExclusive) is locked.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid_services.h"

namespace kovrand::platform::hidraw {

constexpr const char *kSysClassHidraw = "/sys/class/hidraw";
constexpr const char *kDevRoot = "/dev";

struct REPORT_LENGTHS; // report_descriptor.h

class CHidrawServices final : public IHidServices {
public:
    // strClassRoot holds the hidrawN entries (as /sys/class/hidraw does),
    // strDevRoot the device nodes of the same names (as /dev does).
    CHidrawServices(std::string strClassRoot, std::string strDevRoot);
    ~CHidrawServices() override;
    CHidrawServices(const CHidrawServices &) = delete;
    CHidrawServices &operator=(const CHidrawServices &) = delete;

    HidList GetInterfaceList() override;
    bool EnumInterface(HidList list, std::uint32_t iIndex) override;
    bool GetInterfacePathSize(HidList list, std::uint32_t iIndex, std::size_t *pSize) override;
    bool GetInterfacePath(HidList list, std::uint32_t iIndex, char *pBuffer,
                          std::size_t iSize) override;
    void DestroyInterfaceList(HidList list) override;

    OpenOutcome OpenExclusive(const char *szPath, HidHandle *phDevice) override;
    OpenOutcome OpenToExamine(const char *szPath, const HidAttributes &wanted,
                              HidHandle *phDevice) override;
    void Close(HidHandle hDevice) override;

    bool GetAttributes(HidHandle hDevice, HidAttributes *pAttributes) override;
    bool GetPreparsedData(HidHandle hDevice, HidPreparsed *pData) override;
    bool GetFeatureReportLength(HidPreparsed data, std::uint16_t *pLength) override;
    bool FreePreparsedData(HidPreparsed data) override;
    bool GetTopLevelUsage(HidPreparsed data, HidUsage *pUsage) override;
    bool GetProductString(HidHandle hDevice, void *pBuffer, std::size_t iSize) override;
    bool GetSerialNumberString(HidHandle hDevice, void *pBuffer, std::size_t iSize) override;

    bool SetFeature(HidHandle hDevice, const std::uint8_t *pReport, std::size_t iLength) override;
    bool FlushQueue(HidHandle hDevice) override;
    bool GetFeature(HidHandle hDevice, std::uint8_t *pReport, std::size_t iLength) override;

private:
    struct OPEN_DEVICE {
        int iFd = -1;         // -1: examined in sysfs only
        std::string strEntry; // the hidrawN entry under the class root
    };
    // What the sysfs attributes say about one open interface.
    struct SYSFS_IDENTITY {
        std::string strUevent;    // the HID device's uevent text
        std::string strUsbDevice; // the USB device's folder; empty when not on USB
    };

    // Ids are handed out from one counter, far above small status codes, so
    // that no list, handle or preparsed block is mistaken for another.
    std::uintptr_t NextId();
    // The lengths and usage of the report descriptor behind preparsed data.
    bool ParsedDescriptor(HidPreparsed data, REPORT_LENGTHS *pLengths);
    int FdOf(HidHandle hDevice);
    bool EntryOf(HidHandle hDevice, std::string *pEntry);
    bool ReadIdentity(HidHandle hDevice, SYSFS_IDENTITY *pIdentity);
    const std::string *ListedEntry(HidList list, std::uint32_t iIndex);
    // The hidrawN entry a device path names (a link counts as its node).
    static std::string EntryOfPath(const char *szPath);
    // The vendor and product sysfs gives for an entry; false when it gives none.
    bool ReadEntryIds(const std::string &strEntry, HidAttributes *pIds);
    void AddDevice(int iFd, std::string strEntry, HidHandle *phDevice);
    std::string DevicePath(const std::string &strEntry) const;

    const std::string m_strClassRoot;
    const std::string m_strDevRoot;
    std::mutex m_Mutex;
    std::uintptr_t m_uLastId = 0x10000;
    std::map<HidList, std::vector<std::string>> m_mapLists;
    std::map<HidHandle, OPEN_DEVICE> m_mapDevices;
    std::map<HidPreparsed, std::string> m_mapDescriptors;
    // The ids the last scan looked for: OpenExclusive opens no other device.
    bool m_bWanted = false;
    HidAttributes m_Wanted;
};

} // namespace kovrand::platform::hidraw
