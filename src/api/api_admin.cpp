// SPDX-License-Identifier: BSD-2-Clause
// Administration: the numbered token properties and the initialisation of
// a token. Each export checks the context, then hands over to the admin
// room; no exception leaves an export.
#include "admin/properties.h"
#include "api/export_guard.h"
#include "device/token_context.h"
#include "kovrandapi.h"

using kovrand::CTokenContext;

using kovrand::api::WithContext;

extern "C" {

KOVR_STATUS KOVR_CALL kovr_GetProperty(KOVR_CONTEXT pContext, int32_t iProperty, int32_t iReserved,
                                       void *pPropBuf, uint32_t uPropBufSize)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::admin::GetProperty(context, iProperty, iReserved, pPropBuf, uPropBufSize);
    });
}

KOVR_STATUS KOVR_CALL kovr_SetProperty(KOVR_CONTEXT pContext, int32_t iProperty, int32_t,
                                       void *pPropBuf, uint32_t uPropBufSize)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::admin::SetProperty(context, iProperty, pPropBuf, uPropBufSize);
    });
}

} // extern "C"
