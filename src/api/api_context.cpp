// SPDX-License-Identifier: BSD-2-Clause
// Contexts and devices: creating and deleting contexts, opening a token into
// a context and closing it again.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "api/context_registry.h"
#include "api/export_guard.h"
#include "device/token_context.h"
#include "fs/fs_access.h"
#include "kovrandapi.h"

using kovrand::ContextOf;
using kovrand::CTokenContext;
using kovrand::g_iTokenCursor;
using kovrand::api::Guarded;
using kovrand::api::IsLiveContext;
using kovrand::api::WithContext;
using kovrand::device::CHidTokenDevice;

namespace {

// The version byte shown to users: the low byte of the USB release number
// written in hexadecimal and read back as decimal digits (0x10 -> 10).
std::uint8_t VersionMinor(std::uint8_t bLow)
{
    char szHex[4];
    std::snprintf(szHex, sizeof szHex, "%x", bLow);
    int iValue = 0;
    for (const char *p = szHex; *p >= '0' && *p <= '9'; ++p)
        iValue = iValue * 10 + (*p - '0');
    return std::uint8_t(iValue);
}

// The open modes: 0 the next token, 1 and 2 the first, 3 the token at the
// cursor.
bool IsOpenMode(std::int32_t iMode) { return iMode >= 0 && iMode <= 3; }

// Chooses the token by open mode and opens it; the device table is in place.
KOVR_STATUS OpenChosenToken(CTokenContext &context, std::int32_t iMode)
{
    CHidTokenDevice &device = *context.m_pDevice;
    std::uint32_t dwSelected = 0, dwScan = 0;
    switch (iMode) {
    case 1:
    case 2:
        g_iTokenCursor = 1;
        dwScan = device.Enumerate(&dwSelected, 1, 0);
        break;
    case 0:
        dwScan = device.Enumerate(&dwSelected, 2, g_iTokenCursor);
        if (dwScan != KOVR_E_IN_USE)
            ++g_iTokenCursor;
        break;
    case 3:
        dwScan = device.Enumerate(&dwSelected, 3, g_iTokenCursor);
        break;
    default:
        return KOVR_E_INVALID_ARG;
    }
    if (dwScan == KOVR_E_IN_USE)
        return KOVR_E_IN_USE;
    if (dwSelected == 0)
        return KOVR_E_NO_TOKEN;

    std::uint32_t dwTokenId = 0;
    std::uint16_t wVersion = 0;
    kovrand::platform::HidHandle hDevice = 0;
    const std::uint32_t dwOpen = device.OpenToken(1, dwSelected, &dwTokenId, &wVersion, &hDevice);
    if (dwOpen == KOVR_E_IN_USE)
        return KOVR_E_IN_USE;
    if (dwOpen != 0)
        return KOVR_E_NO_TOKEN;

    context.m_dwTokenId = dwTokenId;
    context.m_hDevice = hDevice;
    context.m_dwSerialLow = dwSelected;
    context.m_abVersion[0] = std::uint8_t(wVersion >> 8);
    context.m_abVersion[1] = VersionMinor(std::uint8_t(wVersion));
    return KOVR_OK;
}

// A new device table, the chosen token opened into it, and its file system
// loaded.
KOVR_STATUS OpenIntoContext(CTokenContext &context, std::int32_t iMode)
{
    auto *pDevice = new (std::nothrow) CHidTokenDevice;
    if (pDevice == nullptr)
        return KOVR_E_DEVICE_TABLE;
    context.m_dwSerialLow = 0;
    context.m_dwTokenId = 0;
    context.m_abVersion[0] = 0;
    context.m_abVersion[1] = 0;
    context.m_abVersion[2] = 16;
    context.m_pDevice = pDevice;
    kovrand::fs::ResetFileSystem(context);

    if (const KOVR_STATUS status = OpenChosenToken(context, iMode); status != KOVR_OK)
        return status;
    return kovrand::fs::LoadFileSystem(context);
}

} // namespace

extern "C" {

KOVR_STATUS KOVR_CALL kovr_CreateContext(KOVR_CONTEXT *ppContext, int32_t, int32_t)
{
    if (ppContext == nullptr)
        return KOVR_E_INVALID_ARG;
    auto *pContext = new (std::nothrow) CTokenContext;
    if (pContext == nullptr)
        return KOVR_E_CONTEXT;
    if (!kovrand::api::AdmitContext(pContext)) {
        delete pContext;
        return KOVR_E_CONTEXT;
    }
    *ppContext = pContext;
    return KOVR_OK;
}

KOVR_STATUS KOVR_CALL kovr_DeleteContext(KOVR_CONTEXT pContext)
{
    // A handle that is no live context (deleted already, or never made) is
    // refused untouched.
    if (!kovrand::api::RetireContext(pContext))
        return KOVR_E_DEVICE_TABLE;
    // The destructor closes an open device, without token traffic.
    delete &ContextOf(pContext);
    return KOVR_OK;
}

KOVR_STATUS KOVR_CALL kovr_OpenDevice(KOVR_CONTEXT pContext, int32_t iMode, int32_t)
{
    if (!IsLiveContext(pContext))
        return KOVR_E_BAD_CONTEXT;
    // A refused mode changes nothing: an open token stays open.
    if (!IsOpenMode(iMode))
        return KOVR_E_INVALID_ARG;
    CTokenContext &context = ContextOf(pContext);
    if (context.m_hDevice != 0)
        kovr_CloseDevice(pContext);
    context.ReleaseDevice(); // a table whose token stopped answering goes too

    const KOVR_STATUS status =
        Guarded(KOVR_E_DEVICE_TABLE, [&] { return OpenIntoContext(context, iMode); });
    // A token that did not open, or a table that broke on the way, leaves
    // nothing behind; a token without a usable file system stays open.
    if (context.m_hDevice == 0 || status == KOVR_E_DEVICE_TABLE)
        context.ReleaseDevice();
    return status;
}

KOVR_STATUS KOVR_CALL kovr_CloseDevice(KOVR_CONTEXT pContext)
{
    return WithContext(pContext, [](CTokenContext &context) {
        context.ReleaseDevice();
        return KOVR_OK;
    });
}

KOVR_STATUS KOVR_CALL kovr_Cleanup(KOVR_CONTEXT pContext, int32_t)
{
    return WithContext(pContext, [](CTokenContext &) { return KOVR_OK; });
}

uint32_t KOVR_CALL kovr_GetLibVersion(void) { return KOVR_LIB_VERSION; }

} // extern "C"
