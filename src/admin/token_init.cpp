// SPDX-License-Identifier: BSD-2-Clause
// Initialising a token: new codes and retry counts for both levels, the
// previous holder's secrets erased (the key slots that key files used, and
// every data byte), an empty file system, and the two system files of the
// root (the name file, read as an empty list while it holds 0xFF, and the
// label file with the default label). A failing step stops at once; the
// steps before it stay done, so a failure after the codes leaves them in
// force. Key slots that no key file used are kept: a caller may manage them
// directly.
#include <algorithm>
#include <cstring>
#include <vector>

#include "admin/properties.h"
#include "admin/token_label.h"
#include "fs/fs_access.h"
#include "fs/operations.h"
#include "kovrandapi.h"

namespace kovrand::admin {

namespace {

// An open data file of the root, levels 0 and 0.
FILE_INFO SystemFileInfo(std::uint8_t bFileId, std::uint16_t wSize)
{
    FILE_INFO info = {};
    info.bId = bFileId;
    info.wSize = wSize;
    info.bType = FILE_TYPE_DATA;
    info.bReadLevel = 0;
    info.bWriteLevel = 0;
    return info;
}

// Deletes the key slots in use that key files of the old file system name.
std::uint32_t EraseKeyFileSlots(CTokenContext &context)
{
    const std::vector<fs::DIR_ENTRY> keyFiles = fs::KeyFileEntries(context);
    if (keyFiles.empty())
        return KOVR_OK;
    std::uint8_t abTable[device::kKeySlotCount] = {};
    if (!context.m_pDevice->GetKeyTable(abTable).Ok())
        return KOVR_E_REFUSED;
    for (int iSlot = 0; iSlot < device::kKeySlotCount; ++iSlot) {
        const bool bNamed =
            std::any_of(keyFiles.begin(), keyFiles.end(),
                        [&](const fs::DIR_ENTRY &entry) { return entry.bUnit == iSlot; });
        if (bNamed && abTable[iSlot] != 0 &&
            !context.m_pDevice->EraseKeySlot(std::uint8_t(iSlot)).Ok())
            return KOVR_E_REFUSED;
    }
    return KOVR_OK;
}

} // namespace

std::uint32_t InitialiseToken(CTokenContext &context, const void *pPropBuf,
                              std::uint32_t uPropBufSize)
{
    // The whole record or nothing: its fields are never read past the
    // caller's size.
    if (pPropBuf == nullptr || uPropBufSize < sizeof(TOKEN_INIT_PARAMS))
        return KOVR_E_INVALID_ARG;
    TOKEN_INIT_PARAMS params;
    std::memcpy(&params, pPropBuf, sizeof params);

    device::TOKEN_STATUS status;
    if (!context.m_pDevice->GetStatus(&status).Ok())
        return KOVR_E_REFUSED;
    // Counts or a configuration out of range send nothing and fail here too.
    if (!context.m_pDevice
             ->InitToken(params.szCode1, params.szCode2, int(status.dwConfig), params.iCount1,
                         params.iCount2)
             .Ok())
        return KOVR_E_REFUSED;
    // What the previous holder kept goes before the new file system is
    // written: the file system's areas are committed last.
    if (const std::uint32_t result = EraseKeyFileSlots(context); result != KOVR_OK)
        return result;
    if (fs::EraseDataAreas(context) != KOVR_OK)
        return KOVR_E_REFUSED;
    if (!fs::FormatTokenFileSystem(context))
        return KOVR_E_REFUSED;

    const FILE_INFO nameFile = SystemFileInfo(NAME_FILE_ID, fs::kNameFileSize);
    if (const KOVR_STATUS result = fs::CreateTokenFile(context, 0, &nameFile); result != KOVR_OK)
        return result;
    fs::CloseTokenFile(context);

    const FILE_INFO labelFile = SystemFileInfo(LABEL_FILE_ID, fs::kLabelFileSize);
    if (fs::CreateTokenFile(context, 0, &labelFile) != KOVR_OK)
        return KOVR_E_NO_ROOM;
    // The creation left the label file selected.
    std::uint16_t wWritten = 0;
    if (const KOVR_STATUS result =
            fs::WriteTokenFile(context, 0, 0, kDefaultLabel, LABEL_SIZE, &wWritten);
        result != KOVR_OK)
        return result;
    fs::CloseTokenFile(context);
    return KOVR_OK;
}

} // namespace kovrand::admin
