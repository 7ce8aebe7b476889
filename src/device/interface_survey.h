// SPDX-License-Identifier: BSD-2-Clause
// A report on every HID interface the platform lists, for a user in the
// field: each interface's identity and what the scan of the device table
// makes of it (taken as a token, or why not), and a probe that times one
// harmless exchange with a token. It walks the list as the scan does, with
// the same open to examine and the same checks in the same order, but
// reads every fact an interface gives instead of stopping at the first
// that rules it out.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid_services.h"

namespace kovrand::device {

// What the scan makes of one interface, in the order of its checks.
enum class Verdict {
    Token,             // taken into the device table
    PathTooLong,       // the path needs more than 4096 bytes: the scan stops here
    AfterScanEnd,      // listed after the scan stopped (path, 21, 32 tokens)
    BeyondScanLimit,   // past the 128 interfaces one scan examines
    NoPath,            // the path cannot be read
    HeldElsewhere,     // another program holds it (the scan then returns 21)
    OpenFailed,        // it cannot be opened to examine
    NoAttributes,      // its ids cannot be read
    Foreign,           // another vendor or product
    NoPreparsed,       // no preparsed data
    NoCaps,            // its capabilities cannot be read
    WrongReportLength, // its feature reports are not 69 bytes long
    FreeFailed,        // its preparsed data cannot be released
    NoProductString,   // its product string cannot be read
    WrongProduct,      // its product string is not the token's
    NoSerialString,    // its serial string cannot be read
};

struct INTERFACE_FACTS {
    std::uint32_t dwIndex = 0; // position in the platform's list
    std::string strPath;       // empty when it cannot be read
    std::optional<platform::HidAttributes> attributes;
    std::optional<platform::HidUsage> usage;
    std::optional<std::uint16_t> featureLength;
    std::optional<std::string> product; // narrowed as the scan narrows it
    std::optional<std::string> serial;
    Verdict eVerdict = Verdict::Token;
};

struct INTERFACE_SURVEY {
    bool bListed = false; // false: the platform gave no list at all
    std::vector<INTERFACE_FACTS> vecInterfaces;
};

INTERFACE_SURVEY SurveyInterfaces(platform::IHidServices &services);

// Why an interface is or is not taken, in a sentence.
std::string VerdictText(Verdict eVerdict);
// A short name for JSON ("token", "foreign", ...).
const char *VerdictName(Verdict eVerdict);

// One exchange of command 1 (random bytes: it changes nothing on the token)
// on an interface opened for use and closed again.
struct TOKEN_PROBE {
    platform::OpenOutcome eOpen = platform::OpenOutcome::Failed;
    std::uint32_t dwResult = 0; // the exchange's result, when opened
    std::chrono::microseconds roundTrip{0};
};

TOKEN_PROBE ProbeToken(platform::IHidServices &services, const std::string &strPath);

} // namespace kovrand::device
