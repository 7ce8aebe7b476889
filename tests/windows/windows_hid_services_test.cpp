// SPDX-License-Identifier: BSD-2-Clause
// The Windows HID services for real, under whatever HID interfaces the
// system (wine) presents: none of them is a token, and the library must pass
// over them. Exclusivity is checked on an ordinary file, which CreateFileA
// shares by the same rules as a device path.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "device/hid_token_device.h"
#include "kovrandapi.h"
#include "platform/hid_services.h"

namespace kovrand::test {
namespace {

using platform::HidHandle;
using platform::OpenOutcome;

constexpr std::uint32_t kMaxExamined = 128;

// The OS services, whatever a test before may have put in place.
class WindowsHidTest : public ::testing::Test {
protected:
    void SetUp() override { m_pPrevious = platform::SetHidServices(nullptr); }
    void TearDown() override { platform::SetHidServices(m_pPrevious); }

    platform::IHidServices &Os() { return platform::OsHidServices(); }

private:
    platform::IHidServices *m_pPrevious = nullptr;
};

// A file of the test's own, removed afterwards.
class ScratchFile {
public:
    ScratchFile()
    {
        char szDir[MAX_PATH], szPath[MAX_PATH];
        GetTempPathA(sizeof szDir, szDir);
        GetTempFileNameA(szDir, "kvr", 0, szPath); // creates it
        m_strPath = szPath;
    }
    ~ScratchFile() { DeleteFileA(m_strPath.c_str()); }
    const char *Path() const { return m_strPath.c_str(); }

private:
    std::string m_strPath;
};

HANDLE HoldExclusively(const char *szPath)
{
    return CreateFileA(szPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST_F(WindowsHidTest, ListsThePresentInterfacesWithTheirPaths)
{
    const platform::HidList list = Os().GetInterfaceList();
    ASSERT_NE(list, 0u);
    std::uint32_t nInterfaces = 0;
    while (nInterfaces < kMaxExamined && Os().EnumInterface(list, nInterfaces)) {
        std::size_t iSize = 0;
        ASSERT_TRUE(Os().GetInterfacePathSize(list, nInterfaces, &iSize));
        ASSERT_LE(iSize, platform::kDetailBufferSize);
        char szPath[platform::kDetailBufferSize] = {};
        ASSERT_TRUE(Os().GetInterfacePath(list, nInterfaces, szPath, sizeof szPath));
        EXPECT_GT(std::strlen(szPath), 0u);
        EXPECT_LT(std::strlen(szPath), iSize); // the detail also holds its size field
        ++nInterfaces;
    }
    std::size_t iSize = 0;
    char szPath[16];
    EXPECT_FALSE(Os().EnumInterface(list, nInterfaces));
    EXPECT_FALSE(Os().GetInterfacePathSize(list, nInterfaces, &iSize));
    EXPECT_FALSE(Os().GetInterfacePath(list, nInterfaces, szPath, sizeof szPath));
    Os().DestroyInterfaceList(list);
}

// Wine presents a HID mouse and keyboard of its own; whatever is there and
// opens must answer every identity call the enumeration makes.
TEST_F(WindowsHidTest, ReadsTheIdentityOfEveryInterfaceThatOpens)
{
    const platform::HidList list = Os().GetInterfaceList();
    ASSERT_NE(list, 0u);
    int nOpened = 0;
    for (std::uint32_t i = 0; i < kMaxExamined && Os().EnumInterface(list, i); ++i) {
        char szPath[platform::kDetailBufferSize] = {};
        ASSERT_TRUE(Os().GetInterfacePath(list, i, szPath, sizeof szPath));
        HidHandle hDevice = 0;
        if (Os().OpenExclusive(szPath, &hDevice) != OpenOutcome::Opened)
            continue;
        ++nOpened;
        SCOPED_TRACE(szPath);
        platform::HidAttributes attributes;
        EXPECT_TRUE(Os().GetAttributes(hDevice, &attributes));
        EXPECT_NE(attributes.wVendorId, 0);
        platform::HidPreparsed preparsed = 0;
        ASSERT_TRUE(Os().GetPreparsedData(hDevice, &preparsed));
        std::uint16_t wLength = 0xFFFF;
        EXPECT_TRUE(Os().GetFeatureReportLength(preparsed, &wLength));
        EXPECT_NE(wLength, 69) << "a feature report the size of a token's";
        EXPECT_TRUE(Os().FreePreparsedData(preparsed));
        std::uint8_t abString[platform::kStringBufferSize] = {};
        EXPECT_TRUE(Os().GetProductString(hDevice, abString, sizeof abString));
        EXPECT_NE(abString[0], 0);
        Os().Close(hDevice);
    }
    Os().DestroyInterfaceList(list);
    if (nOpened == 0)
        GTEST_SKIP() << "no HID interface to open here";
}

TEST_F(WindowsHidTest, EnumerationPassesOverEveryInterfaceOfTheSystem)
{
    device::CHidTokenDevice device(Os());
    std::uint32_t dwSelected = 0;
    const std::uint32_t dwResult = device.Enumerate(&dwSelected, 1, 0);

    EXPECT_EQ(dwSelected, 0u);
    EXPECT_EQ(device.GetDeviceCount(), 0);
    // No token, and nothing held by another program: either nothing at all
    // or the failure of some foreign interface, never a count.
    EXPECT_NE(dwResult, KOVR_E_IN_USE);
    EXPECT_TRUE(dwResult == 0 || dwResult >= TOKEN_E_NOT_FOUND) << std::hex << dwResult;
}

TEST_F(WindowsHidTest, OpenDeviceFindsNoTokenInAnyMode)
{
    KOVR_CONTEXT pContext = nullptr;
    ASSERT_EQ(kovr_CreateContext(&pContext, 0, 0), KOVR_OK);
    for (const std::int32_t iMode : {1, 2, 0, 3})
        EXPECT_EQ(kovr_OpenDevice(pContext, iMode, 0), KOVR_E_NO_TOKEN) << "mode " << iMode;
    EXPECT_EQ(kovr_Cleanup(pContext, 0), KOVR_E_BAD_CONTEXT);
    EXPECT_EQ(kovr_DeleteContext(pContext), KOVR_OK);
}

TEST_F(WindowsHidTest, ExclusiveOpenMeetsASharingViolation)
{
    ScratchFile file;
    HANDLE hOther = HoldExclusively(file.Path());
    ASSERT_NE(hOther, INVALID_HANDLE_VALUE);
    HidHandle hDevice = 0;
    EXPECT_EQ(Os().OpenExclusive(file.Path(), &hDevice), OpenOutcome::SharingViolation);
    EXPECT_EQ(hDevice, 0u);
    CloseHandle(hOther);

    ASSERT_EQ(Os().OpenExclusive(file.Path(), &hDevice), OpenOutcome::Opened);
    EXPECT_NE(hDevice, 0u);
    // Held by us, the path is refused to everyone else: no sharing at all.
    EXPECT_EQ(HoldExclusively(file.Path()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    HANDLE hReader = CreateFileA(file.Path(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(hReader, INVALID_HANDLE_VALUE);
    Os().Close(hDevice);

    hOther = HoldExclusively(file.Path());
    EXPECT_NE(hOther, INVALID_HANDLE_VALUE) << "Close released the path";
    CloseHandle(hOther);
}

TEST_F(WindowsHidTest, OpeningAMissingPathIsAPlainFailure)
{
    HidHandle hDevice = 0;
    EXPECT_EQ(Os().OpenExclusive("\\\\?\\hid#vid_0000&pid_0000#0#{missing}", &hDevice),
              OpenOutcome::Failed);
    EXPECT_EQ(hDevice, 0u);
}

TEST_F(WindowsHidTest, HidCallsFailOnAHandleThatIsNoHidInterface)
{
    ScratchFile file;
    HidHandle hFile = 0;
    ASSERT_EQ(Os().OpenExclusive(file.Path(), &hFile), OpenOutcome::Opened);

    platform::HidAttributes attributes;
    platform::HidPreparsed preparsed = 0;
    std::uint8_t abString[platform::kStringBufferSize] = {};
    std::uint8_t abReport[platform::kFeatureBufferSize] = {};
    EXPECT_FALSE(Os().GetAttributes(hFile, &attributes));
    EXPECT_FALSE(Os().GetPreparsedData(hFile, &preparsed));
    EXPECT_FALSE(Os().GetProductString(hFile, abString, sizeof abString));
    EXPECT_FALSE(Os().GetSerialNumberString(hFile, abString, sizeof abString));
    EXPECT_FALSE(Os().SetFeature(hFile, abReport, sizeof abReport));
    EXPECT_FALSE(Os().FlushQueue(hFile));
    EXPECT_FALSE(Os().GetFeature(hFile, abReport, sizeof abReport));
    Os().Close(hFile);
}

} // namespace
} // namespace kovrand::test
