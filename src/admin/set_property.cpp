// SPDX-License-Identifier: BSD-2-Clause
// Setting properties: the token's flag and value, the label, and the
// initialisation of the whole token.
#include <cstring>

#include "admin/properties.h"
#include "admin/token_label.h"
#include "fs/fs_access.h"
#include "fs/operations.h"
#include "kovrandapi.h"

namespace kovrand::admin {

namespace {

constexpr std::uint32_t kTokenValueSize = 8;

std::uint32_t SetTokenFlag(CTokenContext &context, const void *pPropBuf, std::uint8_t bValue)
{
    if (pPropBuf != nullptr)
        return KOVR_E_INVALID_ARG;
    return context.m_pDevice->SetTokenFlag(bValue).Ok() ? KOVR_OK : KOVR_E_DEVICE_TABLE;
}

std::uint32_t SetTokenValue(CTokenContext &context, const void *pPropBuf,
                            std::uint32_t uPropBufSize)
{
    if (pPropBuf == nullptr || uPropBufSize != kTokenValueSize)
        return KOVR_E_INVALID_ARG;
    return context.m_pDevice->SetTokenValue(static_cast<const std::uint8_t *>(pPropBuf)).Ok()
               ? KOVR_OK
               : KOVR_E_REFUSED;
}

// The label file is always written whole: a shorter label is padded with
// zero bytes, and the caller's buffer is read no further than its size.
std::uint32_t SetLabel(CTokenContext &context, const void *pPropBuf, std::uint32_t uPropBufSize)
{
    if (pPropBuf == nullptr || uPropBufSize > LABEL_SIZE)
        return KOVR_E_INVALID_ARG;
    std::uint8_t abLabel[LABEL_SIZE] = {};
    std::memcpy(abLabel, pPropBuf, uPropBufSize);
    fs::DIR_ENTRY entry;
    if (!fs::SelectFileById(context, LABEL_FILE_ID, &entry))
        return KOVR_E_NO_FILE;
    std::uint16_t wWritten = 0;
    if (const KOVR_STATUS status =
            fs::WriteTokenFile(context, 0, 0, abLabel, LABEL_SIZE, &wWritten);
        status != KOVR_OK)
        return status;
    fs::CloseTokenFile(context);
    return KOVR_OK;
}

std::uint32_t SetPropertySteps(CTokenContext &context, std::int32_t iProperty, const void *pPropBuf,
                               std::uint32_t uPropBufSize)
{
    if (const KOVR_STATUS status = fs::ChangeTokenDir(context, 0, 0, nullptr); status != KOVR_OK)
        return status;
    switch (iProperty) {
    case PROP_FLAG_OFF:
        return SetTokenFlag(context, pPropBuf, 0);
    case PROP_FLAG_ON:
        return SetTokenFlag(context, pPropBuf, 1);
    case PROP_TOKEN_VALUE:
        return SetTokenValue(context, pPropBuf, uPropBufSize);
    case PROP_LABEL:
        return SetLabel(context, pPropBuf, uPropBufSize);
    case PROP_INITIALIZE:
        return InitialiseToken(context, pPropBuf, uPropBufSize);
    default:
        return KOVR_OK; // read-only and unknown numbers change nothing
    }
}

} // namespace

// One file-system operation: the label and an initialisation go to the token
// in one rewrite of each area they change, and neither system file stays
// selected.
std::uint32_t SetProperty(CTokenContext &context, std::int32_t iProperty, const void *pPropBuf,
                          std::uint32_t uPropBufSize)
{
    return fs::InTransaction(context, true, [&] {
        return SetPropertySteps(context, iProperty, pPropBuf, uPropBufSize);
    });
}

} // namespace kovrand::admin
