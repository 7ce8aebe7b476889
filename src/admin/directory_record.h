// SPDX-License-Identifier: BSD-2-Clause
// Properties 4 and 5: the current directory's name or GUID as the root's
// name file records them.
#pragma once

#include <cstdint>

#include "device/token_context.h"

namespace kovrand::admin {

enum class RecordPart { Name, Guid };

// Makes the root current and reads the name file; run inside an operation
// that ends the name file's selection. 10 without a name file, 24 without a
// record for bDirId, 17 for a buffer too small for the name.
std::uint32_t GetDirectoryRecord(CTokenContext &context, std::uint8_t bDirId, RecordPart ePart,
                                 std::uint8_t *pOut, std::uint32_t uSize);

} // namespace kovrand::admin
