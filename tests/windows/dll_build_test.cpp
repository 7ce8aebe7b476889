// SPDX-License-Identifier: BSD-2-Clause
// What the build leaves in the DLLs and kovr.exe beyond their code: a
// version resource with the project version, and nothing of the build's
// time or folders, so that the same sources give the same bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kovrand::test {
namespace {

struct BUILT_BINARY {
    const char *szName;
    const char *szPath; // as the program opens it under wine
    const char *szFileName;
    DWORD dwFileType;
};

// The shipped DLL beside the program; the virtual edition (the same file
// name) and the tool in their folders of the build.
const BUILT_BINARY kBinaries[] = {
    {"shipped", "KOVRANDAPI.dll", "KOVRANDAPI.dll", VFT_DLL},
    {"virtual edition", KOVRAND_VIRTUAL_DLL, "KOVRANDAPI.dll", VFT_DLL},
#ifdef KOVRAND_TOOL_EXE
    {"kovr", KOVRAND_TOOL_EXE, "kovr.exe", VFT_APP},
#endif
};

std::vector<std::uint8_t> FileBytes(const char *szPath)
{
    std::ifstream in(szPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Word32(const std::vector<std::uint8_t> &bytes, std::size_t iAt)
{
    return std::uint32_t(bytes.at(iAt)) | std::uint32_t(bytes.at(iAt + 1)) << 8 |
           std::uint32_t(bytes.at(iAt + 2)) << 16 | std::uint32_t(bytes.at(iAt + 3)) << 24;
}

bool Contains(const std::vector<std::uint8_t> &bytes, const std::string &strText)
{
    return std::search(bytes.begin(), bytes.end(), strText.begin(), strText.end()) != bytes.end();
}

class BuiltBinaryTest : public ::testing::TestWithParam<BUILT_BINARY> {};

TEST_P(BuiltBinaryTest, VersionResourceCarriesTheProjectVersion)
{
    DWORD dwHandle = 0;
    const DWORD dwSize = GetFileVersionInfoSizeA(GetParam().szPath, &dwHandle);
    ASSERT_GT(dwSize, 0u) << "no version resource: error " << GetLastError();
    std::vector<std::uint8_t> info(dwSize);
    ASSERT_TRUE(GetFileVersionInfoA(GetParam().szPath, 0, dwSize, info.data()));

    VS_FIXEDFILEINFO *pFixed = nullptr;
    UINT uLength = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&pFixed), &uLength));
    const DWORD dwHigh = DWORD(KOVRAND_VERSION_MAJOR) << 16 | KOVRAND_VERSION_MINOR;
    const DWORD dwLow = DWORD(KOVRAND_VERSION_PATCH) << 16;
    EXPECT_EQ(pFixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(pFixed->dwFileVersionMS, dwHigh);
    EXPECT_EQ(pFixed->dwFileVersionLS, dwLow);
    EXPECT_EQ(pFixed->dwProductVersionMS, dwHigh);
    EXPECT_EQ(pFixed->dwProductVersionLS, dwLow);
    EXPECT_EQ(pFixed->dwFileType, GetParam().dwFileType);

    const struct {
        const char *szKey;
        const char *szValue;
    } kStrings[] = {
        {"FileVersion", KOVRAND_VERSION},
        {"ProductVersion", KOVRAND_VERSION},
        {"OriginalFilename", GetParam().szFileName},
        {"ProductName", "kovrand"},
    };
    for (const auto &entry : kStrings) {
        char *szValue = nullptr;
        const std::string strKey = std::string("\\StringFileInfo\\040904B0\\") + entry.szKey;
        ASSERT_TRUE(VerQueryValueA(info.data(), strKey.c_str(), reinterpret_cast<void **>(&szValue),
                                   &uLength))
            << entry.szKey;
        EXPECT_STREQ(szValue, entry.szValue) << entry.szKey;
    }
}

TEST_P(BuiltBinaryTest, NoBuildTimeOrFolderIsKept)
{
    const std::vector<std::uint8_t> bytes = FileBytes(GetParam().szPath);
    ASSERT_GT(bytes.size(), 0x40u);
    const std::uint32_t dwPe = Word32(bytes, 0x3C);
    ASSERT_EQ(Word32(bytes, dwPe), 0x00004550u); // "PE\0\0"
    // The COFF header's link time.
    EXPECT_EQ(Word32(bytes, dwPe + 8), 0u);
    // Neither folder appears, in the code or in the debug information.
    for (const char *szFolder : {KOVRAND_SOURCE_DIR, KOVRAND_BINARY_DIR})
        EXPECT_FALSE(Contains(bytes, szFolder)) << szFolder;
}

INSTANTIATE_TEST_SUITE_P(Binaries, BuiltBinaryTest, ::testing::ValuesIn(kBinaries),
                         [](const ::testing::TestParamInfo<BUILT_BINARY> &info) {
                             std::string strName = info.param.szName;
                             std::replace(strName.begin(), strName.end(), ' ', '_');
                             return strName;
                         });

} // namespace
} // namespace kovrand::test
