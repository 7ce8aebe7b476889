// The context an application passes to every operation: the open token's
// device table and identity, and the file system's state on the host (the
// header, the allocation table, the directory cache, the current directory
// and the selected file). The file-system operations are members so that
// every room that works on the token's files shares one state; they are
// defined in src/fs/.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "device/hid_token_device.h"
#include "fs/fs_layout.h"

namespace kovrand {

class CTokenContext {
public:
    CTokenContext() = default;
    virtual ~CTokenContext();
    CTokenContext(const CTokenContext &) = delete;
    CTokenContext &operator=(const CTokenContext &) = delete;

    // ------------------------------------------------------------ device
    platform::HidHandle m_hDevice = 0; // non-zero exactly while a token is open
    device::CHidTokenDevice *m_pDevice = nullptr;
    std::uint8_t m_abVersion[3] = {0, 0, 0};
    std::uint32_t m_dwSerialLow = 0;
    std::uint32_t m_dwTokenId = 0;
    device::CTokenDevice *m_pTokenDevice = nullptr; // the file system's view of m_pDevice

    // Closes the device table's handles and destroys it, without token traffic.
    void ReleaseDevice();

    // ------------------------------------------------------- file system
    fs::FS_HEADER m_Header = {};
    std::uint8_t m_bUnitSize = 0;
    std::int32_t m_iCapacity = 0;
    std::uint8_t m_abAllocTable[fs::kAllocEntries] = {};
    std::map<std::uint16_t, fs::DIR_ENTRY> m_mapEntries;
    std::uint8_t m_bCurrentDir = 0;
    std::uint8_t m_bOpenFileId = 0;
    std::uint8_t m_bOpenUnit = 0;
    std::uint16_t m_wOpenSize = fs::kNoFileOpen;
    std::uint8_t m_bOpenAttr = 0;
    std::uint8_t m_bOpenMode = 0;
    bool m_bKeyFileOpen = false;
    std::uint8_t m_bOpenKeySlot = fs::kNoKeySlot;
    // True once the file system was loaded or formatted: file and directory
    // operations are refused on a token whose header or table did not load.
    bool m_bFileSystemReady = false;

    // Open-time load.
    void ResetFileSystem(device::CTokenDevice *pTokenDevice);
    bool CheckHeader();
    bool LoadDirectory();
    void EnsureRoot();

private:
    bool ReadHeaderBlock(std::uint8_t *pBlock);
};

// True when the context cannot be used: null, no open token, or a token
// that does not answer command 1.
bool IsBadContext(void *pContext);

// The process-wide cursor of the open modes 0 and 3.
extern std::int32_t g_iTokenCursor;

} // namespace kovrand
