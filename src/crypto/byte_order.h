// SPDX-License-Identifier: BSD-2-Clause
// Little-endian 32-bit words, the byte order of MD5 blocks and of the
// cipher's blocks and key words.
#pragma once

#include <cstdint>

namespace kovrand::crypto {

inline std::uint32_t LoadLittle32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void StoreLittle32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

} // namespace kovrand::crypto
