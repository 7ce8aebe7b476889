// SPDX-License-Identifier: BSD-2-Clause
#include "platform/hid_services.h"

namespace kovrand::platform {

namespace {
// Holds the process-wide choice of platform, which the getter reads and the setter swaps.
IHidServices *g_pCurrent = nullptr; // null: the operating system's
}

IHidServices &CurrentHidServices() { return g_pCurrent != nullptr ? *g_pCurrent : OsHidServices(); }

IHidServices *SetHidServices(IHidServices *pServices)
{
    // Taken before the swap; with nothing set this is the OS services' address, not null.
    IHidServices *pPrevious = &CurrentHidServices();
    g_pCurrent = pServices;
    return pPrevious;
}

} // namespace kovrand::platform
