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
#include <vector>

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

    // Open-time load (fs/directory_load.cpp).
    void ResetFileSystem(device::CTokenDevice *pTokenDevice);
    bool CheckHeader();
    bool LoadDirectory();
    void EnsureRoot();

    // Units, chains and pools (fs/storage_units.cpp, fs/free_space.cpp).
    // Results are true on success, false when a block transfer failed.
    std::uint16_t ReadStoredSize(std::uint8_t bUnit); // 0xFFFF: unreadable
    bool WriteStoredSize(std::uint8_t bUnit, std::uint16_t wStoredSize);
    bool FindFreeUnit(bool bProtected, std::uint8_t *pbUnit) const;
    // Takes ceil(wStoredSize / unit) units of the pool and stores the size in
    // the first; on failure every entry it changed is free again.
    bool AllocateChain(std::uint16_t wStoredSize, bool bProtected, std::uint8_t *pbFirst);
    bool FreeChain(std::uint8_t bFirst);
    bool SaveAllocTable();
    // Free bytes of a pool as the creation of data files counts them; 0 when
    // no file system is loaded.
    std::int32_t GetPoolFree(bool bProtected) const;
    bool HasFreeUnits(std::uint16_t wBytes) const;
    // Changes the header's free-unit count and stores it; when the store
    // fails the context keeps the count it had.
    bool UpdateFreeUnits(fs::FreeUnitsChange eChange, std::uint16_t wValue);

    // The directory cache (fs/directory_cache.cpp).
    bool SaveDirTable();
    bool HasRoom() const;
    bool AddEntry(const fs::DIR_ENTRY &entry);
    bool RemoveFileEntry(std::uint8_t bFileId, fs::DIR_ENTRY *pRemoved);
    // Removes a directory's entries (those the security state allows) and
    // stores the table; pRemoved receives them.
    bool RemoveDirEntries(std::uint8_t bDirId, std::vector<fs::DIR_ENTRY> *pRemoved = nullptr);
    bool IsDirIdUsed(std::uint8_t bDirId) const;
    bool FileExists(std::uint8_t bFileId) const;
    bool SelectDirectory(std::uint8_t bDirId);

    // The selected file (fs/file_selection.cpp, fs/file_transfer.cpp).
    // SelectFile makes a file of the current directory the selected one with
    // access mode bMode (bit 0 refuses writes, bit 1 reads); pEntry may be null.
    bool SelectFile(std::uint8_t bMode, std::uint8_t bFileId, fs::DIR_ENTRY *pEntry);
    bool ReadData(std::uint16_t wOffset, std::uint8_t *pBuffer, std::uint16_t wLength);
    bool WriteData(std::uint16_t wOffset, const std::uint8_t *pData, std::uint16_t wLength,
                   std::uint16_t *pwWritten);
    void CloseSelected();

    // Directories (fs/directory_ops.cpp) and formatting (fs/format.cpp).
    bool GetVisibleEntry(std::uint8_t bIndex, fs::DIR_ENTRY *pEntry) const;
    bool CheckDirLevels(std::uint8_t bDirId);
    // Frees the units and deletes the keys of entries RemoveDirEntries took
    // out; the count of units freed, and whether every part succeeded.
    std::uint8_t ReleaseDirFiles(const std::vector<fs::DIR_ENTRY> &removed, bool *pbComplete);
    // Writes an empty file system into area 1 and resets the context's copies;
    // the directory cache is left empty and the selection ends.
    bool FormatFileSystem();

private:
    bool ReadHeaderBlock(std::uint8_t *pBlock);
    bool GeometrySupported() const;
};

// True when the context cannot be used: null, no open token, or a token
// that does not answer command 1.
bool IsBadContext(void *pContext);

// The process-wide cursor of the open modes 0 and 3.
extern std::int32_t g_iTokenCursor;

} // namespace kovrand
