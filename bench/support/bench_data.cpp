// SPDX-License-Identifier: BSD-2-Clause
#include "support/bench_data.h"

namespace kovrand::bench {

// Takes the top byte of each step of a seeded 32-bit xorshift.
std::vector<std::uint8_t> PatternBytes(std::size_t iLength, std::uint32_t dwSeed)
{
    std::vector<std::uint8_t> bytes(iLength);
    // The + 1 gives seed 0 a nonzero state; xorshift never leaves 0.
    std::uint32_t x = dwSeed * 2654435761u + 1;
    for (std::uint8_t &b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = std::uint8_t(x >> 24);
    }
    return bytes;
}

} // namespace kovrand::bench
