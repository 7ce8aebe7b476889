// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/crc32.h"

#include <array>

namespace kovrand::emulator {

namespace {
constexpr std::array<std::uint32_t, 256> MakeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kTable = MakeTable();
} // namespace

std::uint32_t Crc32(const std::uint8_t *pData, std::size_t iLength)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < iLength; ++i)
        c = kTable[(c ^ pData[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace kovrand::emulator
