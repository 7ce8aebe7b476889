// SPDX-License-Identifier: BSD-2-Clause
// An interface's identity from sysfs: ids and release number, the report
// descriptor behind the feature report length, the product and serial strings.
#include "platform/linux/hidraw_services.h"

#include <linux/input.h>

#include "platform/linux/report_descriptor.h"
#include "platform/linux/sysfs_attributes.h"
#include "platform/linux/utf16_text.h"

namespace kovrand::platform::hidraw {

namespace {

// Answers identity questions about an open handle from sysfs files instead of asking the device.
// ReadIdentity turns the handle into its class entry, reads the uevent text and finds the USB
// device's folder; the attributes and both strings are built on that result. Report descriptors
// take another path: GetPreparsedData stores the raw bytes in m_mapDescriptors under a new id, the
// length and usage queries parse them, and FreePreparsedData drops them. m_Mutex guards that map.
constexpr std::uint32_t kBusUsb = BUS_USB;
// The USB device sits a few folders above the HID device (USB device,
// interface, HID device); the walk up stops well before the bus roots.
constexpr int kUsbDeviceSearchDepth = 4;

} // namespace

// Succeeds once the uevent is read. An empty strUsbDevice is a valid result, meaning another bus,
// an unusable HID_ID or no USB folder found, so callers must test it before building a path from
// it.
bool CHidrawServices::ReadIdentity(HidHandle hDevice, SYSFS_IDENTITY *pIdentity)
{
    std::string strEntry;
    if (!EntryOf(hDevice, &strEntry))
        return false;
    const std::string strHidDevice = ResolvePath(m_strClassRoot + "/" + strEntry + "/device");
    if (strHidDevice.empty())
        return false;
    std::optional<std::string> uevent = ReadAttribute(strHidDevice + "/uevent");
    if (!uevent)
        return false;
    pIdentity->strUevent = std::move(*uevent);
    // Cleared first, so that a reused structure cannot keep an earlier device's folder.
    pIdentity->strUsbDevice.clear();

    const std::optional<std::string> strHidId = UeventValue(pIdentity->strUevent, "HID_ID");
    std::uint32_t dwBus = 0;
    std::uint16_t wVendor = 0, wProduct = 0;
    // Without the bus test, a device on another bus that hangs below a USB adapter could be given
    // the adapter's folder.
    if (strHidId && ParseHidId(*strHidId, &dwBus, &wVendor, &wProduct) && dwBus == kBusUsb) {
        std::string strFolder = ParentFolder(strHidDevice);
        for (int i = 0; i < kUsbDeviceSearchDepth && !strFolder.empty(); ++i) {
            // idVendor marks the USB device's own folder. From .../1-2/1-2:1.0/<HID device> the
            // first step looks in 1-2:1.0, which has none, and the second finds it in 1-2.
            if (PathExists(strFolder + "/idVendor")) {
                pIdentity->strUsbDevice = strFolder;
                break;
            }
            strFolder = ParentFolder(strFolder);
        }
    }
    return true;
}

bool CHidrawServices::GetAttributes(HidHandle hDevice, HidAttributes *pAttributes)
{
    SYSFS_IDENTITY identity;
    if (!ReadIdentity(hDevice, &identity))
        return false;
    // ReadIdentity tolerates a missing or malformed HID_ID, but here the ids are the answer, so
    // either one fails the call.
    const std::optional<std::string> strHidId = UeventValue(identity.strUevent, "HID_ID");
    std::uint32_t dwBus = 0;
    HidAttributes attributes;
    if (!strHidId || !ParseHidId(*strHidId, &dwBus, &attributes.wVendorId, &attributes.wProductId))
        return false;
    // The release number is the USB device's; other buses have none.
    if (!identity.strUsbDevice.empty()) {
        const auto strText = ReadTextAttribute(identity.strUsbDevice + "/bcdDevice");
        const auto version = strText ? ParseHexField(*strText) : std::nullopt;
        // A missing, unparsable or too large release number leaves wVersion at 0 and the call
        // still succeeds.
        if (version && *version <= 0xFFFF)
            attributes.wVersion = std::uint16_t(*version);
    }
    *pAttributes = attributes;
    return true;
}

bool CHidrawServices::GetPreparsedData(HidHandle hDevice, HidPreparsed *pData)
{
    std::string strEntry;
    if (!EntryOf(hDevice, &strEntry))
        return false;
    std::optional<std::string> strDescriptor =
        ReadAttribute(m_strClassRoot + "/" + strEntry + "/device/report_descriptor");
    if (!strDescriptor)
        return false;
    // The lock is taken after the file is read, so slow sysfs access does not hold up other users
    // of the map.
    std::lock_guard guard(m_Mutex);
    const HidPreparsed data = NextId();
    m_mapDescriptors.emplace(data, std::move(*strDescriptor));
    *pData = data;
    return true;
}

// Parses the stored bytes afresh on each call. The lock stays held throughout because
// strDescriptor refers into the map, where a concurrent FreePreparsedData could erase it.
bool CHidrawServices::ParsedDescriptor(HidPreparsed data, REPORT_LENGTHS *pLengths)
{
    std::lock_guard guard(m_Mutex);
    const auto it = m_mapDescriptors.find(data);
    if (it == m_mapDescriptors.end())
        return false;
    const std::string &strDescriptor = it->second;
    const auto status = ParseReportDescriptor(
        {reinterpret_cast<const std::uint8_t *>(strDescriptor.data()), strDescriptor.size()},
        pLengths);
    return status == DescriptorStatus::Ok;
}

bool CHidrawServices::GetFeatureReportLength(HidPreparsed data, std::uint16_t *pLength)
{
    REPORT_LENGTHS lengths;
    if (!ParsedDescriptor(data, &lengths))
        return false;
    *pLength = lengths.wFeatureLength;
    return true;
}

bool CHidrawServices::GetTopLevelUsage(HidPreparsed data, HidUsage *pUsage)
{
    REPORT_LENGTHS lengths;
    if (!ParsedDescriptor(data, &lengths))
        return false;
    pUsage->wUsagePage = lengths.wUsagePage;
    pUsage->wUsage = lengths.wUsage;
    return true;
}

bool CHidrawServices::FreePreparsedData(HidPreparsed data)
{
    std::lock_guard guard(m_Mutex);
    // An unknown id, or one freed already, erases nothing and gives false.
    return m_mapDescriptors.erase(data) == 1;
}

bool CHidrawServices::GetProductString(HidHandle hDevice, void *pBuffer, std::size_t iSize)
{
    SYSFS_IDENTITY identity;
    if (!ReadIdentity(hDevice, &identity))
        return false;
    // On USB the kernel's HID name joins maker and product; the product
    // alone is the USB device's attribute.
    std::optional<std::string> strProduct =
        !identity.strUsbDevice.empty() ? ReadTextAttribute(identity.strUsbDevice + "/product")
                                       : UeventValue(identity.strUevent, "HID_NAME");
    if (!strProduct)
        return false;
    return Utf8ToUtf16Le(*strProduct, pBuffer, iSize);
}

bool CHidrawServices::GetSerialNumberString(HidHandle hDevice, void *pBuffer, std::size_t iSize)
{
    SYSFS_IDENTITY identity;
    if (!ReadIdentity(hDevice, &identity))
        return false;
    std::optional<std::string> serial = UeventValue(identity.strUevent, "HID_UNIQ");
    // The USB attribute is only a fallback, for a HID_UNIQ that is absent or empty.
    if ((!serial || serial->empty()) && !identity.strUsbDevice.empty())
        serial = ReadTextAttribute(identity.strUsbDevice + "/serial");
    // An empty serial counts as none, whereas GetProductString fails only when the name is absent.
    if (!serial || serial->empty())
        return false;
    return Utf8ToUtf16Le(*serial, pBuffer, iSize);
}

} // namespace kovrand::platform::hidraw
