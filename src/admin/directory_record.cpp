// SPDX-License-Identifier: BSD-2-Clause
#include "admin/directory_record.h"

#include <cstring>
#include <vector>

#include "fs/fs_access.h"
#include "fs/name_records.h"
#include "fs/operations.h"
#include "kovrandapi.h"

namespace kovrand::admin {

namespace {

// A directory may hold a GUID record and a name record; each property takes
// the record of its own kind and falls back to the directory's first record
// (a GUID record then gives an empty name).
const fs::NAME_RECORD *RecordFor(const std::vector<fs::NAME_RECORD> &records, std::uint8_t bDirId,
                                 RecordPart ePart)
{
    const fs::NAME_RECORD *pFirst = nullptr;
    for (const fs::NAME_RECORD &record : records) {
        if (record.head.bDirId != bDirId)
            continue;
        if (ePart == RecordPart::Name ? record.IsName() : record.IsGuid())
            return &record;
        if (pFirst == nullptr)
            pFirst = &record;
    }
    return pFirst;
}

} // namespace

std::uint32_t GetDirectoryRecord(CTokenContext &context, std::uint8_t bDirId, RecordPart ePart,
                                 std::uint8_t *pOut, std::uint32_t uSize)
{
    if (const KOVR_STATUS status = fs::ChangeTokenDir(context, 0, 0, nullptr); status != KOVR_OK)
        return status;
    if (!fs::SelectFileById(context, NAME_FILE_ID, nullptr))
        return KOVR_E_NO_FILE;
    // The GUID of a name record near the end of the file would reach past
    // it: the bytes there read as zeros, never as anything beyond the file.
    std::uint8_t abFile[fs::kNameFileSize + fs::kGuidSize] = {};
    std::uint16_t wRead = 0;
    if (const KOVR_STATUS status =
            fs::ReadTokenFile(context, 0, 0, abFile, fs::kNameFileSize, &wRead);
        status != KOVR_OK)
        return status;

    const std::vector<fs::NAME_RECORD> records = fs::ListNameRecords(abFile);
    const fs::NAME_RECORD *pRecord = RecordFor(records, bDirId, ePart);
    if (pRecord == nullptr) {
        fs::CloseTokenFile(context);
        return KOVR_E_NO_NAME_RECORD;
    }
    if (ePart == RecordPart::Name) {
        // A GUID record holds no name.
        const std::size_t iLength = pRecord->IsName() ? pRecord->iDataLen : 0;
        if (uSize < iLength)
            return KOVR_E_INVALID_ARG;
        if (iLength != 0)
            std::memcpy(pOut, pRecord->pData, iLength);
        return KOVR_OK;
    }
    if (uSize < fs::kGuidSize)
        return KOVR_E_INVALID_ARG;
    std::memcpy(pOut, abFile + pRecord->iOffset + fs::kNameRecordHead, fs::kGuidSize);
    return KOVR_OK;
}

} // namespace kovrand::admin
