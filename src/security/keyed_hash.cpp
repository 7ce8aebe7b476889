// SPDX-License-Identifier: BSD-2-Clause
#include "security/keyed_hash.h"

#include "fs/access_levels.h"
#include "fs/fs_access.h"
#include "kovrandapi.h"

namespace kovrand::security {

namespace {

// Only the low 16 bits of the length count.
std::uint16_t MessageLength(std::uint32_t iMessageLen) { return std::uint16_t(iMessageLen); }

// Both lookups first, in order, so that the selection ends on the second
// file; then the command. A file that is not a key file has no key slot: its
// entry's unit byte must not reach the token as one.
std::uint32_t HashKeyFiles(CTokenContext &context, std::uint8_t bFirstFileId,
                           std::uint8_t bSecondFileId, const void *pMessage, std::uint16_t wLength,
                           void *pDigest)
{
    fs::DIR_ENTRY first{}, second{};
    if (!fs::SelectFileById(context, bFirstFileId, &first))
        return KOVR_E_NO_FILE;
    if (!fs::SelectFileById(context, bSecondFileId, &second))
        return KOVR_E_NO_FILE;
    if (!fs::IsKeyFile(first) || !fs::IsKeyFile(second))
        return KOVR_E_REFUSED;
    // The digest receives the reply's bytes even when the token refuses.
    const bool bOk =
        context.m_pDevice
            ->HmacMd5(first.bUnit, second.bUnit, static_cast<const std::uint8_t *>(pMessage),
                      wLength, static_cast<std::uint8_t *>(pDigest))
            .Ok();
    return bOk ? KOVR_OK : KOVR_E_REFUSED;
}

} // namespace

std::uint32_t HashWithKeyFiles(CTokenContext &context, std::uint32_t bFirstKeyFileId,
                               std::uint32_t bSecondKeyFileId, const void *pMessage,
                               std::uint32_t iMessageLen, void *pDigest)
{
    const std::uint16_t wLength = MessageLength(iMessageLen);
    if (pMessage == nullptr || pDigest == nullptr || wLength > device::kMaxHmacMessage)
        return KOVR_E_INVALID_ARG;
    return HashKeyFiles(context, std::uint8_t(bFirstKeyFileId), std::uint8_t(bSecondKeyFileId),
                        pMessage, wLength, pDigest);
}

std::uint32_t HashWithSelectedKeyFile(CTokenContext &context, std::int32_t iAlgorithm,
                                      std::uint32_t bKeyFileId, const void *pMessage,
                                      std::uint32_t iMessageLen, void *pDigest,
                                      std::uint32_t *pDigestLen)
{
    if (pMessage == nullptr || pDigest == nullptr || pDigestLen == nullptr)
        return KOVR_E_INVALID_ARG;
    if (iAlgorithm != HASH_HMAC_MD5)
        return KOVR_E_NOT_SUPPORTED;
    const std::uint16_t wLength = MessageLength(iMessageLen);
    if (wLength > device::kMaxHmacMessage)
        return KOVR_E_INVALID_ARG;
    // No selection (file id 0) finds no first file.
    const std::uint32_t status = HashKeyFiles(context, fs::SelectedFileId(context),
                                              std::uint8_t(bKeyFileId), pMessage, wLength, pDigest);
    if (status == KOVR_OK)
        *pDigestLen = kHmacDigestSize;
    return status;
}

} // namespace kovrand::security
