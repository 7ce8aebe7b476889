// SPDX-License-Identifier: BSD-2-Clause
// KOVRANDAPI.dll as an application meets it: loaded with LoadLibrary, every
// function found by its plain name with GetProcAddress, none by a decorated
// one. The shipped DLL sees wine's HID devices only, so its session checks
// the refusals; the test build KOVRANDAPI_VIRTUAL.dll (same objects and
// export list, a virtual token put in place at load) carries a session with
// a token through the same 31 entry points.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "export_names.h"
#include "kovrandapi.h"

namespace kovrand::test {
namespace {

constexpr const char *kShippedDll = "KOVRANDAPI.dll";
constexpr const char *kVirtualTokenDll = "KOVRANDAPI_VIRTUAL.dll";

// The entry points of one loaded module, typed by the header's declarations.
class LoadedApi {
public:
    explicit LoadedApi(const char *szModule) : m_hModule(LoadLibraryA(szModule)) {}
    ~LoadedApi()
    {
        if (m_hModule != nullptr)
            FreeLibrary(m_hModule);
    }
    LoadedApi(const LoadedApi &) = delete;
    LoadedApi &operator=(const LoadedApi &) = delete;

    HMODULE Module() const { return m_hModule; }

    template <typename F> F Get(const char *szName) const
    {
        // Through the generic function type, which any function pointer
        // converts to and from without a mismatch warning.
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m_hModule, szName)));
    }

private:
    HMODULE m_hModule;
};

#define API(api, name) (api).Get<decltype(&::name)>(#name)

void ExpectAllPlainNamesAndNoDecoratedOnes(const LoadedApi &api)
{
    ASSERT_EQ(std::size(kExportNames), 31u);
    for (const char *szName : kExportNames) {
        EXPECT_NE(GetProcAddress(api.Module(), szName), nullptr) << szName;
        for (int iBytes = 0; iBytes <= 32; iBytes += 4) {
            const std::string strDecorated = std::string(szName) + "@" + std::to_string(iBytes);
            EXPECT_EQ(GetProcAddress(api.Module(), strDecorated.c_str()), nullptr) << strDecorated;
            EXPECT_EQ(GetProcAddress(api.Module(), ("_" + strDecorated).c_str()), nullptr)
                << "_" << strDecorated;
        }
    }
    // Only the functions of the header: no load-time entry point, no
    // internals.
    EXPECT_EQ(GetProcAddress(api.Module(), "DllMain"), nullptr);
    EXPECT_EQ(GetProcAddress(api.Module(), "DllMain@12"), nullptr);
}

TEST(ShippedDllTest, ExportsTheThirtyOnePlainNames)
{
    LoadedApi api(kShippedDll);
    ASSERT_NE(api.Module(), nullptr) << "LoadLibrary failed: " << GetLastError();
    ExpectAllPlainNamesAndNoDecoratedOnes(api);
}

TEST(ShippedDllTest, SessionWithoutATokenIsRefusedStepByStep)
{
    LoadedApi api(kShippedDll);
    ASSERT_NE(api.Module(), nullptr);

    EXPECT_EQ(API(api, kovr_GetLibVersion)(), KOVR_LIB_VERSION);
    KOVR_CONTEXT pContext = nullptr;
    ASSERT_EQ(API(api, kovr_CreateContext)(&pContext, 0, 0), KOVR_OK);
    EXPECT_EQ(API(api, kovr_OpenDevice)(pContext, 1, 0), KOVR_E_NO_TOKEN);
    EXPECT_EQ(API(api, kovr_Cleanup)(pContext, 0), KOVR_E_BAD_CONTEXT);
    std::uint8_t bDir = 0xAA;
    EXPECT_EQ(API(api, kovr_GetCurrentDir)(pContext, 0, &bDir, 0, 0), KOVR_E_BAD_CONTEXT);
    EXPECT_EQ(bDir, 0xAA);
    EXPECT_EQ(API(api, kovr_CloseDevice)(pContext), KOVR_E_BAD_CONTEXT);
    EXPECT_EQ(API(api, kovr_DeleteContext)(pContext), KOVR_OK);
    EXPECT_EQ(API(api, kovr_DeleteContext)(nullptr), KOVR_E_DEVICE_TABLE);

    // The host functions need no token.
    std::uint8_t abDigest[16];
    EXPECT_EQ(API(api, MD5_Hash)("abc", 3, abDigest), abDigest);
    EXPECT_EQ(abDigest[0], 0x90);
    EXPECT_EQ(abDigest[15], 0x72);
}

TEST(VirtualTokenDllTest, ExportsTheThirtyOnePlainNames)
{
    LoadedApi api(kVirtualTokenDll);
    ASSERT_NE(api.Module(), nullptr) << "LoadLibrary failed: " << GetLastError();
    ExpectAllPlainNamesAndNoDecoratedOnes(api);
}

TEST(VirtualTokenDllTest, SessionThroughTheExportedFunctions)
{
    LoadedApi api(kVirtualTokenDll);
    ASSERT_NE(api.Module(), nullptr);

    KOVR_CONTEXT pContext = nullptr, pOther = nullptr;
    ASSERT_EQ(API(api, kovr_CreateContext)(&pContext, 0, 0), KOVR_OK);
    ASSERT_EQ(API(api, kovr_CreateContext)(&pOther, 0, 0), KOVR_OK);
    ASSERT_EQ(API(api, kovr_OpenDevice)(pContext, 1, 0), KOVR_OK);
    EXPECT_EQ(API(api, kovr_Cleanup)(pContext, 0), KOVR_OK);
    // The token is held exclusively by the first context.
    EXPECT_EQ(API(api, kovr_OpenDevice)(pOther, 1, 0), KOVR_E_IN_USE);

    std::uint32_t adwSerial[2] = {};
    ASSERT_EQ(API(api, kovr_GetProperty)(pContext, PROP_SERIAL, 0, adwSerial, sizeof adwSerial),
              KOVR_OK);
    EXPECT_EQ(adwSerial[0], 0x89ABCDEFu);
    EXPECT_EQ(adwSerial[1], 0x88888888u);

    std::uint8_t bDir = 0xAA;
    ASSERT_EQ(API(api, kovr_GetCurrentDir)(pContext, 0, &bDir, 0, 0), KOVR_OK);
    EXPECT_EQ(bDir, 0);

    FILE_INFO info = {};
    info.bId = 1;
    info.wSize = 40;
    info.bType = FILE_TYPE_DATA;
    ASSERT_EQ(API(api, kovr_CreateFile)(pContext, 0, &info, FILE_INFO_SIZE), KOVR_OK);
    const char szText[] = "written through the DLL";
    std::uint16_t wCount = 0;
    ASSERT_EQ(API(api, kovr_Write)(pContext, 0, 4, szText, sizeof szText, &wCount), KOVR_OK);
    EXPECT_EQ(wCount, sizeof szText);
    ASSERT_EQ(API(api, kovr_CloseFile)(pContext), KOVR_OK);

    FILE_INFO opened = {};
    ASSERT_EQ(API(api, kovr_OpenFile)(pContext, OPEN_READ_ONLY, 1, &opened, FILE_INFO_SIZE),
              KOVR_OK);
    EXPECT_EQ(opened.wSize, 40);
    char szBack[sizeof szText] = {};
    ASSERT_EQ(API(api, kovr_Read)(pContext, 0, 4, szBack, sizeof szBack, &wCount), KOVR_OK);
    EXPECT_EQ(wCount, sizeof szBack);
    EXPECT_STREQ(szBack, szText);
    EXPECT_EQ(API(api, kovr_Write)(pContext, 0, 0, szText, 4, &wCount), KOVR_E_REFUSED);
    ASSERT_EQ(API(api, kovr_CloseFile)(pContext), KOVR_OK);

    std::uint8_t abRandom[16] = {};
    EXPECT_EQ(API(api, kovr_GenRandom)(pContext, 0, abRandom, sizeof abRandom), KOVR_OK);

    ASSERT_EQ(API(api, kovr_CloseDevice)(pContext), KOVR_OK);
    EXPECT_EQ(API(api, kovr_Cleanup)(pContext, 0), KOVR_E_BAD_CONTEXT);
    // Released, the token opens in the other context, file and all.
    ASSERT_EQ(API(api, kovr_OpenDevice)(pOther, 1, 0), KOVR_OK);
    ASSERT_EQ(API(api, kovr_GetFileInfo)(pOther, 0, 1, 0, &opened, 0), KOVR_OK);
    EXPECT_EQ(opened.wSize, 40);
    EXPECT_EQ(opened.bType, FILE_TYPE_DATA);
    EXPECT_EQ(API(api, kovr_CloseDevice)(pOther), KOVR_OK);
    EXPECT_EQ(API(api, kovr_DeleteContext)(pOther), KOVR_OK);
    EXPECT_EQ(API(api, kovr_DeleteContext)(pContext), KOVR_OK);
}

} // namespace
} // namespace kovrand::test
