// SPDX-License-Identifier: BSD-2-Clause
// The records of the root's name file 0xFF: directory names and GUIDs as a
// packed list of DIR_NAME_RECORDs in its 128 bytes, read and written whole.
//
// The list ends at the first position P where fewer than 4 bytes remain, or
// byte P is 0x00, or the record's first data byte (P + 3) is 0x00 or 0xFF,
// or the record would reach past the file's last byte. A record with bit 0
// of bFlags set is a GUID record (16 data bytes, whatever its other bit);
// otherwise it holds bLength bytes of a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fs/fs_layout.h"

namespace kovrand::fs {

constexpr std::size_t kGuidSize = 16;
constexpr std::size_t kNameRecordHead = sizeof(DIR_NAME_RECORD);

struct NAME_RECORD {
    std::size_t iOffset = 0; // of the record's head in the file
    DIR_NAME_RECORD head{};
    const std::uint8_t *pData = nullptr; // into the file image it was listed from
    std::size_t iDataLen = 0;

    std::size_t Size() const { return kNameRecordHead + iDataLen; }
    bool IsGuid() const { return (head.bFlags & kNameRecordGuid) != 0; }
    bool IsName() const { return !IsGuid() && (head.bFlags & kNameRecordName) != 0; }
};

// Whether a record's first data byte ends the list: so no GUID and no name
// that begins with such a byte (an empty name included) can be stored.
constexpr bool EndsNameList(std::uint8_t bFirstData)
{
    return bFirstData == 0x00 || bFirstData == 0xFF;
}

// The records of a kNameFileSize-byte image, in order.
std::vector<NAME_RECORD> ListNameRecords(const std::uint8_t *pFile);
// One past the last record: where the next record goes.
std::size_t NameRecordsEnd(const std::uint8_t *pFile);

// The bytes of a new record.
std::vector<std::uint8_t> MakeGuidRecord(std::uint8_t bDirId, const std::uint8_t *pGuid);
std::vector<std::uint8_t> MakeNameRecord(std::uint8_t bDirId, const char *szName,
                                         std::size_t iLength);

// Puts the records right after the list and zeros after them. False, with
// the image unchanged, when they do not fit in the file.
bool AppendNameRecords(std::uint8_t *pFile, const std::vector<std::vector<std::uint8_t>> &records);
// Removes every record of the directory; later records move down and the
// freed bytes at the end become 0. Returns how many were removed.
int RemoveNameRecords(std::uint8_t *pFile, std::uint8_t bDirId);

// Lookups match a name record whose name begins with the given name.
bool NameMatches(const NAME_RECORD &record, const char *szName);
// Deletions need the whole stored name.
bool NameEquals(const NAME_RECORD &record, const char *szName);
// A new name is refused when a recorded name is a prefix of it.
bool NameDuplicates(const NAME_RECORD &record, const char *szNewName);
bool GuidMatches(const NAME_RECORD &record, const std::uint8_t *pGuid);

} // namespace kovrand::fs
