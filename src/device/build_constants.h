// SPDX-License-Identifier: BSD-2-Clause
// Values this build fixes: the one USB id pair it accepts as a token, and
// the fixed bytes of the initialisation frame. The virtual token checks the
// same constants.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovrand::device {

constexpr std::uint16_t kTokenVendorId = 0x1D50;
constexpr std::uint16_t kTokenProductId = 0x6A4B;

constexpr const char *kTokenProductString = "HID Token";

// Initialisation frame (command 0x8D): guard bytes in P1 and P2, the marker
// in data byte 0 and the two fixed bytes in data bytes 26 and 27.
constexpr std::uint8_t kInitGuard1 = 0x4B;
constexpr std::uint8_t kInitGuard2 = 0xD7;
constexpr std::uint8_t kInitMarker = 0xA5;
constexpr std::uint8_t kInitFixed1 = 0x3C;
constexpr std::uint8_t kInitFixed2 = 0xC3;

// What the initialisation frame may set: the configuration byte and each
// level's retry count.
constexpr int kMinConfig = 2, kMaxConfig = 4;
constexpr int kMinRetryCount = 1, kMaxRetryCount = 15;

// Data byte positions in the initialisation frame: the marker, each level's
// code followed by the XOR of its bytes, the configuration, each level's
// retry count followed by its big-endian retry mask, the two fixed bytes.
namespace init_at {
constexpr std::size_t kMarker = 0;
constexpr std::size_t kCode1 = 1, kXor1 = 9;
constexpr std::size_t kCode2 = 10, kXor2 = 18;
constexpr std::size_t kConfig = 19;
constexpr std::size_t kCount1 = 20, kMask1 = 21;
constexpr std::size_t kCount2 = 23, kMask2 = 24;
constexpr std::size_t kFixed1 = 26, kFixed2 = 27;
constexpr std::size_t kEnd = 28; // the data bytes the frame uses
} // namespace init_at

} // namespace kovrand::device
