// SPDX-License-Identifier: BSD-2-Clause
// A folder of its own for each test that works with files, removed again
// afterwards, with small helpers to write and read whole files.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace kovrand::test {

// SetUp creates the folder and stores its path in m_Folder, against which the member helpers
// resolve the names they are given. A derived fixture with its own SetUp or TearDown must call
// these, or the helpers work on an empty path or the folder stays behind.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shared by the tests of one process, so two folders differ even when the clock gives the
        // same ticks; the ticks help to keep processes apart.
        static std::atomic<unsigned> s_uNext{0};
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        m_Folder = std::filesystem::temp_directory_path() /
                   ("kovrand-crypto-" + std::to_string(ticks) + "-" + std::to_string(s_uNext++));
        std::filesystem::create_directories(m_Folder);
    }

    void TearDown() override
    {
        // With an error code remove_all reports a failure without throwing, so a file that cannot
        // be deleted does not fail the test.
        std::error_code error;
        std::filesystem::remove_all(m_Folder, error);
    }

    std::string PathOf(const std::string &strName) const { return (m_Folder / strName).string(); }

    void WriteFile(const std::string &strName, const std::vector<std::uint8_t> &data) const
    {
        std::ofstream out(PathOf(strName), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
        // A fatal failure returns from this helper only; the calling test goes on.
        ASSERT_TRUE(out.good());
    }

    std::vector<std::uint8_t> ReadFile(const std::string &strName) const
    {
        std::ifstream in(PathOf(strName), std::ios::binary);
        // A missing file fails the test but still returns, with an empty vector.
        EXPECT_TRUE(in.is_open()) << strName;
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>());
    }

    bool Exists(const std::string &strName) const
    {
        return std::filesystem::exists(m_Folder / strName);
    }

    // The names in the folder: no temporary file may be left behind.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(m_Folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::filesystem::path m_Folder;
};

inline std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t bSeed)
{
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t(bSeed + 37 * i + (i >> 3));
    return b;
}

} // namespace kovrand::test
