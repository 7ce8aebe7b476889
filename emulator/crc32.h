// SPDX-License-Identifier: BSD-2-Clause
// CRC-32 (IEEE 802.3, the zlib polynomial), the image file's integrity check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovrand::emulator {

std::uint32_t Crc32(const std::uint8_t *pData, std::size_t iLength);

} // namespace kovrand::emulator
