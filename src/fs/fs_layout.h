// SPDX-License-Identifier: BSD-2-Clause
// The file system's records and geometry as they lie in token memory.
#pragma once

#include <cstdint>

#include "device/token_geometry.h"

namespace kovrand::fs {

constexpr int kMetadataArea = 1;
constexpr int kFirstDataArea = 2;
constexpr int kAllocEntries = 100;
constexpr int kDirEntries = 100;
constexpr int kHeaderSize = 12;
constexpr int kAllocTableOffset = 12; // in area 1
// The allocation table fills the rest of area 1's block 0 and goes on in block 1.
constexpr int kAllocEntriesInBlock0 = device::kBlockSize - kAllocTableOffset; // 52
constexpr int kAllocEntriesInBlock1 = kAllocEntries - kAllocEntriesInBlock0;  // 48
constexpr int kDirTableOffset = 112;                                          // in area 1
constexpr int kNameFileSize = 128;
constexpr int kLabelFileSize = 32;
constexpr std::uint8_t kDefaultUnitSize = 16;

// Allocation-table entries.
constexpr std::uint8_t kUnitFree = 0xFE;
constexpr std::uint8_t kUnitEnd = 0xFF;
// What the units of a deleted data file hold afterwards, as erased memory does.
constexpr std::uint8_t kErasedByte = 0xFF;

// Directory-entry attribute bits.
constexpr std::uint8_t kAttrReadMask = 0x03;
constexpr std::uint8_t kAttrWriteMask = 0x0C;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrKeyFile = 0x20;
constexpr std::uint8_t kAttrRoot = 0x40;

// The two pools of data units.
constexpr int kOpenPoolFirst = 1, kOpenPoolLast = 31;
constexpr int kProtectedPoolFirst = 33, kProtectedPoolLast = 95; // unit 64 excluded
constexpr int kOpenPoolCapacity = 496;
constexpr int kProtectedPoolCapacity = 992;

// Data units beyond the first of each area: a data area's first unit is
// never allocated.
constexpr int kDataUnitsPerArea = 32;
constexpr int kFormattedUnits = 96;

// The three ways the header's free-unit count changes.
enum class FreeUnitsChange {
    AddUnits,        // add a count of units (a directory's released units)
    SubtractForSize, // subtract the units of a stored size (a new data file)
    AddChain,        // add the length of the chain at a unit (a deleted data file)
};

// The key slot of a selected key file when it has none.
constexpr std::uint8_t kNoKeySlot = 0x80;
// m_wOpenSize when no file is open.
constexpr std::uint16_t kNoFileOpen = 0xFFFF;
// m_wOpenSize of a key file: 16 key bytes + 2.
constexpr std::uint16_t kKeyFileStoredSize = 18;

#pragma pack(push, 1)
struct FS_HEADER {
    std::uint8_t abMarker[3]; // 1, 1, 0
    std::uint8_t bFreeUnits;
    std::uint8_t bUnitSize;
    std::uint8_t bReserved;
    std::uint8_t abReserved[6];
};

struct DIR_ENTRY {
    std::uint8_t bDirId;
    std::uint8_t bFileId;
    std::uint8_t bAttr;
    std::uint8_t bUnit;

    bool operator==(const DIR_ENTRY &) const = default;
};

// The 3-byte head of a record of the name file.
struct DIR_NAME_RECORD {
    std::uint8_t bDirId;
    std::uint8_t bFlags; // kNameRecordGuid, kNameRecordName
    std::uint8_t bLength;
};
#pragma pack(pop)
static_assert(sizeof(FS_HEADER) == kHeaderSize);
static_assert(sizeof(DIR_ENTRY) == 4);
static_assert(sizeof(DIR_NAME_RECORD) == 3);

constexpr std::uint8_t kNameRecordGuid = 0x01;
constexpr std::uint8_t kNameRecordName = 0x02;

// The cache key of an entry: (file id << 8) | directory id.
constexpr std::uint16_t EntryKey(std::uint8_t bFileId, std::uint8_t bDirId)
{
    return std::uint16_t(bFileId << 8 | bDirId);
}

constexpr std::uint16_t EntryKey(const DIR_ENTRY &entry)
{
    return EntryKey(entry.bFileId, entry.bDirId);
}

} // namespace kovrand::fs
