// SPDX-License-Identifier: BSD-2-Clause
#include "io/pending_table.h"

#include <atomic>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "io/pending_file.h"

namespace kovrand::io {

namespace pending {
namespace {

struct PENDING_SLOT {
    std::atomic<bool> bTaken{false}; // owned by a pending file
    std::atomic<bool> bLive{false};  // filled in, for the handler to see
    int iFolderFd = -1;
    int iPendingFd = -1;
    char szPending[NAME_MAX + 1] = {};
    char szLeaf[NAME_MAX + 1] = {};
};

PENDING_SLOT g_aSlots[kSlots];

static_assert(std::atomic<bool>::is_always_lock_free, "used from signal handlers");

void CopyName(char (&szTo)[NAME_MAX + 1], const std::string &strFrom)
{
    const std::size_t iLength = strFrom.size() < NAME_MAX ? strFrom.size() : NAME_MAX;
    std::memcpy(szTo, strFrom.data(), iLength);
    szTo[iLength] = 0;
}

} // namespace

int Register(int iFolderFd, int iPendingFd, const std::string &strPending,
             const std::string &strLeaf)
{
    for (int i = 0; i < kSlots; ++i) {
        PENDING_SLOT &slot = g_aSlots[i];
        bool bFree = false;
        if (!slot.bTaken.compare_exchange_strong(bFree, true))
            continue;
        slot.iFolderFd = iFolderFd;
        slot.iPendingFd = iPendingFd;
        CopyName(slot.szPending, strPending);
        CopyName(slot.szLeaf, strLeaf);
        slot.bLive.store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

void Unregister(int iSlot)
{
    if (iSlot < 0 || iSlot >= kSlots)
        return;
    g_aSlots[iSlot].bLive.store(false, std::memory_order_release);
    g_aSlots[iSlot].bTaken.store(false, std::memory_order_release);
}

} // namespace pending

void RemovePendingFilesNow() noexcept
{
    for (auto &slot : pending::g_aSlots) {
        if (!slot.bLive.load(std::memory_order_acquire))
            continue;
        // unlinkat is safe in a signal handler; the file goes first, then
        // the folder, which is empty once the file is gone.
        (void)::unlinkat(slot.iPendingFd, slot.szLeaf, 0);
        (void)::unlinkat(slot.iFolderFd, slot.szPending, AT_REMOVEDIR);
        slot.bLive.store(false, std::memory_order_release);
    }
}

} // namespace kovrand::io
