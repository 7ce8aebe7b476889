// SPDX-License-Identifier: BSD-2-Clause
// The unit geometry that formatting derives from the token's memory: the
// data areas split into about 100 units of a multiple of 16 bytes.
#pragma once

#include <cstdint>

namespace kovrand::fs {

struct FORMAT_GEOMETRY {
    std::uint16_t wCapacity = 0; // bytes of the data areas; 0: nothing to format
    std::uint8_t bUnitSize = 0;
    std::uint8_t bUnitCount = 0;
};

FORMAT_GEOMETRY FormatGeometry(int iAreaCount);

} // namespace kovrand::fs
