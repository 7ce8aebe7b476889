// SPDX-License-Identifier: BSD-2-Clause
#include "platform/hid_services.h"
#include "platform/linux/hidraw_services.h"

namespace kovrand::platform {

// Hands out one process-wide hidraw service over the system's sysfs and device folders, built on
// first use.
IHidServices &OsHidServices()
{
    static hidraw::CHidrawServices services(hidraw::kSysClassHidraw, hidraw::kDevRoot);
    return services;
}

} // namespace kovrand::platform
