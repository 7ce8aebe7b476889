// SPDX-License-Identifier: BSD-2-Clause
// Everything a virtual token keeps across power cycles: its identity, its
// memory, its key slots, its codes with their retry counters, and its small
// settings. The image file stores exactly this record; the firmware model
// works on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/build_constants.h"
#include "device/token_geometry.h"
#include "platform/hid_services.h"

namespace kovrand::emulator {

using device::kAreaCount;
using device::kAreaSize;
using device::kBlockSize;
using device::kBlocksPerArea;
using device::kCodeSize;
using device::kKeySize;
using device::kKeySlotCount;
using device::kMemorySize;
constexpr int kLevelCount = 2; // code levels 1 and 2
using device::kMaxConfig;
using device::kMaxRetryCount;
using device::kMinConfig;
using device::kMinRetryCount;
constexpr std::uint8_t kFactoryConfig = 2;
// Identity strings are bounded so that an image stays small and a loader
// never has to trust a length it reads.
constexpr std::size_t kMaxIdentityString = 126;

constexpr const char *kDefaultSerial = "0123456789ABCDEF";
constexpr std::uint16_t kDefaultVersion = 0x0100;

// What the USB side of a token reports, fixed per token.
struct TOKEN_IDENTITY {
    std::uint16_t wVendorId = device::kTokenVendorId;
    std::uint16_t wProductId = device::kTokenProductId;
    std::uint16_t wVersion = kDefaultVersion; // USB device release number
    std::uint16_t wFeatureLength = platform::kFeatureBufferSize;
    std::string strProduct = device::kTokenProductString;
    std::string strSerial = kDefaultSerial;
    // Command 4's four information bytes (d2..d5).
    std::array<std::uint8_t, 4> abInfo = {0x4B, 0x56, 0x01, 0x00};

    bool operator==(const TOKEN_IDENTITY &) const = default;
};

struct KEY_SLOT {
    std::uint8_t bAttribute = 0; // 0: the slot is free
    std::array<std::uint8_t, kKeySize> abKey{};

    bool operator==(const KEY_SLOT &) const = default;
};

struct CODE_LEVEL {
    bool bSet = false; // false until initialisation or a change sets it
    std::array<std::uint8_t, kCodeSize> abCode{};
    std::uint8_t bRetryLimit = kMaxRetryCount;
    std::uint8_t bRetriesLeft = kMaxRetryCount; // 0: the level is blocked

    bool operator==(const CODE_LEVEL &) const = default;
};

struct TOKEN_STATE {
    TOKEN_IDENTITY identity;
    std::array<std::uint8_t, kMemorySize> abMemory{};
    std::array<KEY_SLOT, kKeySlotCount> keys{};
    std::array<CODE_LEVEL, kLevelCount> codes{}; // index 0 is level 1
    std::uint8_t bConfig = kFactoryConfig;
    std::uint8_t bFlag = 0;                // command 2
    std::array<std::uint8_t, 8> abValue{}; // command 0x16

    bool operator==(const TOKEN_STATE &) const = default;
};

// A token as it leaves the factory: area 1 holds an empty file system, every
// other memory byte is 0xFF, no keys, no codes.
TOKEN_STATE FactoryTokenState(const TOKEN_IDENTITY &identity);
// The same token with every memory byte 0xFF (no file system at all).
TOKEN_STATE BlankTokenState(const TOKEN_IDENTITY &identity);

// Offset of (area, byte) in TOKEN_STATE::abMemory.
constexpr std::size_t MemoryOffset(int iArea, int iOffset)
{
    return static_cast<std::size_t>(iArea) * kAreaSize + static_cast<std::size_t>(iOffset);
}

} // namespace kovrand::emulator
