// SPDX-License-Identifier: BSD-2-Clause
// The test build of the DLL: the library and its exports unchanged, with a
// virtual HID platform in place of the OS one from the moment it is loaded,
// holding a foreign interface and one factory-fresh token. Applications'
// view of a token session can so be tested through LoadLibrary alone.
#include <memory>

#include "emulator/virtual_token_platform.h"

namespace {

using namespace kovrand::emulator;

struct VIRTUAL_TOKEN_AT_LOAD {
    CVirtualHidPlatform platform;
    std::unique_ptr<kovrand::platform::ScopedHidServices> pScope;

    VIRTUAL_TOKEN_AT_LOAD()
    {
        platform.AddInterface(INTERFACE_SETUP::Foreign());
        platform.AddToken(TOKEN_OPTIONS{.strSerial = "0123456789ABCDEF"});
        pScope = platform.Install();
    }
};

VIRTUAL_TOKEN_AT_LOAD g_virtualTokenAtLoad;

} // namespace
