// SPDX-License-Identifier: BSD-2-Clause
// The 69-byte command frame, both ways, and the token's command codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hid_services.h"

namespace kovrand::device {

constexpr std::size_t kReportDataSize = 64;

#pragma pack(push, 1)
struct TOKEN_REPORT {
    std::uint8_t bReportId; // always 0
    std::uint8_t bCommand;
    std::uint8_t bParam1;
    std::uint8_t bParam2;
    std::uint8_t abData[kReportDataSize];
    std::uint8_t bCheck; // XOR of bytes 1..67
};
#pragma pack(pop)
static_assert(sizeof(TOKEN_REPORT) == platform::kFeatureBufferSize);

// Reply byte 1 is the token's status; data starts at byte 4, like a request.
constexpr std::size_t kReplyStatusOffset = 1;

// Status bytes the token answers with.
constexpr std::uint8_t kStatusOk = 0x5A;
constexpr std::uint8_t kStatus61 = 0x61;
constexpr std::uint8_t kStatus62 = 0x62;
constexpr std::uint8_t kStatus63 = 0x63;

// Command codes.
namespace cmd {
constexpr std::uint8_t kGetRandom = 0x01;
constexpr std::uint8_t kSetFlag = 0x02;
constexpr std::uint8_t kGetStatus = 0x04;
constexpr std::uint8_t kReadBlock = 0x05;
constexpr std::uint8_t kWriteBlock = 0x06;
constexpr std::uint8_t kAreaControl = 0x07;
constexpr std::uint8_t kCreateKey = 0x08;
constexpr std::uint8_t kUpdateKey = 0x09;
constexpr std::uint8_t kDeleteKey = 0x0A;
constexpr std::uint8_t kHmacMd5 = 0x0B;
constexpr std::uint8_t kGetKeyTable = 0x0C;
constexpr std::uint8_t kVerifyCode = 0x0D;
constexpr std::uint8_t kChangeCode = 0x0E;
constexpr std::uint8_t kResetSecurity = 0x0F;
constexpr std::uint8_t kTeaBlock = 0x15;
constexpr std::uint8_t kSetValue = 0x16;
constexpr std::uint8_t kInitToken = 0x8D;
} // namespace cmd

// XOR of bytes 1..67 of a frame; the report id takes no part.
std::uint8_t ComputeCheck(const TOKEN_REPORT &report);

// Maps the token's status byte to the exchange result.
std::uint32_t MapStatus(std::uint8_t bStatus);

} // namespace kovrand::device
