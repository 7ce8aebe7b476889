// SPDX-License-Identifier: BSD-2-Clause
// Little-endian values in a caller's property buffer, which need not be
// aligned.
#pragma once

#include <cstdint>

namespace kovrand::admin {

inline void PutLe32(std::uint8_t *pOut, std::uint32_t dwValue)
{
    for (int i = 0; i < 4; ++i)
        pOut[i] = std::uint8_t(dwValue >> (8 * i));
}

} // namespace kovrand::admin
