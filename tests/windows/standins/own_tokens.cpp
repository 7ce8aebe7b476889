// SPDX-License-Identifier: BSD-2-Clause
// The stand-ins' own tokens, for a program run on its own under the
// stand-ins (kovr.exe in the leg's test): when no test program plugs a bus
// and KOVRAND_STANDIN_TOKENS names image files, hid.dll hosts them on a
// virtual HID platform of its own, the interface files in a folder of the
// process's under %TEMP%, removed at exit. A call outside the contract ends
// the program with exit code 70 and the reason on standard error.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "emulator/image_tokens.h"
#include "standin_bus.h"

// hid.dll is no client of the HID services: the platform functions that
// the emulator's objects name are defined here, so that the library's own
// (which call the system's HID and device-setup services) stay out of it.
namespace kovrand::platform {
IHidServices &OsHidServices() { std::abort(); }
IHidServices &CurrentHidServices() { std::abort(); }
IHidServices *SetHidServices(IHidServices *) { std::abort(); }
} // namespace kovrand::platform

namespace kovrand::standin {

namespace {

class COwnHost final : public IStandInHost {
public:
    Access AccessOf(const char *) override { return Access::Free; }
    void ContractBroken(const char *szWhat) override
    {
        std::fprintf(stderr, "hid stand-in: a call outside the contract: %s\n", szWhat);
        std::fflush(stderr);
        std::_Exit(70);
    }
};

struct OWN_TOKENS {
    emulator::CVirtualHidPlatform platform;
    emulator::CImageTokens images{platform};
    COwnHost host;
    std::wstring wstrFolder;

    ~OWN_TOKENS()
    {
        CStandInBus::Instance().Plug(nullptr, nullptr, nullptr);
        RemoveDirectoryW(wstrFolder.c_str());
    }
};

} // namespace

bool PlugOwnTokens(CStandInBus &bus)
{
    const char *szImages = std::getenv(kOwnTokensVariable);
    if (szImages == nullptr || *szImages == 0)
        return false;
    static std::unique_ptr<OWN_TOKENS> pOwn = std::make_unique<OWN_TOKENS>();
    std::string strImages = szImages;
    for (std::size_t iStart = 0; iStart <= strImages.size();) {
        std::size_t iEnd = strImages.find(';', iStart);
        if (iEnd == std::string::npos)
            iEnd = strImages.size();
        const std::string strPath = strImages.substr(iStart, iEnd - iStart);
        iStart = iEnd + 1;
        if (strPath.empty())
            continue;
        try {
            pOwn->images.Add(strPath);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "hid stand-in: %s\n", error.what());
        }
    }
    wchar_t wszTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, wszTemp);
    pOwn->wstrFolder =
        std::wstring(wszTemp) + L"kovrand-standin-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(pOwn->wstrFolder.c_str(), nullptr);
    return bus.PlugLocked(&pOwn->platform, &pOwn->host, pOwn->wstrFolder);
}

} // namespace kovrand::standin
