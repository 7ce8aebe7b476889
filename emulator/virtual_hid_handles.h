// SPDX-License-Identifier: BSD-2-Clause
// The handles the virtual HID bus gives out: interface lists, open
// interfaces and preparsed data. They count up from 0x1000 in steps of 4,
// so they are never 0 and never look like a small status code.
//
// With the checks on (the fuzz harnesses turn them on), a list, handle or
// preparsed block released twice or never made, or used after its release,
// aborts the process at once, and CheckAllReleased() aborts while one is
// still held, so that a fuzzer records the input.
//
// The table is not locked: the bus that owns it is.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "emulator/interface_setup.h"
#include "emulator/virtual_token.h"
#include "platform/hid_services.h"

namespace kovrand::emulator {

struct OPEN_HANDLE {
    InterfaceId iId = 0;
    bool bExamine = false; // opened to be examined: identity only, no exchange
    bool bAlive = true;    // false once its interface was pulled out
    bool bReplyPending = false;
    bool bReplyLost = false; // the reply hook gave none: the read fails
    TokenFrame abReply{};
};

class CHidHandles {
public:
    // Interface lists: the interfaces present when the list was made.
    platform::HidList AddList(std::vector<InterfaceId> vecIds);
    const std::vector<InterfaceId> *List(platform::HidList list) const; // null: not live
    void RemoveList(platform::HidList list);

    // Open interfaces.
    platform::HidHandle Open(InterfaceId id, bool bExamine);
    OPEN_HANDLE *Find(platform::HidHandle hDevice); // null: not open
    const OPEN_HANDLE *Find(platform::HidHandle hDevice) const;
    // The handle that was open, now closed.
    std::optional<OPEN_HANDLE> Close(platform::HidHandle hDevice);
    // Takes back a handle that an open made but never gave out.
    void Withdraw(platform::HidHandle hDevice) { m_mapHandles.erase(hDevice); }
    // Whether a live handle that is not only examining holds the interface.
    bool InUse(InterfaceId id) const;
    void KillAll(InterfaceId id); // the interface was pulled out

    // Preparsed data of an open interface.
    platform::HidPreparsed AddPreparsed(InterfaceId id);
    std::optional<InterfaceId> Preparsed(platform::HidPreparsed data) const;
    std::optional<InterfaceId> RemovePreparsed(platform::HidPreparsed data);

    void EnableChecks(bool bEnabled);
    bool ChecksOn() const { return m_bChecks; }
    void CheckAllReleased() const;
    [[noreturn]] static void Misuse(const char *szWhat);

private:
    std::uintptr_t Next();

    std::map<platform::HidList, std::vector<InterfaceId>> m_mapLists;
    std::map<platform::HidHandle, OPEN_HANDLE> m_mapHandles;
    std::map<platform::HidPreparsed, InterfaceId> m_mapPreparsed;
    std::uintptr_t m_hNext = 0x1000;
    bool m_bChecks = false;
    std::set<platform::HidHandle> m_setReleased; // kept while the checks are on
};

} // namespace kovrand::emulator
