// Initialising a token: new codes and retry counts for both levels, an
// empty file system, and the two system files of the root (the name file,
// read as an empty list while it holds 0xFF, and the label file with the
// default label). A failing step stops at once; the steps before it stay
// done, so a failure after the codes leaves them in force.
#include <cstring>

#include "admin/properties.h"
#include "admin/token_label.h"
#include "fs/fs_access.h"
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
    if (!context.m_pDevice->GetStatus(&status))
        return KOVR_E_REFUSED;
    // Counts or a configuration out of range send nothing and fail here too.
    if (!context.m_pDevice->InitToken(params.szCode1, params.szCode2, int(status.dwConfig),
                                      params.iCount1, params.iCount2))
        return KOVR_E_REFUSED;
    if (!fs::FormatTokenFileSystem(context))
        return KOVR_E_REFUSED;

    const FILE_INFO nameFile = SystemFileInfo(NAME_FILE_ID, fs::kNameFileSize);
    if (const KOVR_STATUS result = kovr_CreateFile(&context, 0, &nameFile, sizeof nameFile);
        result != KOVR_OK)
        return result;
    kovr_CloseFile(&context);

    const FILE_INFO labelFile = SystemFileInfo(LABEL_FILE_ID, fs::kLabelFileSize);
    if (kovr_CreateFile(&context, 0, &labelFile, sizeof labelFile) != KOVR_OK)
        return KOVR_E_NO_ROOM;
    // The creation left the label file selected.
    std::uint16_t wWritten = 0;
    if (const KOVR_STATUS result = kovr_Write(&context, 0, 0, kDefaultLabel, LABEL_SIZE, &wWritten);
        result != KOVR_OK)
        return result;
    kovr_CloseFile(&context);
    return KOVR_OK;
}

} // namespace kovrand::admin
