// SPDX-License-Identifier: BSD-2-Clause
// A hidraw world of the tests' own: a FUSE file system, served by a thread
// of the test program, that holds a sysfs-like tree (the hidraw class
// folder, HID devices with their uevent and report descriptor, USB devices
// with their attributes) and the device nodes beside it. The device nodes
// are real files, so the backend's open, flock, poll, read and ioctl calls
// all run as they do against the kernel; what a node does with the feature
// ioctls is up to a CFakeHidNode.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct fuse;

namespace kovrand::test {

// What one device node does. Both calls return the byte count or -errno,
// as the hidraw ioctls do; they run on the file system's thread.
class CFakeHidNode {
public:
    virtual ~CFakeHidNode() = default;
    virtual int SetFeature(std::uint8_t *pData, std::size_t iLength) = 0;
    virtual int GetFeature(std::uint8_t *pData, std::size_t iLength) = 0;
};

// One hidraw interface and the devices above it. Attributes left empty
// (nullopt) are not in the tree at all.
struct FAKE_HIDRAW {
    int iNumber = 0;              // hidrawN
    std::uint32_t dwBus = 0x0003; // BUS_USB; anything else has no USB device
    std::uint16_t wVendorId = 0;
    std::uint16_t wProductId = 0;
    std::optional<std::string> strBcdDevice = "0100";
    std::optional<std::string> strProduct;      // the USB device's product
    std::optional<std::string> strUsbSerial;    // the USB device's serial
    std::optional<std::string> strHidName = ""; // HID_NAME
    std::optional<std::string> strHidUniq = ""; // HID_UNIQ
    bool bUevent = true;
    std::optional<std::vector<std::uint8_t>> vecDescriptor;
    std::shared_ptr<CFakeHidNode> pNode; // null: the node answers nothing
    int iOpenError = 0;                  // errno of every open of the node
};

// A vendor-defined report descriptor with one unnumbered feature report of
// wLength bytes as Windows counts them (data bytes plus the id byte).
std::vector<std::uint8_t> FeatureDescriptor(std::uint16_t wLength);

class CFakeHidrawTree {
public:
    CFakeHidrawTree();
    ~CFakeHidrawTree(); // unmounts and removes the folder, whatever happened
    CFakeHidrawTree(const CFakeHidrawTree &) = delete;
    CFakeHidrawTree &operator=(const CFakeHidrawTree &) = delete;

    // Mounts the tree in a fresh temporary folder. False with the reason
    // when FUSE cannot be used here; *pbSkip then says whether that is
    // this machine's lack (skip) or a failure of the tree (fail).
    bool Mount(std::string *pReason, bool *pbSkip);

    // Adds an interface; allowed before and after mounting.
    void Add(const FAKE_HIDRAW &hidraw);
    // Pulls an interface out: its entries vanish and its open node fails.
    void Unplug(int iNumber);
    // Queues an input report on a node, and counts what reads took.
    void QueueInputReport(int iNumber, std::vector<std::uint8_t> report);
    int PendingInputReports(int iNumber);

    // The roots the backend is given.
    std::string ClassRoot() const { return m_strMountPoint + "/sys/class/hidraw"; }
    std::string DevRoot() const { return m_strMountPoint + "/dev"; }
    std::string NodePath(int iNumber) const;
    int OpenCount(int iNumber);

private:
    enum class Kind { Folder, File, Link, Node };
    struct ENTRY {
        Kind eKind = Kind::Folder;
        std::string strContent; // file text or link target
        int iNumber = -1;       // the interface of a device node
    };
    struct NODE_STATE {
        std::shared_ptr<CFakeHidNode> pNode;
        int iOpenError = 0;
        int iOpens = 0;
        std::deque<std::vector<std::uint8_t>> vecInputReports;
    };

    friend struct CFuseOps;
    void AddFolders(const std::string &strPath);
    void AddFile(const std::string &strPath, std::string strContent);
    void AddLink(const std::string &strPath, std::string strTarget);
    const ENTRY *Find(const std::string &strPath) const;
    void Unmount();

    std::string m_strFolder;
    std::string m_strMountPoint;
    std::mutex m_Mutex; // the tree and the nodes, between tests and the server
    std::map<std::string, ENTRY> m_mapEntries;
    std::map<int, NODE_STATE> m_mapNodes;
    std::map<int, std::vector<std::string>> m_mapPaths; // what Unplug removes
    struct fuse *m_pFuse = nullptr;
    std::thread m_Server;
    std::atomic<bool> m_bServing{false};
    int m_iWatcher = -1; // the process that unmounts should this one die
    int m_iWatcherPipe = -1;
};

} // namespace kovrand::test
