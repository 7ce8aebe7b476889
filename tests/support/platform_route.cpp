// SPDX-License-Identifier: BSD-2-Clause
#include "support/platform_route.h"

#include <cstdlib>
#include <cstring>

namespace kovrand::test {

namespace {

class CDirectScope final : public CPlatformScope {
public:
    explicit CDirectScope(emulator::CVirtualHidPlatform &platform) : m_pScope(platform.Install()) {}

private:
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
};

} // namespace

bool ThroughStandIns()
{
    const char *szRoute = std::getenv("KOVRAND_TEST_HID");
    // getenv gives null for an unset variable, which strcmp must not receive.
    return szRoute != nullptr && std::strcmp(szRoute, "standins") == 0;
}

std::unique_ptr<CPlatformScope> InstallForTest(emulator::CVirtualHidPlatform &platform)
{
#ifdef _WIN32
    if (ThroughStandIns())
        return RouteThroughStandIns(platform);
#endif
    return std::make_unique<CDirectScope>(platform);
}

} // namespace kovrand::test
