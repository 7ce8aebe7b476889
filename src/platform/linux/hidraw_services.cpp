// SPDX-License-Identifier: BSD-2-Clause
#include "platform/linux/hidraw_services.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/linux/report_descriptor.h"
#include "platform/linux/sysfs_attributes.h"
#include "platform/linux/utf16_text.h"

namespace kovrand::platform::hidraw {

namespace {

constexpr std::uint32_t kBusUsb = BUS_USB;
// The USB device sits a few folders above the HID device (USB device,
// interface, HID device); the walk up stops well before the bus roots.
constexpr int kUsbDeviceSearchDepth = 4;
// The kernel keeps a short queue of input reports per reader; a flush
// drains at most this many, so that a chatty device cannot hold it forever.
constexpr int kMaxFlushReads = 256;
constexpr std::size_t kMaxInputReport = 4096;

// The number of a hidrawN entry, or -1 for any other name.
long EntryNumber(const char *szName)
{
    constexpr std::string_view kPrefix = "hidraw";
    const std::string_view svText(szName);
    if (svText.size() <= kPrefix.size() || svText.size() > kPrefix.size() + 9 ||
        svText.substr(0, kPrefix.size()) != kPrefix)
        return -1;
    long iNumber = 0;
    for (const char c : svText.substr(kPrefix.size())) {
        if (c < '0' || c > '9')
            return -1;
        iNumber = iNumber * 10 + (c - '0');
    }
    return iNumber;
}

std::string ParentFolder(const std::string &strPath)
{
    const std::size_t iSlash = strPath.find_last_of('/');
    if (iSlash == std::string::npos || iSlash == 0)
        return {};
    return strPath.substr(0, iSlash);
}

std::string ResolvePath(const std::string &strPath)
{
    char szResolved[PATH_MAX];
    if (::realpath(strPath.c_str(), szResolved) == nullptr)
        return {};
    return szResolved;
}

// The bus, vendor and product of HID_ID=BBBB:VVVVVVVV:PPPPPPPP.
bool ParseHidId(const std::string &strValue, std::uint32_t *pdwBus, std::uint16_t *pwVendor,
                std::uint16_t *pwProduct)
{
    const std::size_t iFirst = strValue.find(':');
    if (iFirst == std::string::npos)
        return false;
    const std::size_t iSecond = strValue.find(':', iFirst + 1);
    if (iSecond == std::string::npos)
        return false;
    const std::string_view svValue(strValue);
    const auto bus = ParseHexField(svValue.substr(0, iFirst));
    const auto vendor = ParseHexField(svValue.substr(iFirst + 1, iSecond - iFirst - 1));
    const auto product = ParseHexField(svValue.substr(iSecond + 1));
    if (!bus || !vendor || !product || *vendor > 0xFFFF || *product > 0xFFFF)
        return false;
    *pdwBus = *bus;
    *pwVendor = std::uint16_t(*vendor);
    *pwProduct = std::uint16_t(*product);
    return true;
}

} // namespace

CHidrawServices::CHidrawServices(std::string strClassRoot, std::string strDevRoot)
    : m_strClassRoot(std::move(strClassRoot)), m_strDevRoot(std::move(strDevRoot))
{
}

CHidrawServices::~CHidrawServices()
{
    for (auto &[hDevice, device] : m_mapDevices)
        if (device.iFd >= 0)
            ::close(device.iFd);
}

std::uintptr_t CHidrawServices::NextId()
{
    return ++m_uLastId;
}

std::string CHidrawServices::DevicePath(const std::string &strEntry) const
{
    return m_strDevRoot + "/" + strEntry;
}

// ------------------------------------------------------------ listing

HidList CHidrawServices::GetInterfaceList()
{
    std::vector<std::pair<long, std::string>> entries;
    DIR *pDir = ::opendir(m_strClassRoot.c_str());
    if (pDir == nullptr) {
        // Without the class folder no hidraw device was ever present: an
        // empty list, as when every device has been unplugged.
        if (errno != ENOENT)
            return 0;
    } else {
        while (const dirent *pEntry = ::readdir(pDir)) {
            const long iNumber = EntryNumber(pEntry->d_name);
            if (iNumber >= 0)
                entries.emplace_back(iNumber, pEntry->d_name);
        }
        ::closedir(pDir);
    }
    std::sort(entries.begin(), entries.end());

    std::vector<std::string> names;
    names.reserve(entries.size());
    for (auto &entry : entries)
        names.push_back(std::move(entry.second));
    std::lock_guard guard(m_Mutex);
    const HidList list = NextId();
    m_mapLists.emplace(list, std::move(names));
    return list;
}

const std::string *CHidrawServices::ListedEntry(HidList list, std::uint32_t iIndex)
{
    const auto it = m_mapLists.find(list);
    if (it == m_mapLists.end() || iIndex >= it->second.size())
        return nullptr;
    return &it->second[iIndex];
}

bool CHidrawServices::EnumInterface(HidList list, std::uint32_t iIndex)
{
    std::lock_guard guard(m_Mutex);
    return ListedEntry(list, iIndex) != nullptr;
}

bool CHidrawServices::GetInterfacePathSize(HidList list, std::uint32_t iIndex, std::size_t *pSize)
{
    std::lock_guard guard(m_Mutex);
    const std::string *pEntry = ListedEntry(list, iIndex);
    if (pEntry == nullptr)
        return false;
    *pSize = DevicePath(*pEntry).size() + 1;
    return true;
}

bool CHidrawServices::GetInterfacePath(HidList list, std::uint32_t iIndex, char *pBuffer,
                                       std::size_t iSize)
{
    std::lock_guard guard(m_Mutex);
    const std::string *pEntry = ListedEntry(list, iIndex);
    if (pEntry == nullptr)
        return false;
    const std::string strPath = DevicePath(*pEntry);
    if (strPath.size() + 1 > iSize)
        return false;
    std::memcpy(pBuffer, strPath.c_str(), strPath.size() + 1);
    return true;
}

void CHidrawServices::DestroyInterfaceList(HidList list)
{
    std::lock_guard guard(m_Mutex);
    m_mapLists.erase(list);
}

// ---------------------------------------------------------- open, close

std::string CHidrawServices::EntryOfPath(const char *szPath)
{
    std::string strNode = ResolvePath(szPath);
    if (strNode.empty())
        strNode = szPath;
    return strNode.substr(strNode.find_last_of('/') + 1);
}

bool CHidrawServices::ReadEntryIds(const std::string &strEntry, HidAttributes *pIds)
{
    const std::string strHidDevice = ResolvePath(m_strClassRoot + "/" + strEntry + "/device");
    if (strHidDevice.empty())
        return false;
    const std::optional<std::string> uevent = ReadAttribute(strHidDevice + "/uevent");
    const std::optional<std::string> strHidId =
        uevent ? UeventValue(*uevent, "HID_ID") : std::nullopt;
    std::uint32_t dwBus = 0;
    return strHidId && ParseHidId(*strHidId, &dwBus, &pIds->wVendorId, &pIds->wProductId);
}

void CHidrawServices::AddDevice(int iFd, std::string strEntry, HidHandle *phDevice)
{
    OPEN_DEVICE device;
    device.iFd = iFd;
    device.strEntry = std::move(strEntry);
    std::lock_guard guard(m_Mutex);
    const HidHandle hDevice = NextId();
    m_mapDevices.emplace(hDevice, std::move(device));
    *phDevice = hDevice;
}

OpenOutcome CHidrawServices::OpenToExamine(const char *szPath, const HidAttributes &wanted,
                                           HidHandle *phDevice)
{
    {
        std::lock_guard guard(m_Mutex);
        m_bWanted = true;
        m_Wanted = wanted;
    }
    std::string strEntry = EntryOfPath(szPath);
    HidAttributes ids;
    if (!ReadEntryIds(strEntry, &ids) || ids.wVendorId != wanted.wVendorId ||
        ids.wProductId != wanted.wProductId) {
        // Another device (or one sysfs says nothing of): its identity is
        // all the scan needs, and its node stays closed.
        AddDevice(-1, std::move(strEntry), phDevice);
        return OpenOutcome::Opened;
    }
    // A token's node is opened to see that it can be, but not locked: the
    // scan takes nothing from a program that uses another token.
    const int iFd = ::open(szPath, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (iFd < 0)
        return OpenOutcome::Failed;
    AddDevice(iFd, std::move(strEntry), phDevice);
    return OpenOutcome::Opened;
}

OpenOutcome CHidrawServices::OpenExclusive(const char *szPath, HidHandle *phDevice)
{
    std::string strEntry = EntryOfPath(szPath);
    bool bWanted = false;
    HidAttributes wanted;
    {
        std::lock_guard guard(m_Mutex);
        bWanted = m_bWanted;
        wanted = m_Wanted;
    }
    // The path of a token found by the scan may name another device by now.
    HidAttributes ids;
    if (bWanted && (!ReadEntryIds(strEntry, &ids) || ids.wVendorId != wanted.wVendorId ||
                    ids.wProductId != wanted.wProductId))
        return OpenOutcome::Failed;

    const int iFd = ::open(szPath, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (iFd < 0)
        return OpenOutcome::Failed;
    int iLock;
    do
        iLock = ::flock(iFd, LOCK_EX | LOCK_NB);
    while (iLock != 0 && errno == EINTR);
    if (iLock != 0) {
        const bool bHeld = errno == EWOULDBLOCK;
        ::close(iFd);
        return bHeld ? OpenOutcome::SharingViolation : OpenOutcome::Failed;
    }
    AddDevice(iFd, std::move(strEntry), phDevice);
    return OpenOutcome::Opened;
}

void CHidrawServices::Close(HidHandle hDevice)
{
    int iFd = -1;
    {
        std::lock_guard guard(m_Mutex);
        const auto it = m_mapDevices.find(hDevice);
        if (it == m_mapDevices.end())
            return;
        iFd = it->second.iFd;
        m_mapDevices.erase(it);
    }
    if (iFd >= 0)
        ::close(iFd); // releases the lock with the last reference
}

int CHidrawServices::FdOf(HidHandle hDevice)
{
    std::lock_guard guard(m_Mutex);
    const auto it = m_mapDevices.find(hDevice);
    return it == m_mapDevices.end() ? -1 : it->second.iFd;
}

bool CHidrawServices::EntryOf(HidHandle hDevice, std::string *pEntry)
{
    std::lock_guard guard(m_Mutex);
    const auto it = m_mapDevices.find(hDevice);
    if (it == m_mapDevices.end())
        return false;
    *pEntry = it->second.strEntry;
    return true;
}

// ------------------------------------------------------------- identity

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
    pIdentity->strUsbDevice.clear();

    const std::optional<std::string> strHidId = UeventValue(pIdentity->strUevent, "HID_ID");
    std::uint32_t dwBus = 0;
    std::uint16_t wVendor = 0, wProduct = 0;
    if (strHidId && ParseHidId(*strHidId, &dwBus, &wVendor, &wProduct) && dwBus == kBusUsb) {
        std::string strFolder = ParentFolder(strHidDevice);
        for (int i = 0; i < kUsbDeviceSearchDepth && !strFolder.empty(); ++i) {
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
    const std::optional<std::string> strHidId = UeventValue(identity.strUevent, "HID_ID");
    std::uint32_t dwBus = 0;
    HidAttributes attributes;
    if (!strHidId || !ParseHidId(*strHidId, &dwBus, &attributes.wVendorId, &attributes.wProductId))
        return false;
    // The release number is the USB device's; other buses have none.
    if (!identity.strUsbDevice.empty()) {
        const auto strText = ReadTextAttribute(identity.strUsbDevice + "/bcdDevice");
        const auto version = strText ? ParseHexField(*strText) : std::nullopt;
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
    std::lock_guard guard(m_Mutex);
    const HidPreparsed data = NextId();
    m_mapDescriptors.emplace(data, std::move(*strDescriptor));
    *pData = data;
    return true;
}

bool CHidrawServices::GetFeatureReportLength(HidPreparsed data, std::uint16_t *pLength)
{
    std::lock_guard guard(m_Mutex);
    const auto it = m_mapDescriptors.find(data);
    if (it == m_mapDescriptors.end())
        return false;
    const std::string &strDescriptor = it->second;
    REPORT_LENGTHS lengths;
    const auto status = ParseReportDescriptor(
        {reinterpret_cast<const std::uint8_t *>(strDescriptor.data()), strDescriptor.size()},
        &lengths);
    if (status != DescriptorStatus::Ok)
        return false;
    *pLength = lengths.wFeatureLength;
    return true;
}

bool CHidrawServices::FreePreparsedData(HidPreparsed data)
{
    std::lock_guard guard(m_Mutex);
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
    if ((!serial || serial->empty()) && !identity.strUsbDevice.empty())
        serial = ReadTextAttribute(identity.strUsbDevice + "/serial");
    if (!serial || serial->empty())
        return false;
    return Utf8ToUtf16Le(*serial, pBuffer, iSize);
}

// ------------------------------------------------------------ exchange

bool CHidrawServices::SetFeature(HidHandle hDevice, const std::uint8_t *pReport,
                                 std::size_t iLength)
{
    const int iFd = FdOf(hDevice);
    if (iFd < 0 || iLength == 0 || iLength > kFeatureBufferSize)
        return false;
    std::uint8_t abReport[kFeatureBufferSize];
    std::memcpy(abReport, pReport, iLength);
    const int iResult = ::ioctl(iFd, HIDIOCSFEATURE(iLength), abReport);
    return iResult >= 0 && std::size_t(iResult) == iLength;
}

bool CHidrawServices::GetFeature(HidHandle hDevice, std::uint8_t *pReport, std::size_t iLength)
{
    const int iFd = FdOf(hDevice);
    if (iFd < 0 || iLength == 0 || iLength > kFeatureBufferSize)
        return false;
    // Byte 0 names the report asked for; the reply comes back in place.
    std::uint8_t abReport[kFeatureBufferSize];
    std::memcpy(abReport, pReport, iLength);
    int iResult;
    do
        iResult = ::ioctl(iFd, HIDIOCGFEATURE(iLength), abReport);
    while (iResult < 0 && errno == EINTR);
    if (iResult < 0 || std::size_t(iResult) != iLength)
        return false;
    std::memcpy(pReport, abReport, iLength);
    return true;
}

bool CHidrawServices::FlushQueue(HidHandle hDevice)
{
    const int iFd = FdOf(hDevice);
    if (iFd < 0)
        return false;
    std::uint8_t abDiscard[kMaxInputReport];
    for (int i = 0; i < kMaxFlushReads; ++i) {
        pollfd poller = {iFd, POLLIN, 0};
        const int iReady = ::poll(&poller, 1, 0);
        if (iReady < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (iReady == 0)
            return true;
        if (poller.revents & (POLLERR | POLLHUP | POLLNVAL))
            return false; // the device is gone
        if (!(poller.revents & POLLIN))
            return true;
        const ssize_t iRead = ::read(iFd, abDiscard, sizeof abDiscard);
        if (iRead == 0)
            return true;
        if (iRead < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            if (errno != EINTR)
                return false;
        }
    }
    return true;
}

} // namespace kovrand::platform::hidraw
