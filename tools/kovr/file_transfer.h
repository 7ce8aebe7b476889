// SPDX-License-Identifier: BSD-2-Clause
// Whole-file and ranged transfers of the current directory's files,
// with progress, through the C API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kovrandapi.h"

namespace kovrand::tool {

// Opens a file of the current directory and reports it.
FILE_INFO OpenFileInfo(KOVR_CONTEXT pContext, std::uint8_t bFileId, std::uint32_t dwFlags);
// Reads a data file: iLength bytes at iOffset, or to the end for -1.
std::vector<std::uint8_t> ReadFileData(KOVR_CONTEXT pContext, std::uint8_t bFileId,
                                       std::size_t iOffset, long iLength);
// Writes data at iOffset of a data file, or the 16 bytes of a key file.
void WriteFileData(KOVR_CONTEXT pContext, std::uint8_t bFileId, std::size_t iOffset,
                   const std::uint8_t *pData, std::size_t iLength);

// A transfer of iLength bytes at iOffset that does not fit in a file of
// wSize bytes: a refusal (exit 1), alike for reads and writes.
void CheckWithinFile(const char *szVerb, std::uint8_t bFileId, std::size_t iOffset,
                     std::size_t iLength, std::uint16_t wSize);

} // namespace kovrand::tool
