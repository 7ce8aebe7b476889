// SPDX-License-Identifier: BSD-2-Clause
#include "fs/name_records.h"

#include <cstring>

namespace kovrand::fs {

// Walks the packed list from byte 0, and the editing code builds on that walk: the end is derived
// from the last record listed, appending starts there, and removal repacks what the walk returns.
// The end is not stored anywhere, so each call walks the image anew. A listed record's pData
// points into pFile, so changing the image makes earlier lists stale.
std::vector<NAME_RECORD> ListNameRecords(const std::uint8_t *pFile)
{
    std::vector<NAME_RECORD> records;
    std::size_t p = 0;
    while (p + 4 <= std::size_t(kNameFileSize) && pFile[p] != 0x00 && !EndsNameList(pFile[p + 3])) {
        NAME_RECORD record;
        record.iOffset = p;
        std::memcpy(&record.head, pFile + p, kNameRecordHead);
        // bLength is ignored for a GUID record; MakeGuidRecord leaves that byte 0.
        record.iDataLen = record.IsGuid() ? kGuidSize : record.head.bLength;
        if (p + record.Size() > std::size_t(kNameFileSize))
            break; // a record reaching past the file is not a record
        record.pData = pFile + p + kNameRecordHead;
        records.push_back(record);
        p += record.Size();
    }
    return records;
}

std::size_t NameRecordsEnd(const std::uint8_t *pFile)
{
    const std::vector<NAME_RECORD> records = ListNameRecords(pFile);
    return records.empty() ? 0 : records.back().iOffset + records.back().Size();
}

std::vector<std::uint8_t> MakeGuidRecord(std::uint8_t bDirId, const std::uint8_t *pGuid)
{
    std::vector<std::uint8_t> record(kNameRecordHead + kGuidSize);
    record[0] = bDirId;
    record[1] = kNameRecordGuid;
    std::memcpy(record.data() + kNameRecordHead, pGuid, kGuidSize);
    return record;
}

std::vector<std::uint8_t> MakeNameRecord(std::uint8_t bDirId, const char *szName,
                                         std::size_t iLength)
{
    std::vector<std::uint8_t> record(kNameRecordHead + iLength);
    record[0] = bDirId;
    record[1] = kNameRecordName;
    record[2] = std::uint8_t(iLength);
    if (iLength != 0)
        std::memcpy(record.data() + kNameRecordHead, szName, iLength);
    return record;
}

bool AppendNameRecords(std::uint8_t *pFile, const std::vector<std::vector<std::uint8_t>> &records)
{
    std::size_t iEnd = NameRecordsEnd(pFile);
    std::size_t iTotal = 0;
    for (const auto &record : records)
        iTotal += record.size();
    // The sizes are summed before the first copy, so a batch goes in whole or not at all: with 100
    // bytes used, records of 19 and 10 bytes would end at 129, and both are refused.
    if (iEnd + iTotal > std::size_t(kNameFileSize))
        return false;
    for (const auto &record : records) {
        std::memcpy(pFile + iEnd, record.data(), record.size());
        iEnd += record.size();
    }
    std::memset(pFile + iEnd, 0, kNameFileSize - iEnd);
    return true;
}

int RemoveNameRecords(std::uint8_t *pFile, std::uint8_t bDirId)
{
    // Kept records are packed into a separate zeroed buffer, since a record moved within pFile
    // could overlap its own source.
    std::uint8_t abKept[kNameFileSize] = {};
    std::size_t iKept = 0;
    int nRemoved = 0;
    for (const NAME_RECORD &record : ListNameRecords(pFile)) {
        if (record.head.bDirId == bDirId) {
            ++nRemoved;
            continue;
        }
        std::memcpy(abKept + iKept, pFile + record.iOffset, record.Size());
        iKept += record.Size();
    }
    if (nRemoved != 0)
        std::memcpy(pFile, abKept, sizeof abKept);
    return nRemoved;
}

bool NameMatches(const NAME_RECORD &record, const char *szName)
{
    const std::size_t iLength = std::strlen(szName);
    // The length test comes first to keep memcmp inside the record's data. "AB" finds a stored
    // "ABC".
    return record.IsName() && iLength <= record.iDataLen &&
           std::memcmp(record.pData, szName, iLength) == 0;
}

bool NameEquals(const NAME_RECORD &record, const char *szName)
{
    return record.IsName() && std::strlen(szName) == record.iDataLen &&
           std::memcmp(record.pData, szName, record.iDataLen) == 0;
}

bool NameDuplicates(const NAME_RECORD &record, const char *szNewName)
{
    // The prefix test runs the other way from NameMatches: a stored "AB" refuses a new "ABC", but
    // a stored "ABC" does not refuse "AB".
    return record.IsName() && record.iDataLen <= std::strlen(szNewName) &&
           std::memcmp(record.pData, szNewName, record.iDataLen) == 0;
}

bool GuidMatches(const NAME_RECORD &record, const std::uint8_t *pGuid)
{
    return record.IsGuid() && std::memcmp(record.pData, pGuid, kGuidSize) == 0;
}

} // namespace kovrand::fs
