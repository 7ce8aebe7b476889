// SPDX-License-Identifier: BSD-2-Clause
// The interface list, opening and closing (the scan's unlocked examination
// and the locked open for use) and the handles they give.
#include "platform/linux/hidraw_services.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/linux/sysfs_attributes.h"

namespace kovrand::platform::hidraw {

namespace {

// The number of a hidrawN entry, or -1 for any other name.
long EntryNumber(const char *szName)
{
    constexpr std::string_view kPrefix = "hidraw";
    const std::string_view svText(szName);
    // One to nine digits may follow the prefix. Nine digits reach 999999999 at most, which fits
    // even a 32-bit long, so the sum below cannot overflow.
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

} // namespace

CHidrawServices::CHidrawServices(std::string strClassRoot, std::string strDevRoot)
    : m_strClassRoot(std::move(strClassRoot)), m_strDevRoot(std::move(strDevRoot))
{
}

CHidrawServices::~CHidrawServices()
{
    // A device examined in sysfs only has iFd -1 and owns no descriptor. m_Mutex is not taken, so
    // no other thread may still be using the object.
    for (auto &[hDevice, device] : m_mapDevices)
        if (device.iFd >= 0)
            ::close(device.iFd);
}

// Call with m_Mutex held: the counter is a plain integer. It is raised before use, so the first id
// is 0x10001, and 0 stays free for GetInterfaceList to return on failure.
std::uintptr_t CHidrawServices::NextId() { return ++m_uLastId; }

std::string CHidrawServices::DevicePath(const std::string &strEntry) const
{
    return m_strDevRoot + "/" + strEntry;
}

// Stores a snapshot of the entry names, so an index keeps its meaning while devices come and go,
// until DestroyInterfaceList drops the list. The folder is read without m_Mutex; only storing the
// names needs it.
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
    // Pairs compare by number first, so hidraw2 comes before hidraw10; sorted as text they would
    // change places.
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

// Call with m_Mutex held and finish with the result before releasing it: the pointer leads into
// m_mapLists and dangles once the list is destroyed. An unknown list and an index past the end
// both give null.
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

// The size includes the terminating NUL: "/dev/hidraw3" has 12 characters, so *pSize becomes 13.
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
    // Tested before the copy, so a buffer that is too small is left untouched instead of getting a
    // cut path.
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

std::string CHidrawServices::EntryOfPath(const char *szPath)
{
    // Following links first turns a link to /dev/hidraw3 into hidraw3, the name sysfs knows. A
    // path that cannot be resolved is used as given.
    std::string strNode = ResolvePath(szPath);
    if (strNode.empty())
        strNode = szPath;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    return strNode.substr(strNode.find_last_of('/') + 1);
}

// Follows the class entry's device link to the HID device's folder and parses the HID_ID line of
// its uevent. The device node is not opened, and *pIds is written only on success.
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

// Takes over iFd, which Close or the destructor later closes. It locks m_Mutex itself, so a caller
// must not hold it: the mutex is not recursive.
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
        // Recorded before anything can fail, because OpenExclusive later compares its device with
        // these ids. A later call replaces them.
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
        // Copied under the lock so that the sysfs reads and the open below run without it. If
        // nothing has been examined yet, bWanted stays false and the ids are not checked.
        std::lock_guard guard(m_Mutex);
        bWanted = m_bWanted;
        wanted = m_Wanted;
    }
    // The path of a token found by the scan may name another device by now.
    HidAttributes ids;
    if (bWanted && (!ReadEntryIds(strEntry, &ids) || ids.wVendorId != wanted.wVendorId ||
                    ids.wProductId != wanted.wProductId))
        return OpenOutcome::Failed;

    // The flock belongs to the open file, so a descriptor inherited by a program started from here
    // would keep the token locked after Close; O_CLOEXEC prevents that.
    const int iFd = ::open(szPath, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (iFd < 0)
        return OpenOutcome::Failed;
    // LOCK_NB makes flock fail at once when another holder exists instead of waiting for it. Only
    // a call interrupted by a signal is repeated.
    int iLock;
    do
        iLock = ::flock(iFd, LOCK_EX | LOCK_NB);
    while (iLock != 0 && errno == EINTR);
    if (iLock != 0) {
        // Read before close, which may overwrite errno.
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
        // The entry goes while the mutex is held and the descriptor is closed afterwards, so FdOf
        // cannot look up a number that is already closed. A second Close finds no entry and cannot
        // close a reused number.
        m_mapDevices.erase(it);
    }
    if (iFd >= 0)
        ::close(iFd); // releases the lock with the last reference
}

// -1 means either an unknown handle or a device examined in sysfs only, which has no open node.
int CHidrawServices::FdOf(HidHandle hDevice)
{
    std::lock_guard guard(m_Mutex);
    const auto it = m_mapDevices.find(hDevice);
    return it == m_mapDevices.end() ? -1 : it->second.iFd;
}

// Unlike FdOf, this also serves devices without an open node. The name is copied under the lock,
// so it outlives a later Close.
bool CHidrawServices::EntryOf(HidHandle hDevice, std::string *pEntry)
{
    std::lock_guard guard(m_Mutex);
    const auto it = m_mapDevices.find(hDevice);
    if (it == m_mapDevices.end())
        return false;
    *pEntry = it->second.strEntry;
    return true;
}

} // namespace kovrand::platform::hidraw
