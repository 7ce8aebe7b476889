// SPDX-License-Identifier: BSD-2-Clause
// Puts a test's virtual HID platform in place: as the current platform, or,
// in a Windows test program run with KOVRAND_TEST_HID=standins, behind the
// stand-in hid.dll and setupapi.dll (tests/windows/standins) with the
// library's real Windows HID services current, so that the same test runs
// once more through CreateFileA, SetupDi and HidD.
#pragma once

#include <memory>

#include "emulator/virtual_hid_platform.h"

namespace kovrand::test {

class CPlatformScope {
public:
    virtual ~CPlatformScope() = default;
};

std::unique_ptr<CPlatformScope> InstallForTest(emulator::CVirtualHidPlatform &platform);

// True in a run through the stand-ins.
bool ThroughStandIns();

#ifdef _WIN32
// tests/windows/standin_route.cpp.
std::unique_ptr<CPlatformScope> RouteThroughStandIns(emulator::CVirtualHidPlatform &platform);
#endif

} // namespace kovrand::test
