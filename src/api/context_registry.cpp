// SPDX-License-Identifier: BSD-2-Clause
#include "api/context_registry.h"

#include <mutex>
#include <new>
#include <unordered_set>

namespace kovrand::api {

namespace {

struct LIVE_CONTEXTS {
    std::mutex m_Lock;
    std::unordered_set<const void *> m_setContexts;
};

// Built in place on first use (an empty set allocates nothing) and never
// destroyed, so that an export called from another object's destructor at
// process exit still finds the table.
LIVE_CONTEXTS &Live() noexcept
{
    alignas(LIVE_CONTEXTS) static unsigned char s_abStorage[sizeof(LIVE_CONTEXTS)];
    static LIVE_CONTEXTS *const s_pLive = new (s_abStorage) LIVE_CONTEXTS;
    return *s_pLive;
}

} // namespace

bool AdmitContext(const void *pContext) noexcept
{
    LIVE_CONTEXTS &live = Live();
    try {
        const std::lock_guard lock(live.m_Lock);
        return live.m_setContexts.insert(pContext).second;
    } catch (...) {
        return false;
    }
}

bool IsLiveContext(const void *pContext) noexcept
{
    if (pContext == nullptr)
        return false;
    LIVE_CONTEXTS &live = Live();
    const std::lock_guard lock(live.m_Lock);
    return live.m_setContexts.contains(pContext);
}

bool RetireContext(const void *pContext) noexcept
{
    if (pContext == nullptr)
        return false;
    LIVE_CONTEXTS &live = Live();
    const std::lock_guard lock(live.m_Lock);
    return live.m_setContexts.erase(pContext) == 1;
}

} // namespace kovrand::api
