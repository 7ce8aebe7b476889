// SPDX-License-Identifier: BSD-2-Clause
#include "api/tool_access.h"

#include "api/export_guard.h"
#include "device/token_geometry.h"
#include "fs/fs_access.h"
#include "fs/name_records.h"
#include "fs/operations.h"
#include "fs/unit_geometry.h"

namespace kovrand::api {

namespace {

constexpr int kStoredSizeBytes = 2;
// Unit 0 of each data area is no pool's.
constexpr int kPoolUnitsPerArea = fs::kDataUnitsPerArea - 1;

// The name file is a system file of the root, which no export opens: it is
// selected as the property code selects it, and the current directory comes
// back afterwards.
KOVR_STATUS NameFileBytes(CTokenContext &context, int *piBytes)
{
    // The directory is noted before anything moves, so a failure here returns with nothing to put
    // back.
    std::uint8_t bCurrentDir = 0;
    if (const KOVR_STATUS status = kovr_GetCurrentDir(&context, 0, &bCurrentDir, 0, 0);
        status != KOVR_OK)
        return status;
    if (const KOVR_STATUS status = kovr_ChangeDir(&context, 0, 0, nullptr); status != KOVR_OK)
        return status;
    KOVR_STATUS status = KOVR_OK;
    // If the file cannot be selected the status stays KOVR_OK and *piBytes keeps the caller's
    // value, which is 0 from a fresh SPACE_USE.
    if (fs::SelectFileById(context, NAME_FILE_ID, nullptr)) {
        std::uint8_t abFile[fs::kNameFileSize] = {};
        std::uint16_t wRead = 0;
        status = fs::ReadTokenFile(context, 0, 0, abFile, sizeof abFile, &wRead);
        // Closed before the status is looked at, so a failed read does not leave the file open.
        fs::CloseTokenFile(context);
        if (status == KOVR_OK)
            *piBytes = int(fs::NameRecordsEnd(abFile));
    }
    // The root is already current when bCurrentDir is 0. The status returned below is that of the
    // read, not of this step.
    if (bCurrentDir != 0)
        kovr_ChangeDir(&context, 0, bCurrentDir, nullptr);
    return status;
}

} // namespace

TOKEN_LIMITS TokenLimits()
{
    // The values are matched by position to three int members, so a change of order there would
    // compile unnoticed.
    return TOKEN_LIMITS{fs::kDirEntries, fs::kNameFileSize, device::kKeySlotCount};
}

int UnitBytesOf(int iDataSize)
{
    return fs::UnitsFor(iDataSize + kStoredSizeBytes, fs::kDefaultUnitSize) * fs::kDefaultUnitSize;
}

int DataAreasOf(int iDataSize)
{
    // A file whose stored size fills all the pool's units of one area exactly still counts as 1;
    // one byte more makes it 2.
    return iDataSize + kStoredSizeBytes > kPoolUnitsPerArea * fs::kDefaultUnitSize ? 2 : 1;
}

KOVR_STATUS ReadKeySlots(KOVR_CONTEXT pContext, KEY_SLOTS *pSlots)
{
    // Checked ahead of the handle, so a null pSlots is an invalid argument even with a bad
    // context.
    if (pSlots == nullptr)
        return KOVR_E_INVALID_ARG;
    return WithContext(pContext, [&](CTokenContext &context) -> KOVR_STATUS {
        std::uint8_t abTable[device::kKeySlotCount] = {};
        // The table goes to a local array first; when the read is refused, *pSlots is still
        // untouched.
        if (!context.m_pDevice->GetKeyTable(abTable).Ok())
            return KOVR_E_REFUSED;
        pSlots->vecTable.assign(abTable, abTable + device::kKeySlotCount);
        pSlots->vecKeyFiles.clear();
        // For a key file, the unit field of the directory entry holds the key slot.
        for (const fs::DIR_ENTRY &entry : fs::KeyFileEntries(context))
            pSlots->vecKeyFiles.push_back({entry.bDirId, entry.bFileId, entry.bUnit});
        return KOVR_OK;
    });
}

KOVR_STATUS ReadSpaceUse(KOVR_CONTEXT pContext, SPACE_USE *pUse)
{
    if (pUse == nullptr)
        return KOVR_E_INVALID_ARG;
    return WithContext(pContext, [&](CTokenContext &context) -> KOVR_STATUS {
        // Collected in a local and copied out at the end, so that a failure leaves *pUse as it
        // was.
        SPACE_USE use;
        use.iTableEntries = fs::TableEntriesUsed(context);
        use.iLargestOpen = fs::LargestDataFileOf(context, false);
        use.iLargestProtected = fs::LargestDataFileOf(context, true);
        if (const KOVR_STATUS status = NameFileBytes(context, &use.iNameFileBytes);
            status != KOVR_OK)
            return status;
        *pUse = use;
        return KOVR_OK;
    });
}

} // namespace kovrand::api
