// SPDX-License-Identifier: BSD-2-Clause
// What a test program and the stand-in system libraries (the hid.dll and
// setupapi.dll of this folder) say to each other. The stand-ins serve the
// HID interfaces of a bus, an IHidServices of the test program's (the
// virtual HID platform with its tokens), to the library's real Windows HID
// services: each interface is a file of its own, whose path the device-setup
// calls hand out, so that CreateFileA, sharing and CloseHandle are the
// system's own; the HID calls on such a file's handle reach the bus.
//
// Both sides are built by the same compiler from the same headers, so the
// two interfaces below cross the module boundary as plain virtual calls; no
// exception and no allocation crosses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hid_services.h"

namespace kovrand::standin {

// How an interface meets CreateFile beside what the bus answers.
enum class Access : int {
    Free = 0, // opens for use (read/write, no sharing) and to be examined
    HeldElsewhere =
        1,           // another program holds it alone: a read/write open meets a sharing violation
    Missing = 2,     // listed, but its path opens nothing (gone between the list and the open)
    SystemInput = 3, // a keyboard: the system reads it, others may only examine it
};

// Replies outside the contract, for tests of what the library makes of them.
enum class Misbehaviour : int {
    None = 0,
    WrongReportId = 1, // the read answers with report id 3 in byte 0
    ShortReport = 2,   // the read fills the report id byte and nothing more
};

// The test program's side: rules for the files, and where a call outside
// the contract is reported (the test fails).
class IStandInHost {
public:
    virtual Access AccessOf(const char *szBusPath) = 0;
    virtual void ContractBroken(const char *szWhat) = 0;

protected:
    ~IStandInHost() = default;
};

// Exports of the stand-in hid.dll beyond the system's, found with
// GetProcAddress (plain C calls).
//
// Puts a bus behind the stand-ins, its interface files in wszFolder (which
// must exist); a null bus unplugs: every file goes, every session of the bus
// is closed. False when a bus is plugged already or the folder is unusable.
using PlugFunction = bool (*)(platform::IHidServices *pBus, IStandInHost *pHost,
                              const wchar_t *wszFolder);
constexpr const char *kPlugExport = "KovrandStandIn_Plug";
// The path the device-setup calls hand out for the bus interface of this
// path, once the interface was listed.
using WindowsPathFunction = bool (*)(const char *szBusPath, char *pBuffer, std::size_t iSize);
constexpr const char *kWindowsPathExport = "KovrandStandIn_WindowsPath";
// After nGoodReads more feature reads, the next nReads answer outside the contract.
using MisbehaveFunction = void (*)(Misbehaviour eHow, std::uint32_t nGoodReads,
                                   std::uint32_t nReads);
constexpr const char *kMisbehaveExport = "KovrandStandIn_Misbehave";

// A program run on its own (kovr.exe) finds the stand-ins' own tokens here:
// image files separated by ';', hosted on a virtual HID platform inside
// hid.dll, each created as a factory token if missing.
constexpr const char *kOwnTokensVariable = "KOVRAND_STANDIN_TOKENS";

} // namespace kovrand::standin
