// Values this build fixes: the one USB id pair it accepts as a token, and
// the fixed bytes of the initialisation frame. The virtual token checks the
// same constants.
#pragma once

#include <cstdint>

namespace kovrand::device {

constexpr std::uint16_t kTokenVendorId = 0x1D50;
constexpr std::uint16_t kTokenProductId = 0x6A4B;

constexpr const char *kTokenProductString = "HID Token";
constexpr std::uint16_t kTokenFeatureReportLength = 69;

// Initialisation frame (command 0x8D): guard bytes in P1 and P2, the marker
// in data byte 0 and the two fixed bytes in data bytes 26 and 27.
constexpr std::uint8_t kInitGuard1 = 0x4B;
constexpr std::uint8_t kInitGuard2 = 0xD7;
constexpr std::uint8_t kInitMarker = 0xA5;
constexpr std::uint8_t kInitFixed1 = 0x3C;
constexpr std::uint8_t kInitFixed2 = 0xC3;

} // namespace kovrand::device
