// SPDX-License-Identifier: BSD-2-Clause
// The record of feature-report exchanges that the virtual HID platform keeps,
// so that tests can assert command sequences and counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "emulator/virtual_token.h"
#include "platform/hid_services.h"

namespace kovrand::emulator {

// The step of an exchange that a fault hits, or that failed.
enum class Stage {
    None,  // the exchange went through (as far as the caller took it)
    Write, // the request never reached the token
    Flush, // the token executed the command, the reply was lost
    Read,  // the token executed the command, the reply was lost
};

struct EXCHANGE_RECORD {
    std::uint64_t qwIndex = 0; // SetFeature calls before this one since construction or ClearTrace
    platform::HidHandle hDevice = 0;
    TokenFrame abRequest{}; // as the caller wrote it (zeros beyond a short write)
    TokenFrame abReply{};   // what the token answered; zeros when it never saw the request
    bool bExecuted = false; // the token ran the command
    bool bForced = false;   // the reply's status byte came from ForceStatus
    Stage eFailed = Stage::None;
};

struct COMMAND_TRIPLE {
    std::uint8_t bCommand = 0;
    std::uint8_t bP1 = 0;
    std::uint8_t bP2 = 0;
    bool operator==(const COMMAND_TRIPLE &) const = default;
};

// What the layers under the trace know of one exchange they answered: its
// index (the fault plan counts), the reply, and who gave it.
struct EXCHANGE_FACTS {
    std::uint64_t qwIndex = 0;
    TokenFrame abReply{};
    bool bExecuted = false; // by the token
    bool bForced = false;   // by the fault plan
};

} // namespace kovrand::emulator
