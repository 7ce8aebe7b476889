// SPDX-License-Identifier: BSD-2-Clause
// The token's storage: five memory areas of eight 64-byte blocks, 24 key
// slots of 16 bytes, and 8-byte codes. The library, the virtual token and
// the tests all take these sizes from here.
#pragma once

namespace kovrand::device {

constexpr int kAreaCount = 5;
constexpr int kBlocksPerArea = 8;
constexpr int kBlockSize = 64;
constexpr int kAreaSize = kBlocksPerArea * kBlockSize;
constexpr int kMemorySize = kAreaCount * kAreaSize;

constexpr int kKeySlotCount = 24;
constexpr int kKeySize = 16;
constexpr int kCodeSize = 8;

} // namespace kovrand::device
