// SPDX-License-Identifier: BSD-2-Clause
// The file system's state on the host: the header, the allocation table, the
// directory cache, the current directory and the selected file, with the
// operations on them. Only src/fs/ (and the tests of the room) see this
// class; the other rooms reach the file system through fs/operations.h and
// fs/fs_access.h.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "device/token_context.h"
#include "device/token_device.h"
#include "fs/fs_layout.h"

namespace kovrand::fs {

class CTransaction;
class CWriteBack;

// The access mode of the selected file: what it was opened without.
constexpr std::uint8_t kOpenNoWrite = 0x01; // opened read-only
constexpr std::uint8_t kOpenNoRead = 0x02;  // opened write-only

// The selected file, as a whole: saved and put back in one piece.
struct SELECTION {
    std::uint8_t bFileId = 0;
    std::uint8_t bUnit = 0;
    std::uint16_t wSize = kNoFileOpen;
    std::uint8_t bAttr = 0;
    std::uint8_t bMode = 0;
    bool bKeyFile = false;
    std::uint8_t bKeySlot = kNoKeySlot;
};

class CFileSystem {
public:
    // ------------------------------------------------------- what is held
    const FS_HEADER &Header() const { return m_Header; }
    std::uint8_t UnitSize() const { return m_bUnitSize; }
    std::int32_t Capacity() const { return m_iCapacity; }
    const std::uint8_t *AllocTable() const { return m_abAllocTable; }
    const std::map<std::uint16_t, DIR_ENTRY> &Entries() const { return m_mapEntries; }
    std::uint8_t CurrentDir() const { return m_bCurrentDir; }
    bool Ready() const { return m_bFileSystemReady; }
    device::CTokenDevice &Token() const { return *m_pTokenDevice; }
    // Where block reads and writes go: the token, or a transaction's write-back.
    void SetTokenDevice(device::CTokenDevice *pTokenDevice, CWriteBack *pWriteBack = nullptr)
    {
        m_pTokenDevice = pTokenDevice;
        m_pWriteBack = pWriteBack;
    }
    // Bytes of one area of token memory (token_memory.cpp). Inside a
    // transaction they go through its write-back: reads are served from what
    // it holds and writes are gathered, so that no operation reads a block
    // in order to change some of its bytes. Outside one, a read reads the
    // blocks that hold the bytes and a write is one area rewrite.
    bool ReadMemory(std::uint8_t bArea, int iOffset, std::uint8_t *pBytes, int iLength);
    bool WriteMemory(std::uint8_t bArea, int iOffset, const std::uint8_t *pBytes, int iLength);

    // The transaction in progress (fs/transaction.h), if any.
    CTransaction *ActiveTransaction() const { return m_pTransaction; }
    void SetActiveTransaction(CTransaction *pTransaction) { m_pTransaction = pTransaction; }
    // The metadata (header, allocation table, directory cache) put back as
    // a copy taken earlier holds it, or read afresh from area 1 through pToken.
    void RestoreMetadata(const CFileSystem &snapshot);
    bool ReloadMetadata(device::CTokenDevice &token);
    // Ends a selection whose file, and leaves a current directory that, the
    // metadata no longer holds.
    void DropVanishedNavigation();

    SELECTION SaveSelection() const;
    void RestoreSelection(const SELECTION &selection);
    bool IsOpen() const { return m_wOpenSize != kNoFileOpen; }

    // Open-time load (directory_load.cpp).
    void ResetFileSystem(device::CTokenDevice *pTokenDevice);
    bool CheckHeader();
    bool LoadDirectory();
    void EnsureRoot();
    // The metadata as area 1 holds it (an image of the whole area).
    void LoadMetadata(const std::uint8_t *pArea);

    // Units, chains and pools (storage_units.cpp, free_space.cpp).
    // Results are true on success, false when a block transfer failed.
    std::uint16_t ReadStoredSize(std::uint8_t bUnit); // 0xFFFF: unreadable
    bool WriteStoredSize(std::uint8_t bUnit, std::uint16_t wStoredSize);
    bool FindFreeUnit(bool bProtected, std::uint8_t *pbUnit) const;
    // Takes ceil(wStoredSize / unit) units of the pool and stores the size in
    // the first; on failure every entry it changed is free again.
    bool AllocateChain(std::uint16_t wStoredSize, bool bProtected, std::uint8_t *pbFirst);
    bool FreeChain(std::uint8_t bFirst);
    // Overwrites every unit of a chain with kErasedByte, so that what a
    // deleted file held does not stay in token memory.
    bool EraseChain(std::uint8_t bFirst);
    bool SaveAllocTable();
    // Free bytes of a pool as the creation of data files counts them; 0 when
    // no file system is loaded.
    std::int32_t GetPoolFree(bool bProtected) const;
    bool HasFreeUnits(std::uint16_t wBytes) const;
    // Changes the header's free-unit count and stores it; when the store
    // fails the context keeps the count it had.
    bool UpdateFreeUnits(FreeUnitsChange eChange, std::uint16_t wValue);

    // The directory cache (directory_cache.cpp).
    bool SaveDirTable();
    bool HasRoom() const;
    bool AddEntry(const DIR_ENTRY &entry);
    bool RemoveFileEntry(std::uint8_t bFileId, DIR_ENTRY *pRemoved);
    // Removes a directory's entries (those the security state allows) and
    // stores the table; pRemoved receives them.
    bool RemoveDirEntries(std::uint8_t bDirId, std::vector<DIR_ENTRY> *pRemoved = nullptr);
    bool IsDirIdUsed(std::uint8_t bDirId) const;
    bool FileExists(std::uint8_t bFileId) const;
    bool SelectDirectory(std::uint8_t bDirId);
    // Back to a directory that was current before, without a lookup.
    void ReturnToDirectory(std::uint8_t bDirId) { m_bCurrentDir = bDirId; }

    // The selected file (file_selection.cpp, file_transfer.cpp).
    // SelectFile makes a file of the current directory the selected one with
    // access mode bMode (kOpenNoWrite, kOpenNoRead); pEntry may be null.
    bool SelectFile(std::uint8_t bMode, std::uint8_t bFileId, DIR_ENTRY *pEntry);
    bool ReadData(std::uint16_t wOffset, std::uint8_t *pBuffer, std::uint16_t wLength);
    bool WriteData(std::uint16_t wOffset, const std::uint8_t *pData, std::uint16_t wLength,
                   std::uint16_t *pwWritten);
    void CloseSelected();
    // The selected file's parts for the operations.
    std::uint8_t OpenFileId() const { return m_bOpenFileId; }
    std::uint8_t OpenUnit() const { return m_bOpenUnit; }
    std::uint8_t OpenAttr() const { return m_bOpenAttr; }
    std::uint8_t OpenMode() const { return m_bOpenMode; }
    std::uint16_t OpenSize() const { return m_wOpenSize; }
    bool KeyFileOpen() const { return m_bKeyFileOpen; }
    std::uint8_t OpenKeySlot() const { return m_bOpenKeySlot; }

    // Directories (directory_support.cpp) and formatting (format.cpp).
    bool GetVisibleEntry(std::uint8_t bIndex, DIR_ENTRY *pEntry) const;
    bool CheckDirLevels(std::uint8_t bDirId);
    // Overwrites and frees the units of entries RemoveDirEntries took out and
    // stores the table; the count of units freed (0 when the store failed).
    std::uint8_t FreeDirUnits(const std::vector<DIR_ENTRY> &removed, bool *pbStored);
    // Deletes the key slots of those entries; false when one was not deleted.
    bool DeleteDirKeys(const std::vector<DIR_ENTRY> &removed);
    // Writes an empty file system into area 1 and resets the context's copies;
    // the directory cache is left empty and the selection ends.
    bool FormatFileSystem();

private:
    bool ReadHeaderBlock(std::uint8_t *pBlock);
    bool GeometrySupported() const;

    device::CTokenDevice *m_pTokenDevice = nullptr;
    CWriteBack *m_pWriteBack = nullptr;
    CTransaction *m_pTransaction = nullptr;
    FS_HEADER m_Header = {};
    std::uint8_t m_bUnitSize = 0;
    std::int32_t m_iCapacity = 0;
    std::uint8_t m_abAllocTable[kAllocEntries] = {};
    std::map<std::uint16_t, DIR_ENTRY> m_mapEntries;
    std::uint8_t m_bCurrentDir = 0;
    std::uint8_t m_bOpenFileId = 0;
    std::uint8_t m_bOpenUnit = 0;
    std::uint16_t m_wOpenSize = kNoFileOpen;
    std::uint8_t m_bOpenAttr = 0;
    std::uint8_t m_bOpenMode = 0;
    bool m_bKeyFileOpen = false;
    std::uint8_t m_bOpenKeySlot = kNoKeySlot;
    // True once the file system was loaded or formatted: file and directory
    // operations are refused on a token whose header or table did not load.
    bool m_bFileSystemReady = false;
};

// The file system of a context, made on first use.
CFileSystem &FileSystemOf(CTokenContext &context);
const CFileSystem &FileSystemOf(const CTokenContext &context);

} // namespace kovrand::fs
