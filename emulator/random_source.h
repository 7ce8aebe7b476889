// SPDX-License-Identifier: BSD-2-Clause
// Where the virtual token's random bytes come from: the operating system's
// randomness by default, or a seeded deterministic generator so that tests
// can predict every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>

namespace kovrand::emulator {

class CRandomSource {
public:
    CRandomSource() = default;
    explicit CRandomSource(std::uint64_t qwSeed) { Seed(qwSeed); }

    // From now on the same seed gives the same bytes.
    void Seed(std::uint64_t qwSeed);
    // Back to the operating system's randomness.
    void UseOsRandomness();
    bool IsSeeded() const { return m_Generator.has_value(); }

    void Fill(std::uint8_t *pBuffer, std::size_t iLength);

private:
    std::optional<std::mt19937_64> m_Generator;
};

} // namespace kovrand::emulator
