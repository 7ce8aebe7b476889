// SPDX-License-Identifier: BSD-2-Clause
#include "standin_route.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

namespace kovrand::test {

namespace {

// An export of the stand-in hid.dll, or null when the system's is loaded.
template <typename F> F StandInExport(const char *szName)
{
    // GetModuleHandleA looks only among modules already in the process and takes no reference, so
    // nothing has to be freed here.
    const HMODULE hHid = GetModuleHandleA("hid.dll");
    // A hid.dll without the export makes GetProcAddress return null, and the cast keeps that null.
    // The step through void (*)() avoids GCC's warning about casts between unlike function types.
    return hHid == nullptr
               ? nullptr
               : reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(hHid, szName)));
}

} // namespace

CStandInRoute::CStandInRoute(emulator::CVirtualHidPlatform &platform) : m_Platform(platform)
{
    // Leaving early keeps m_bPlugged false, the folder name empty and the scope null, so the
    // destructor then has nothing to undo.
    const auto pfnPlug = StandInExport<standin::PlugFunction>(standin::kPlugExport);
    if (pfnPlug == nullptr) {
        ADD_FAILURE() << "the stand-in hid.dll is not loaded: it must lie beside the program, "
                         "loaded with WINEDLLOVERRIDES=hid,setupapi=n";
        return;
    }
    // With the process id, this count keeps folder names apart: the second route of process 4120
    // gets kovrand-standins-4120-2.
    static std::atomic<int> nRoutes = 0;
    wchar_t wszTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, wszTemp);
    m_wstrFolder = std::wstring(wszTemp) + L"kovrand-standins-" +
                   std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++nRoutes);
    CreateDirectoryW(m_wstrFolder.c_str(), nullptr);
    m_bPlugged = pfnPlug(&m_Platform, this, m_wstrFolder.c_str());
    EXPECT_TRUE(m_bPlugged) << "the stand-ins took no bus";
    m_pScope = std::make_unique<platform::ScopedHidServices>(platform::OsHidServices());
}

CStandInRoute::~CStandInRoute()
{
    // Undone in the reverse order of the constructor: the library stops using the Windows services
    // before the bus behind them goes.
    m_pScope.reset();
    // Three nulls unplug. A route that took no bus must not unplug another's.
    if (m_bPlugged)
        StandInExport<standin::PlugFunction>(standin::kPlugExport)(nullptr, nullptr, nullptr);
    // RemoveDirectoryW removes only an empty folder, so this comes after the unplugging.
    if (!m_wstrFolder.empty())
        RemoveDirectoryW(m_wstrFolder.c_str());
}

std::string CStandInRoute::WindowsPath(emulator::InterfaceId id) const
{
    char szPath[platform::kDetailBufferSize] = {};
    const auto pfnPath = StandInExport<standin::WindowsPathFunction>(standin::kWindowsPathExport);
    // A refused path, such as one not listed yet, gives an empty string.
    if (pfnPath == nullptr || !pfnPath(m_Platform.PathOf(id).c_str(), szPath, sizeof szPath))
        return {};
    return szPath;
}

void CStandInRoute::Misbehave(standin::Misbehaviour eHow, std::uint32_t nGoodReads,
                              std::uint32_t nReads) const
{
    // Call this on a plugged route: the export is used without a null check.
    StandInExport<standin::MisbehaveFunction>(standin::kMisbehaveExport)(eHow, nGoodReads, nReads);
}

standin::Access CStandInRoute::AccessOf(const char *szBusPath)
{
    for (emulator::InterfaceId id = 0; id < m_Platform.InterfaceCount(); ++id) {
        if (m_Platform.PathOf(id) != szBusPath)
            continue;
        // An access set through SetSystemInput wins over the interface's faults.
        if (const auto it = m_mapAccess.find(id); it != m_mapAccess.end())
            return it->second;
        // Faults are read at each question, so one set after plugging still counts.
        const emulator::INTERFACE_FAULTS faults = m_Platform.Faults(id);
        if (faults.bHeldElsewhere)
            return standin::Access::HeldElsewhere;
        if (faults.bOpenFails)
            return standin::Access::Missing;
        return standin::Access::Free;
    }
    return standin::Access::Free;
}

void CStandInRoute::ContractBroken(const char *szWhat)
{
    // Expected breaks are counted too, so a test can check that one happened.
    ++m_nBreaks;
    if (!m_bBreaksExpected)
        ADD_FAILURE() << "a call outside the HID contract: " << szWhat;
}

std::unique_ptr<CPlatformScope> RouteThroughStandIns(emulator::CVirtualHidPlatform &platform)
{
    return std::make_unique<CStandInRoute>(platform);
}

} // namespace kovrand::test
