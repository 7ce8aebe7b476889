// SPDX-License-Identifier: BSD-2-Clause
// Directories: creating, entering, listing and deleting them. Each export
// checks the context, then hands over to the file system's room; no
// exception leaves an export.
#include "api/export_guard.h"
#include "fs/operations.h"
#include "kovrandapi.h"

using kovrand::CTokenContext;
using kovrand::api::WithContext;

extern "C" {

// The two unnamed parameters at the end take any value, because nothing passes them on. pbDirId
// goes on unchecked, so GetTokenDir decides what null means.
KOVR_STATUS KOVR_CALL kovr_GetCurrentDir(KOVR_CONTEXT pContext, int32_t iReserved, uint8_t *pbDirId,
                                         uint32_t, uint32_t)
{
    // Capturing by reference works because the lambda's status is returned by this same call, so
    // it is done before the arguments go out of scope.
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::fs::GetTokenDir(context, iReserved, pbDirId);
    });
}

// pKey comes without a length, so its extent cannot be checked at this level.
KOVR_STATUS KOVR_CALL kovr_ChangeDir(KOVR_CONTEXT pContext, uint32_t dwFlags, uint32_t dwDirId,
                                     const void *pKey)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::fs::ChangeTokenDir(context, dwFlags, dwDirId, pKey);
    });
}

// pInfo is writable and travels with its size, whereas kovr_CreateFile takes a const record and
// drops the size.
KOVR_STATUS KOVR_CALL kovr_CreateDir(KOVR_CONTEXT pContext, uint32_t dwFlags, const char *szName,
                                     const void *pGuid, FILE_INFO *pInfo, uint32_t dwInfoSize)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::fs::CreateTokenDir(context, dwFlags, szName, pGuid, pInfo, dwInfoSize);
    });
}

KOVR_STATUS KOVR_CALL kovr_DeleteDir(KOVR_CONTEXT pContext, uint32_t dwFlags, uint32_t dwDirId,
                                     const void *pKey)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::fs::DeleteTokenDir(context, dwFlags, dwDirId, pKey);
    });
}

// The last argument is not forwarded, so ListTokenDir gets pInfo without any size.
KOVR_STATUS KOVR_CALL kovr_Directory(KOVR_CONTEXT pContext, int32_t iReserved, uint32_t dwIndex,
                                     FILE_INFO *pInfo, uint32_t)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::fs::ListTokenDir(context, iReserved, dwIndex, pInfo);
    });
}

} // extern "C"
