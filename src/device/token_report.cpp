// SPDX-License-Identifier: BSD-2-Clause
#include "device/token_report.h"

#include "kovrandapi.h"

namespace kovrand::device {

// Computes a frame's check byte and turns a reply's status into a result: command 0x05 with
// parameters 1 and 2 and zero data gives 0x06.
std::uint8_t ComputeCheck(const TOKEN_REPORT &report)
{
    std::uint8_t bCheck = report.bCommand ^ report.bParam1 ^ report.bParam2;
    for (std::uint8_t b : report.abData)
        bCheck ^= b;
    return bCheck;
}

std::uint32_t MapStatus(std::uint8_t bStatus)
{
    switch (bStatus) {
    case kStatusOk:
        return 0;
    case kStatus61: // the two codes are crossed on purpose: 0x61 is ...22
        return TOKEN_E_STATUS_61;
    case kStatus62:
        return TOKEN_E_STATUS_62;
    case kStatus63:
        return TOKEN_E_STATUS_63;
    // A reply left all zero lands here too, since 0 is not kStatusOk.
    default:
        return TOKEN_E_STATUS_UNKNOWN;
    }
}

} // namespace kovrand::device
