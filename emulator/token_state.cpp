// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/token_state.h"

#include <algorithm>

namespace kovrand::emulator {

namespace {
constexpr int kFsArea = 1;
constexpr std::uint8_t kFsHeader[12] = {1, 1, 0, 96, 16, 0, 0, 0, 0, 0, 0, 0};
constexpr int kAllocOffset = 12;
constexpr int kAllocEntries = 100;
constexpr std::uint8_t kUnitFree = 0xFE;
constexpr int kRootOffset = 112;
constexpr std::uint8_t kRootEntry[4] = {0, 0, 0x40, 0};
} // namespace

TOKEN_STATE BlankTokenState(const TOKEN_IDENTITY &identity)
{
    TOKEN_STATE state;
    state.identity = identity;
    state.abMemory.fill(0xFF);
    return state;
}

TOKEN_STATE FactoryTokenState(const TOKEN_IDENTITY &identity)
{
    TOKEN_STATE state = BlankTokenState(identity);
    std::uint8_t *pArea = state.abMemory.data() + MemoryOffset(kFsArea, 0);
    std::fill(pArea, pArea + kAreaSize, 0);
    std::copy(std::begin(kFsHeader), std::end(kFsHeader), pArea);
    std::fill(pArea + kAllocOffset, pArea + kAllocOffset + kAllocEntries, kUnitFree);
    std::copy(std::begin(kRootEntry), std::end(kRootEntry), pArea + kRootOffset);
    return state;
}

} // namespace kovrand::emulator
