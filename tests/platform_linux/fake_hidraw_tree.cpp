// SPDX-License-Identifier: BSD-2-Clause
#define FUSE_USE_VERSION 35
#include "fake_hidraw_tree.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <fuse.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kovrand::test {

namespace {

// The three numbers are matched against a request's type and number fields in Ioctl; the buffer
// length travels in the request's size field, so it needs no constant.
constexpr unsigned kHidrawIoctlType = 'H';
constexpr unsigned kSetFeatureNr = 0x06;
constexpr unsigned kGetFeatureNr = 0x07;
constexpr off_t kSysfsAttributeSize = 4096; // what sysfs reports for every attribute
// A bit position, not a mask: HasSysAdminCapability shifts the capability word right by 21 and
// tests the lowest bit.
constexpr int kCapSysAdmin = 21;

// Wakes the server thread out of its blocking read so that it sees the
// exit flag; the handler itself has nothing to do.
void WakeHandler(int) {}

// The handler is installed once and stays for the whole process, however many trees are mounted.
// It must be in place before Unmount sends SIGUSR1, whose default action would end the test
// program.
void InstallWakeHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_handler = WakeHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the read must return EINTR
        sigaction(SIGUSR1, &action, nullptr);
    });
}

// Reads the effective capabilities from the kernel's status text. The number starts after the
// seven characters of "CapEff:", and strtoull skips the tab before it. A mask of 0x200000 shifted
// by 21 leaves 1, so the answer is true. If the file can't be read or lacks the line, the answer
// is false.
bool HasSysAdminCapability()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine)) {
        if (strLine.rfind("CapEff:", 0) == 0) {
            const unsigned long long qwCaps = std::strtoull(strLine.c_str() + 7, nullptr, 16);
            return (qwCaps >> kCapSysAdmin) & 1;
        }
    }
    return false;
}

bool FusermountPresent()
{
    return ::access("/usr/bin/fusermount3", X_OK) == 0 || ::access("/bin/fusermount3", X_OK) == 0;
}

// A child that outlives a crash of this program: it waits for the pipe to
// close and, unless it was told first that all is tidy, takes the mount
// away. Only async-signal-safe calls run in it.
pid_t StartMountWatcher(const char *szMountPoint, int *piPipe)
{
    // Close-on-exec keeps a program started by this process from inheriting the write end. An
    // extra holder would keep the pipe open after a crash, and the watcher would go on waiting.
    int aiPipe[2];
    if (::pipe2(aiPipe, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid(); // out of reach of signals meant for the test's group
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        for (const int iSignal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1})
            ::sigaction(iSignal, &ignore, nullptr);
        ::close(aiPipe[1]);
        // The child has closed its own copy of the write end by now; with it open, the read below
        // could never report the end of the pipe.
        char c;
        ssize_t iRead;
        do
            iRead = ::read(aiPipe[0], &c, 1);
        while (iRead < 0 && errno == EINTR);
        // One byte read means Unmount finished its work. Zero means the pipe closed without that
        // byte, so the test program is gone and the mount may still be there. The path is still
        // readable because fork gave the child its own copy of the memory.
        if (iRead != 1) {
            ::umount2(szMountPoint, MNT_DETACH);
            ::rmdir(szMountPoint);
        }
        ::_exit(0);
    }
    ::close(aiPipe[0]);
    if (pid < 0) {
        ::close(aiPipe[1]);
        return -1;
    }
    *piPipe = aiPipe[1];
    // The caller now owns the pipe's write end and the child: Unmount writes the byte, closes the
    // pipe and waits for the process.
    return pid;
}

// Formats up to four numbers; a format that uses fewer ignores the rest. The buffer cuts text at
// 63 characters, which the longest caller, the MODALIAS line, stays below.
std::string Hex(const char *szFormat, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0)
{
    char szText[64];
    std::snprintf(szText, sizeof szText, szFormat, a, b, c, d);
    return szText;
}

// "/dev/hidraw0" gives "/dev", and "/dev" gives "/". A path without a slash also gives "/", so the
// recursion in AddFolders always ends.
std::string ParentOf(const std::string &strPath)
{
    const std::size_t iSlash = strPath.find_last_of('/');
    return iSlash == 0 || iSlash == std::string::npos ? "/" : strPath.substr(0, iSlash);
}

} // namespace

// wLength must be at least 1, as the id byte is taken off before the count is stored. The count
// goes in low byte first: 257 leaves 256, stored as 0x00, 0x01.
std::vector<std::uint8_t> FeatureDescriptor(std::uint16_t wLength)
{
    const unsigned uCount = wLength - 1u;
    std::vector<std::uint8_t> descriptor = {
        0x06,
        0x00,
        0xFF, // usage page (vendor defined)
        0x09,
        0x01, // usage
        0xA1,
        0x01, // collection (application)
        0x15,
        0x00, //   logical minimum 0
        0x26,
        0xFF,
        0x00, //   logical maximum 255
        0x75,
        0x08, //   report size 8
        0x96,
        std::uint8_t(uCount),
        std::uint8_t(uCount >> 8), // report count
        0x09,
        0x01, //   usage
        0xB1,
        0x02, //   feature (data, variable, absolute)
        0xC0, // end collection
    };
    return descriptor;
}

// ------------------------------------------------------ the file system

struct CFuseOps {
    // Works only inside a callback, where the library has a current context. The pointer is the
    // one Mount hands to fuse_new and Init passes on.
    static CFakeHidrawTree &Tree()
    {
        return *static_cast<CFakeHidrawTree *>(fuse_get_context()->private_data);
    }

    static void *Init(fuse_conn_info *, fuse_config *pConfig)
    {
        // Nothing cached: tests change the tree while it is mounted.
        pConfig->entry_timeout = 0;
        pConfig->attr_timeout = 0;
        pConfig->negative_timeout = 0;
        // Sends every read to Read whatever size GetAttr reported. That matters here, since
        // attributes claim 4096 bytes but hold fewer, and nodes claim none.
        pConfig->direct_io = 1;
        // The library takes this return value as the new private_data, so returning anything else
        // would break Tree.
        return fuse_get_context()->private_data;
    }

    // Like the other callbacks, it runs on the server thread and holds the tree's mutex for as
    // long as it uses the entry, because a test may unplug the interface at any moment.
    static int GetAttr(const char *szPath, struct stat *pStat, fuse_file_info *)
    {
        CFakeHidrawTree &tree = Tree();
        std::lock_guard guard(tree.m_Mutex);
        const CFakeHidrawTree::ENTRY *pEntry = tree.Find(szPath);
        if (pEntry == nullptr)
            return -ENOENT;
        std::memset(pStat, 0, sizeof *pStat);
        switch (pEntry->eKind) {
        case CFakeHidrawTree::Kind::Folder:
            pStat->st_mode = S_IFDIR | 0755;
            pStat->st_nlink = 2;
            break;
        case CFakeHidrawTree::Kind::File:
            pStat->st_mode = S_IFREG | 0444;
            pStat->st_nlink = 1;
            pStat->st_size = kSysfsAttributeSize;
            break;
        case CFakeHidrawTree::Kind::Link:
            pStat->st_mode = S_IFLNK | 0777;
            pStat->st_nlink = 1;
            // The size of a link is the length of its target, as lstat reports it for a real one.
            pStat->st_size = off_t(pEntry->strContent.size());
            break;
        case CFakeHidrawTree::Kind::Node:
            // A regular file, not a character device: the kernel would route an open of a device
            // node to the driver with that number, and the calls would not arrive here.
            pStat->st_mode = S_IFREG | 0660;
            pStat->st_nlink = 1;
            break;
        }
        return 0;
    }

    static int ReadLink(const char *szPath, char *pBuffer, size_t iSize)
    {
        CFakeHidrawTree &tree = Tree();
        std::lock_guard guard(tree.m_Mutex);
        const CFakeHidrawTree::ENTRY *pEntry = tree.Find(szPath);
        if (pEntry == nullptr || pEntry->eKind != CFakeHidrawTree::Kind::Link)
            return -EINVAL;
        // The protocol wants a terminated string and a zero result, unlike readlink itself, which
        // returns a length. A target too long for the buffer is cut.
        std::snprintf(pBuffer, iSize, "%s", pEntry->strContent.c_str());
        return 0;
    }

    static int ReadDir(const char *szPath, void *pBuffer, fuse_fill_dir_t fill, off_t,
                       fuse_file_info *, fuse_readdir_flags)
    {
        CFakeHidrawTree &tree = Tree();
        std::lock_guard guard(tree.m_Mutex);
        const CFakeHidrawTree::ENTRY *pEntry = tree.Find(szPath);
        if (pEntry == nullptr || pEntry->eKind != CFakeHidrawTree::Kind::Folder)
            return -ENOENT;
        fill(pBuffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
        fill(pBuffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
        // The closing slash keeps the search inside this folder; without it, listing "/dev" would
        // also match a sibling such as "/dev2".
        const std::string strPrefix = std::string(szPath) == "/" ? "/" : std::string(szPath) + "/";
        // The map is sorted by path, so all entries below the folder stand side by side and the
        // loop can stop at the first that doesn't match.
        for (auto it = tree.m_mapEntries.lower_bound(strPrefix);
             it != tree.m_mapEntries.end() && it->first.rfind(strPrefix, 0) == 0; ++it) {
            // Only direct children are listed. For "/sys", the entry "/sys/class" leaves "class",
            // while "/sys/class/hidraw" leaves "class/hidraw" and is passed over. This relies on
            // every folder having its own entry, which AddFolders sees to. The empty rest is the
            // root itself.
            const std::string strRest = it->first.substr(strPrefix.size());
            if (!strRest.empty() && strRest.find('/') == std::string::npos)
                fill(pBuffer, strRest.c_str(), nullptr, 0, fuse_fill_dir_flags(0));
        }
        return 0;
    }

    static int Open(const char *szPath, fuse_file_info *pInfo)
    {
        CFakeHidrawTree &tree = Tree();
        std::lock_guard guard(tree.m_Mutex);
        const CFakeHidrawTree::ENTRY *pEntry = tree.Find(szPath);
        if (pEntry == nullptr)
            return -ENOENT;
        pInfo->direct_io = 1;
        // Attributes can only be read; any open that asks for writing gets EACCES.
        if (pEntry->eKind == CFakeHidrawTree::Kind::File)
            return (pInfo->flags & O_ACCMODE) == O_RDONLY ? 0 : -EACCES;
        if (pEntry->eKind != CFakeHidrawTree::Kind::Node)
            return -EISDIR;
        CFakeHidrawTree::NODE_STATE &node = tree.m_mapNodes[pEntry->iNumber];
        if (node.iOpenError != 0)
            return -node.iOpenError;
        // Counts successful opens only, as a node set to fail has already returned. Nothing lowers
        // the count on close.
        ++node.iOpens;
        pInfo->nonseekable = 1;
        return 0;
    }

    // The caller must hold the mutex and keep it while using the result: Unplug erases the state
    // it points to. Null means the path is gone or isn't a device node.
    static CFakeHidrawTree::NODE_STATE *NodeAt(CFakeHidrawTree &tree, const char *szPath)
    {
        const CFakeHidrawTree::ENTRY *pEntry = tree.Find(szPath);
        if (pEntry == nullptr || pEntry->eKind != CFakeHidrawTree::Kind::Node)
            return nullptr;
        return &tree.m_mapNodes[pEntry->iNumber];
    }

    static int Read(const char *szPath, char *pBuffer, size_t iSize, off_t iOffset,
                    fuse_file_info *)
    {
        CFakeHidrawTree &tree = Tree();
        std::lock_guard guard(tree.m_Mutex);
        const CFakeHidrawTree::ENTRY *pEntry = tree.Find(szPath);
        if (pEntry == nullptr)
            return -ENODEV; // pulled out while open
        if (pEntry->eKind == CFakeHidrawTree::Kind::File) {
            const std::string &strText = pEntry->strContent;
            // An offset at or past the end returns zero bytes, which is how the reader learns the
            // text is over. It also keeps the subtraction below from wrapping.
            if (iOffset < 0 || std::size_t(iOffset) >= strText.size())
                return 0;
            // For a five-byte text read from offset 3 with room for 4096 bytes, this gives the
            // last 2.
            const std::size_t iCount = std::min(iSize, strText.size() - std::size_t(iOffset));
            std::memcpy(pBuffer, strText.data() + iOffset, iCount);
            return int(iCount);
        }
        CFakeHidrawTree::NODE_STATE *pNode = NodeAt(tree, szPath);
        if (pNode == nullptr)
            return -EINVAL;
        // A hidraw read takes one whole input report; none queued is EAGAIN
        // for a reader that must not wait.
        if (pNode->vecInputReports.empty())
            return -EAGAIN;
        // The report leaves the queue whole. If the reader's buffer is smaller, the remaining
        // bytes are dropped and the next read starts with the next report.
        const std::vector<std::uint8_t> report = std::move(pNode->vecInputReports.front());
        pNode->vecInputReports.pop_front();
        const std::size_t iCount = std::min(iSize, report.size());
        std::memcpy(pBuffer, report.data(), iCount);
        return int(iCount);
    }

    // The mutex stays locked while the node's SetFeature or GetFeature runs. A CFakeHidNode must
    // therefore not call Add, Unplug, QueueInputReport or the counters from there, since the mutex
    // isn't recursive and the server thread would block on itself.
    static int Ioctl(const char *szPath, unsigned int uCommand, void *, fuse_file_info *,
                     unsigned int, void *pData)
    {
        CFakeHidrawTree &tree = Tree();
        std::lock_guard guard(tree.m_Mutex);
        CFakeHidrawTree::NODE_STATE *pNode = NodeAt(tree, szPath);
        if (pNode == nullptr)
            return -ENODEV;
        if (_IOC_TYPE(uCommand) != kHidrawIoctlType)
            return -ENOTTY;
        if (pNode->pNode == nullptr)
            return -EPIPE; // a device that stalls every feature request
        auto *pBytes = static_cast<std::uint8_t *>(pData);
        // The request number itself carries the buffer size, id byte included: a request built for
        // 65 bytes gives 65 here. The same buffer serves as input and output.
        const std::size_t iLength = _IOC_SIZE(uCommand);
        if (_IOC_NR(uCommand) == kSetFeatureNr)
            return pNode->pNode->SetFeature(pBytes, iLength);
        if (_IOC_NR(uCommand) == kGetFeatureNr)
            return pNode->pNode->GetFeature(pBytes, iLength);
        // Other hidraw requests are refused, so a report descriptor can be had only from the
        // report_descriptor file.
        return -ENOTTY;
    }

    static int Poll(const char *szPath, fuse_file_info *, fuse_pollhandle *pHandle,
                    unsigned *puEvents)
    {
        CFakeHidrawTree &tree = Tree();
        {
            std::lock_guard guard(tree.m_Mutex);
            const CFakeHidrawTree::NODE_STATE *pNode = NodeAt(tree, szPath);
            // After Unplug the path no longer resolves, so a poll on a handle still open reports
            // error and hang-up.
            if (pNode == nullptr)
                *puEvents = POLLERR | POLLHUP;
            else
                *puEvents = POLLOUT | POLLWRNORM |
                            (pNode->vecInputReports.empty() ? 0 : POLLIN | POLLRDNORM);
        }
        // The callback owns the handle and must destroy it. No notification is kept for later, so
        // a test should queue its report before the poll that is to see it.
        if (pHandle != nullptr)
            fuse_pollhandle_destroy(pHandle);
        return 0;
    }

    // With no write or create operation, the tree changes only through the class's own methods.
    // The flock operation is left unset too, which leaves file locks to the kernel.
    static fuse_operations Operations()
    {
        fuse_operations ops = {};
        ops.init = Init;
        ops.getattr = GetAttr;
        ops.readlink = ReadLink;
        ops.readdir = ReadDir;
        ops.open = Open;
        ops.read = Read;
        ops.ioctl = Ioctl;
        ops.poll = Poll;
        return ops;
    }
};

// ------------------------------------------------------------- the tree

CFakeHidrawTree::CFakeHidrawTree()
{
    // AddFolders stops at "/" without creating it, so the root needs its entry made here.
    m_mapEntries["/"] = ENTRY{};
    AddFolders("/sys/class/hidraw");
    AddFolders("/dev");
}

// The server thread works on this object's members, so it must be stopped and joined before they
// are destroyed.
CFakeHidrawTree::~CFakeHidrawTree() { Unmount(); }

const CFakeHidrawTree::ENTRY *CFakeHidrawTree::Find(const std::string &strPath) const
{
    const auto it = m_mapEntries.find(strPath);
    return it == m_mapEntries.end() ? nullptr : &it->second;
}

// Climbs until it meets a folder that exists, then creates the missing ones from the top down.
// This and the two methods below take no lock: the caller holds the mutex, or no server runs yet.
void CFakeHidrawTree::AddFolders(const std::string &strPath)
{
    if (strPath.empty() || strPath == "/" || m_mapEntries.count(strPath) != 0)
        return;
    AddFolders(ParentOf(strPath));
    m_mapEntries[strPath] = ENTRY{};
}

void CFakeHidrawTree::AddFile(const std::string &strPath, std::string strContent)
{
    AddFolders(ParentOf(strPath));
    m_mapEntries[strPath] = ENTRY{Kind::File, std::move(strContent)};
}

void CFakeHidrawTree::AddLink(const std::string &strPath, std::string strTarget)
{
    AddFolders(ParentOf(strPath));
    m_mapEntries[strPath] = ENTRY{Kind::Link, std::move(strTarget)};
}

// Meaningful only while mounted. Without a mount point the result is "/dev/hidraw0" and the like,
// a path of the machine itself.
std::string CFakeHidrawTree::NodePath(int iNumber) const
{
    return DevRoot() + "/hidraw" + std::to_string(iNumber);
}

void CFakeHidrawTree::Add(const FAKE_HIDRAW &hidraw)
{
    // Ports count from 1, so hidraw0 sits on port 1-1 and hidraw9 on 1-10.
    const unsigned uPort = unsigned(hidraw.iNumber) + 1;
    const bool bUsb = hidraw.dwBus == 0x0003;
    // Folders as the kernel lays them out: USB device, interface, HID
    // device, hidraw entry (or a platform bus device instead of the USB two).
    const std::string strRoot =
        bUsb ? "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(uPort)
             : "/sys/devices/platform/i2c-" + std::to_string(uPort);
    const std::string strParent =
        bUsb ? strRoot + "/1-" + std::to_string(uPort) + ":1.0" : strRoot + "/i2c-FAKE0001:00";
    const std::string strHidName =
        Hex("%04X:%04X:%04X.%04X", hidraw.dwBus, hidraw.wVendorId, hidraw.wProductId, uPort);
    const std::string strHid = strParent + "/" + strHidName;
    const std::string strEntry = "hidraw" + std::to_string(hidraw.iNumber);
    // For USB interface 0 with vendor 0x1234 and product 0x5678, the path ends in
    // "usb1/1-1/1-1:1.0/0003:1234:5678.0001/hidraw/hidraw0".
    const std::string strHidraw = strHid + "/hidraw/" + strEntry;

    // One lock covers all the entries, so the server never shows a half-built interface.
    std::lock_guard guard(m_Mutex);
    if (bUsb) {
        AddFile(strRoot + "/idVendor", Hex("%04x\n", hidraw.wVendorId));
        AddFile(strRoot + "/idProduct", Hex("%04x\n", hidraw.wProductId));
        AddFile(strRoot + "/manufacturer", "kovrand test\n");
        // An absent value leaves the file out; an empty one still makes a file holding just a
        // newline. The backend can be tested against both.
        if (hidraw.strBcdDevice)
            AddFile(strRoot + "/bcdDevice", *hidraw.strBcdDevice + "\n");
        if (hidraw.strProduct)
            AddFile(strRoot + "/product", *hidraw.strProduct + "\n");
        if (hidraw.strUsbSerial)
            AddFile(strRoot + "/serial", *hidraw.strUsbSerial + "\n");
        AddFile(strParent + "/bInterfaceNumber", "00\n");
    }
    // Leaves out only the HID device's uevent; the hidraw entry gets its own further down in
    // either case.
    if (hidraw.bUevent) {
        std::string strUevent = "DRIVER=hid-generic\n";
        strUevent +=
            Hex("HID_ID=%04X:%08X:%08X\n", hidraw.dwBus, hidraw.wVendorId, hidraw.wProductId);
        if (hidraw.strHidName)
            strUevent += "HID_NAME=" + *hidraw.strHidName + "\n";
        strUevent += "HID_PHYS=usb-0000:00:14.0-" + std::to_string(uPort) + "/input0\n";
        if (hidraw.strHidUniq)
            strUevent += "HID_UNIQ=" + *hidraw.strHidUniq + "\n";
        strUevent += Hex("MODALIAS=hid:b%04Xg0001v%08Xp%08X\n", hidraw.dwBus, hidraw.wVendorId,
                         hidraw.wProductId);
        AddFile(strHid + "/uevent", strUevent);
    }
    // Built from iterators because a descriptor contains zero bytes, at which a C string would
    // end.
    if (hidraw.vecDescriptor)
        AddFile(strHid + "/report_descriptor",
                std::string(hidraw.vecDescriptor->begin(), hidraw.vecDescriptor->end()));
    // The device number appears here and again in the uevent text below; the two must agree.
    AddFile(strHidraw + "/dev", "247:" + std::to_string(hidraw.iNumber) + "\n");
    AddFile(strHidraw + "/uevent",
            "MAJOR=247\nMINOR=" + std::to_string(hidraw.iNumber) + "\nDEVNAME=" + strEntry + "\n");
    // Three steps up from the hidrawN folder lead to the HID device's parent, and the name then
    // leads back down to the HID device.
    AddLink(strHidraw + "/device", "../../../" + strHidName);
    // Dropping 12 characters removes "/sys/devices", and two steps up from the class folder reach
    // "/sys". The link has to be relative: an absolute one would leave the mount and land in the
    // machine's own /sys.
    AddLink("/sys/class/hidraw/" + strEntry, "../../devices" + strHidraw.substr(12));

    ENTRY node;
    node.eKind = Kind::Node;
    node.iNumber = hidraw.iNumber;
    m_mapEntries["/dev/" + strEntry] = node;
    // Adding a number again without unplugging it replaces the node and the open error but keeps
    // the open count and the queued reports.
    NODE_STATE &state = m_mapNodes[hidraw.iNumber];
    state.pNode = hidraw.pNode;
    state.iOpenError = hidraw.iOpenError;
    // The topmost folder of the interface, its class link and its device node: removing these and
    // all below them removes the interface.
    m_mapPaths[hidraw.iNumber] = {strRoot, "/sys/class/hidraw/" + strEntry, "/dev/" + strEntry};
}

void CFakeHidrawTree::Unplug(int iNumber)
{
    std::lock_guard guard(m_Mutex);
    for (const std::string &strPath : m_mapPaths[iNumber]) {
        m_mapEntries.erase(strPath);
        // The slash matters here too: unplugging port 1-1 must leave 1-10 standing.
        const std::string strPrefix = strPath + "/";
        // No increment in the loop, because erase already returns the next entry.
        for (auto it = m_mapEntries.lower_bound(strPrefix);
             it != m_mapEntries.end() && it->first.rfind(strPrefix, 0) == 0;)
            it = m_mapEntries.erase(it);
    }
    // Calls on a handle still open now find no node: read and ioctl return ENODEV. The open count
    // and unread reports go as well.
    m_mapNodes.erase(iNumber);
}

void CFakeHidrawTree::QueueInputReport(int iNumber, std::vector<std::uint8_t> report)
{
    std::lock_guard guard(m_Mutex);
    m_mapNodes[iNumber].vecInputReports.push_back(std::move(report));
}

// An unknown or unplugged number gives 0, as the lookup creates an empty state for it; the same
// holds for OpenCount.
int CFakeHidrawTree::PendingInputReports(int iNumber)
{
    std::lock_guard guard(m_Mutex);
    return int(m_mapNodes[iNumber].vecInputReports.size());
}

int CFakeHidrawTree::OpenCount(int iNumber)
{
    std::lock_guard guard(m_Mutex);
    return m_mapNodes[iNumber].iOpens;
}

// ------------------------------------------------------ mount, unmount

bool CFakeHidrawTree::Mount(std::string *pReason, bool *pbSkip)
{
    *pbSkip = true;
    struct stat st;
    if (::stat("/dev/fuse", &st) != 0 || !S_ISCHR(st.st_mode)) {
        *pReason = "FUSE is not available here: no /dev/fuse";
        return false;
    }
    // Both are checked because root inside a container may lack the capability to mount.
    const bool bPrivileged = ::geteuid() == 0 && HasSysAdminCapability();
    if (!bPrivileged && !FusermountPresent()) {
        *pReason = "FUSE is not available here: not allowed to mount and no fusermount3";
        return false;
    }
    // A privileged mount that fails is the tree's fault; fusermount3 may
    // refuse an ordinary user by the system's policy.
    *pbSkip = !bPrivileged;

    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "kovrand-hidraw-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so the string holds the real
    // path afterwards.
    if (::mkdtemp(strTemplate.data()) == nullptr) {
        *pReason = std::string("cannot make a temporary folder: ") + std::strerror(errno);
        return false;
    }
    m_strFolder = strTemplate;

    // Started before the mount exists, so that a crash at any later point finds the watcher ready.
    m_iWatcher = StartMountWatcher(m_strFolder.c_str(), &m_iWatcherPipe);
    if (m_iWatcher < 0) {
        *pReason = std::string("cannot start the mount watcher: ") + std::strerror(errno);
        ::rmdir(m_strFolder.c_str());
        m_strFolder.clear();
        return false;
    }

    InstallWakeHandler();
    const fuse_operations ops = CFuseOps::Operations();
    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    fuse_opt_add_arg(&args, "kovrand-hidraw-tree");
    fuse_opt_add_arg(&args, "-ofsname=kovrand-hidraw");
    // Passing this is what lets the static callbacks find the tree.
    m_pFuse = fuse_new(&args, &ops, sizeof ops, this);
    fuse_opt_free_args(&args);
    if (m_pFuse != nullptr && fuse_mount(m_pFuse, m_strFolder.c_str()) != 0) {
        fuse_destroy(m_pFuse);
        m_pFuse = nullptr;
    }
    if (m_pFuse == nullptr) {
        *pReason = "cannot mount the FUSE tree on " + m_strFolder;
        // With m_pFuse null, this only removes the folder and dismisses the watcher.
        Unmount();
        return false;
    }
    m_strMountPoint = m_strFolder;
    // Set before the thread starts. Were it set inside, Unmount could see false too early, skip
    // the wake-up signals and wait in join for a thread still blocked.
    m_bServing = true;
    m_Server = std::thread([this] {
        // The single-threaded loop: callbacks run one after another on this thread, so a slow
        // CFakeHidNode holds up every other call on the tree.
        fuse_loop(m_pFuse);
        m_bServing = false;
    });
    return true;
}

void CFakeHidrawTree::Unmount()
{
    if (m_pFuse != nullptr) {
        // Only raises the exit flag; the server thread may still be blocked waiting for a request.
        fuse_exit(m_pFuse);
        // A lazy unmount takes the tree out of sight at once, even while a
        // failed test still holds files in it.
        fuse_unmount(m_pFuse);
        // One signal isn't enough: it may arrive just before the thread enters its read and be
        // spent there. It is repeated each millisecond until the loop has returned.
        while (m_bServing) {
            pthread_kill(m_Server.native_handle(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_Server.join();
        // Only after the join, since the loop uses this object until it returns.
        fuse_destroy(m_pFuse);
        m_pFuse = nullptr;
    }
    if (!m_strFolder.empty()) {
        ::rmdir(m_strFolder.c_str());
        m_strFolder.clear();
    }
    m_strMountPoint.clear();
    // Dismissed last, after the unmount and the folder's removal; a crash before this point still
    // leaves the clean-up to the watcher.
    if (m_iWatcher > 0) {
        // All is tidy: the watcher leaves without touching anything.
        (void)!::write(m_iWatcherPipe, "x", 1);
        ::close(m_iWatcherPipe);
        ::waitpid(m_iWatcher, nullptr, 0);
        // Together with the null pointer and the empty folder name, this makes a second call do
        // nothing, as when the destructor follows a failed Mount.
        m_iWatcher = -1;
    }
}

} // namespace kovrand::test
