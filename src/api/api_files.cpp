// SPDX-License-Identifier: BSD-2-Clause
// Files: creation, deletion and information, and the selected file's
// transfers. Each export checks the context, then hands over to the file
// system's room; no exception leaves an export.
#include "api/export_guard.h"
#include "fs/operations.h"
#include "kovrandapi.h"

using kovrand::CTokenContext;
using kovrand::api::WithContext;

extern "C" {

// A created file stays selected in the context: InitialiseToken creates the label file, writes to
// it without an open call, then closes it. A kovr_Write can follow this call in the same way. The
// trailing size is ignored.
KOVR_STATUS KOVR_CALL kovr_CreateFile(KOVR_CONTEXT pContext, int32_t iReserved,
                                      const FILE_INFO *pInfo, uint32_t)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::fs::CreateTokenFile(context, iReserved, pInfo);
    });
}

KOVR_STATUS KOVR_CALL kovr_DeleteFile(KOVR_CONTEXT pContext, int32_t iReserved, uint32_t dwFileId)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::fs::DeleteTokenFile(context, iReserved, dwFileId);
    });
}

// Both unnamed numbers, one before pInfo and one after it, are dropped, so GetTokenFileInfo learns
// no buffer size. kovr_OpenFile does pass its dwInfoSize on.
KOVR_STATUS KOVR_CALL kovr_GetFileInfo(KOVR_CONTEXT pContext, int32_t iReserved, uint32_t dwFileId,
                                       uint32_t, FILE_INFO *pInfo, uint32_t)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::fs::GetTokenFileInfo(context, iReserved, dwFileId, pInfo);
    });
}

KOVR_STATUS KOVR_CALL kovr_OpenFile(KOVR_CONTEXT pContext, uint32_t dwFlags, uint32_t dwFileId,
                                    FILE_INFO *pInfo, uint32_t dwInfoSize)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::fs::OpenTokenFile(context, dwFlags, dwFileId, pInfo, dwInfoSize);
    });
}

// No file id is taken: the file is the one selected in the context. The length is 32 bits wide but
// the count comes back in 16, so one call can report at most 65535 bytes.
KOVR_STATUS KOVR_CALL kovr_Read(KOVR_CONTEXT pContext, int32_t iReserved, uint32_t dwOffset,
                                void *pBuffer, uint32_t dwLength, uint16_t *pwRead)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::fs::ReadTokenFile(context, iReserved, dwOffset, pBuffer, dwLength, pwRead);
    });
}

// The count is 16 bits wide here too. InitialiseToken uses the same function with offset 0 and
// LABEL_SIZE, 32 bytes, to fill the label file.
KOVR_STATUS KOVR_CALL kovr_Write(KOVR_CONTEXT pContext, int32_t iReserved, uint32_t dwOffset,
                                 const void *pData, uint32_t dwLength, uint16_t *pwWritten)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::fs::WriteTokenFile(context, iReserved, dwOffset, pData, dwLength,
                                           pwWritten);
    });
}

// The context alone tells CloseTokenFile what to close, so no id is needed.
KOVR_STATUS KOVR_CALL kovr_CloseFile(KOVR_CONTEXT pContext)
{
    return WithContext(
        pContext, [&](CTokenContext &context) { return kovrand::fs::CloseTokenFile(context); });
}

} // extern "C"
