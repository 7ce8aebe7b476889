// SPDX-License-Identifier: BSD-2-Clause
// Inputs of the benchmarks: the same bytes in every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovrand::bench {

// iLength bytes of a fixed pseudo-random pattern.
std::vector<std::uint8_t> PatternBytes(std::size_t iLength, std::uint32_t dwSeed = 1);

} // namespace kovrand::bench
