// SPDX-License-Identifier: BSD-2-Clause
// The file system's operations behind the file and directory exports:
// each takes a context that passed ProbeContext and returns the export's
// KOVR_STATUS. Where an export of the family is called inside another
// (entering the root, reading the name file), the export itself is called,
// with its own context check.
#pragma once

#include <cstdint>

#include "device/token_context.h"
#include "kovrandapi.h"

namespace kovrand::fs {

// Files (file_operations.cpp).
KOVR_STATUS CreateTokenFile(CTokenContext &context, std::int32_t iReserved, const FILE_INFO *pInfo);
KOVR_STATUS DeleteTokenFile(CTokenContext &context, std::int32_t iReserved, std::uint32_t dwFileId);
KOVR_STATUS GetTokenFileInfo(CTokenContext &context, std::int32_t iReserved, std::uint32_t dwFileId,
                             FILE_INFO *pInfo);
KOVR_STATUS OpenTokenFile(CTokenContext &context, std::uint32_t dwFlags, std::uint32_t dwFileId,
                          FILE_INFO *pInfo, std::uint32_t dwInfoSize);
KOVR_STATUS ReadTokenFile(CTokenContext &context, std::int32_t iReserved, std::uint32_t dwOffset,
                          void *pBuffer, std::uint32_t dwLength, std::uint16_t *pwRead);
KOVR_STATUS WriteTokenFile(CTokenContext &context, std::int32_t iReserved, std::uint32_t dwOffset,
                           const void *pData, std::uint32_t dwLength, std::uint16_t *pwWritten);
KOVR_STATUS CloseTokenFile(CTokenContext &context);

// Directories (directory_operations.cpp).
KOVR_STATUS GetTokenDir(CTokenContext &context, std::int32_t iReserved, std::uint8_t *pbDirId);
KOVR_STATUS ChangeTokenDir(CTokenContext &context, std::uint32_t dwFlags, std::uint32_t dwDirId,
                           const void *pKey);
KOVR_STATUS CreateTokenDir(CTokenContext &context, std::uint32_t dwFlags, const char *szName,
                           const void *pGuid, FILE_INFO *pInfo, std::uint32_t dwInfoSize);
KOVR_STATUS DeleteTokenDir(CTokenContext &context, std::uint32_t dwFlags, std::uint32_t dwDirId,
                           const void *pKey);
KOVR_STATUS ListTokenDir(CTokenContext &context, std::int32_t iReserved, std::uint32_t dwIndex,
                         FILE_INFO *pInfo);

} // namespace kovrand::fs
