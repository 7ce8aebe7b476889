// SPDX-License-Identifier: BSD-2-Clause
// A virtual HID platform behind the stand-in hid.dll and setupapi.dll, the
// library's real Windows HID services current: what a test of the Windows
// device path stands on. Every call outside the HID contract that the
// stand-ins see fails the running test.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "emulator/virtual_hid_platform.h"
#include "standins/standin_control.h"
#include "support/platform_route.h"

namespace kovrand::test {

class CStandInRoute final : public CPlatformScope, public standin::IStandInHost {
public:
    explicit CStandInRoute(emulator::CVirtualHidPlatform &platform);
    ~CStandInRoute() override;
    CStandInRoute(const CStandInRoute &) = delete;
    CStandInRoute &operator=(const CStandInRoute &) = delete;

    bool Plugged() const { return m_bPlugged; }
    // An interface that the system holds for reading (a keyboard).
    void SetSystemInput(emulator::InterfaceId id)
    {
        m_mapAccess[id] = standin::Access::SystemInput;
    }
    // The path the device-setup calls handed out for an interface (listed before).
    std::string WindowsPath(emulator::InterfaceId id) const;
    void Misbehave(standin::Misbehaviour eHow, std::uint32_t nGoodReads,
                   std::uint32_t nReads) const;
    int ContractBreaks() const { return m_nBreaks; }
    // A call outside the contract is expected (a test of the stand-ins).
    void ExpectBreaks(bool bExpected) { m_bBreaksExpected = bExpected; }

    standin::Access AccessOf(const char *szBusPath) override;
    void ContractBroken(const char *szWhat) override;

private:
    emulator::CVirtualHidPlatform &m_Platform;
    std::wstring m_wstrFolder;
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
    std::map<emulator::InterfaceId, standin::Access> m_mapAccess;
    bool m_bPlugged = false;
    bool m_bBreaksExpected = false;
    int m_nBreaks = 0;
};

} // namespace kovrand::test
