// SPDX-License-Identifier: BSD-2-Clause
// The label file's contents: 32 bytes, text padded with zero bytes.
#pragma once

#include <cstdint>

#include "fs/fs_layout.h"
#include "kovrandapi.h"

namespace kovrand::admin {

static_assert(LABEL_SIZE == fs::kLabelFileSize);

// What initialisation writes into a new token's label file.
constexpr std::uint8_t kDefaultLabel[LABEL_SIZE] = {'K', 'o', 'v', 'r', 'a', ' ', 'N', 'D'};

} // namespace kovrand::admin
