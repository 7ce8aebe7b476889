// SPDX-License-Identifier: BSD-2-Clause
// The state of the stand-ins (inside hid.dll): the plugged bus, one file per
// interface seen on it, the interface lists handed out, the preparsed-data
// blocks, and one session per file object that the library opened for use.
//
// Sessions: a file object of an interface opened with read and write access
// gets a bus handle of its own (OpenExclusive) at its first HID call, and is
// told apart by its file position, which the stand-in sets to the session's
// number (the library never reads or writes these files, and a new file
// object starts at 0). The session ends when the file is no longer held for
// use: seen at the next listing, at the next session on the same interface,
// or when the bus is unplugged. A file object opened without access (to be
// examined) borrows the session of the interface if one is open, else a bus
// handle opened to examine and closed again for the one call; its file
// position names the interface from its first call on, so that later calls
// need not ask the system for its name.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "standin_control.h"

namespace kovrand::standin {

struct STANDIN_INTERFACE {
    std::string strBusPath;
    std::wstring wstrFile;               // as the system names it (GetFinalPathNameByHandleW)
    std::string strDevicePath;           // the same, as the device-setup calls hand it out
    HANDLE hHeld = INVALID_HANDLE_VALUE; // the stand-in's own hold (another program, the system)
    Access eAccess = Access::Free;
    bool bListed = false;   // in the bus's last listing
    bool bFileMade = false; // the file exists (the stand-in made it and has not removed it)
};

struct STANDIN_SESSION {
    std::size_t iInterface = 0;
    platform::HidHandle hBus = 0;
    std::uint16_t wFeatureLength = 0; // the capability, read when the session began
};

// One HID call's view of its handle.
struct HANDLE_VIEW {
    std::size_t iInterface = 0;
    bool bForUse = false;                // opened with read and write access
    STANDIN_SESSION *pSession = nullptr; // for use: its session
};

class CStandInBus {
public:
    static CStandInBus &Instance();

    std::mutex &Mutex() { return m_Mutex; }

    // Plugging a bus while one is plugged puts the new one in front until
    // it is unplugged.
    bool Plug(platform::IHidServices *pBus, IStandInHost *pHost, const wchar_t *wszFolder);
    // The same with the mutex held (the stand-ins' own tokens, at first use).
    bool PlugLocked(platform::IHidServices *pBus, IStandInHost *pHost,
                    const std::wstring &wstrFolder);
    bool WindowsPath(const char *szBusPath, char *pBuffer, std::size_t iSize);
    void Misbehave(Misbehaviour eHow, std::uint32_t nGoodReads, std::uint32_t nReads);

    // A call outside the contract: reported to the host (the test fails).
    void Broken(const std::string &strWhat);
    bool Plugged() { return EnsureBus(); }
    platform::IHidServices &Bus() { return *m_Plugged.pBus; }

    // The device-setup side: lists are bus lists, wrapped.
    std::uintptr_t OpenList();
    bool IsList(std::uintptr_t list) const { return m_Plugged.setLists.count(list) != 0; }
    platform::HidList BusList(std::uintptr_t list) const { return m_Plugged.mapLists.at(list); }
    void CloseList(std::uintptr_t list);
    // The interface file of a bus path, made when first seen and set up by its access rule.
    STANDIN_INTERFACE *Prepare(const std::string &strBusPath);

    // The HID side. False (with the error set) for a handle that is not
    // one of the interface files; a handle that is not open is broken.
    bool View(HANDLE hDevice, HANDLE_VIEW *pView);
    // A bus handle for one identity call: the session's, or one opened to
    // examine, which Release closes again.
    platform::HidHandle Borrow(const HANDLE_VIEW &view);
    void Release(const HANDLE_VIEW &view, platform::HidHandle hBus);
    const STANDIN_INTERFACE &Interface(std::size_t i) const { return *m_Plugged.vecInterfaces[i]; }
    // The error a failed bus call leaves: not connected once the interface is off the bus.
    void SetFailure(std::size_t iInterface);

    // Preparsed data: the bus's block with the usage the stand-in reports.
    std::uintptr_t AddPreparsed(platform::HidPreparsed busData, std::size_t iInterface);
    bool TakePreparsed(std::uintptr_t block, platform::HidPreparsed *pBusData,
                       std::size_t *pInterface, bool bFree);

    Misbehaviour NextReadFault();

private:
    CStandInBus() = default;
    bool EnsureBus();
    void EndStaleSessions();
    bool HeldForUse(const STANDIN_INTERFACE &iface) const;
    void CloseSession(const STANDIN_SESSION &session);
    void Unplug();
    STANDIN_SESSION *StartSession(HANDLE hDevice, std::size_t iInterface);
    bool PresentOnBus(const std::string &strBusPath);

    struct PREPARSED {
        platform::HidPreparsed busData = 0;
        std::size_t iInterface = 0;
        bool bFreed = false;
    };
    // What belongs to one plugged bus.
    struct PLUGGED {
        platform::IHidServices *pBus = nullptr;
        IStandInHost *pHost = nullptr;
        std::wstring wstrFolder;
        std::vector<std::unique_ptr<STANDIN_INTERFACE>> vecInterfaces;
        std::map<std::string, std::size_t> mapByBusPath;
        std::map<std::wstring, std::size_t> mapByFile; // upper case
        std::set<std::uintptr_t> setLists;
        std::map<std::uintptr_t, platform::HidList> mapLists;
        std::map<std::uint64_t, STANDIN_SESSION> mapSessions; // by file position
        std::map<std::uint64_t, std::size_t> mapExamined;     // interfaces by file position
        std::map<std::uintptr_t, PREPARSED>
            mapPreparsed; // kept after freeing, to see a second free
    };

    std::mutex m_Mutex;
    PLUGGED m_Plugged;
    // A bus plugged while another was stays in front of it until unplugged
    // (a test's own platform inside a fixture's).
    std::vector<PLUGGED> m_vecBehind;
    bool m_bOwnTried = false;
    std::uintptr_t m_NextList = 0x5E70;
    std::uint64_t m_qwNextTag = 1;
    std::uintptr_t m_NextPreparsed = 0x9A00;
    Misbehaviour m_eMisbehaviour = Misbehaviour::None;
    std::uint32_t m_nGoodReads = 0;
    std::uint32_t m_nMisbehavingReads = 0;
};

// The HID interface class of the device-setup calls.
const GUID &HidInterfaceGuid();

// The stand-ins' own tokens (own_tokens.cpp): plugs them when the variable
// names images and no test program plugged a bus.
bool PlugOwnTokens(CStandInBus &bus);

} // namespace kovrand::standin
