// SPDX-License-Identifier: BSD-2-Clause
// A folder per test for the tool's runs, with a virtual token image in it,
// and short ways to run kovr against that token.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "json_reader.h"
#include "kovr_process.h"

namespace kovrand::test {

// The PINs every initialised test token gets.
inline constexpr const char *kPin1 = "1111";
inline constexpr const char *kPin2 = "2222";

class KovrToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::atomic<unsigned> s_uNext{0};
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        m_folder = std::filesystem::temp_directory_path() /
                   ("kovrand-tool-" + std::to_string(::getpid()) + "-" + std::to_string(ticks) + "-" +
                    std::to_string(s_uNext++));
        std::filesystem::create_directories(m_folder);
    }

    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    std::string Folder() const { return m_folder.string(); }
    std::string PathOf(const std::string &szName) const { return (m_folder / szName).string(); }

    // kovr --virtual token.tok ARGS...
    KOVR_RUN Kovr(std::vector<std::string> args, const std::string &szInput = {}) const
    {
        args.insert(args.begin(), {"--virtual", "token.tok"});
        return RunKovr(Folder(), args, szInput);
    }
    // kovr ARGS... with no device options.
    KOVR_RUN Host(const std::vector<std::string> &args, const std::string &szInput = {}) const
    {
        return RunKovr(Folder(), args, szInput);
    }
    // A run that must succeed; its standard output.
    std::string Ok(const std::vector<std::string> &args, const std::string &szInput = {}) const
    {
        const KOVR_RUN run = Kovr(args, szInput);
        EXPECT_EQ(run.iExitCode, 0) << Describe(args) << "\n" << run.szErr;
        return run.szOut;
    }
    JSON_VALUE Json(const std::vector<std::string> &args, const std::string &szInput = {}) const
    {
        std::vector<std::string> withJson = args;
        withJson.push_back("--json");
        return ParseJson(Ok(withJson, szInput));
    }
    // Initialises token.tok with kPin1 and kPin2.
    void InitToken() const
    {
        const KOVR_RUN run = Kovr({"init", "--force"}, std::string(kPin1) + "\n" + kPin2 + "\n");
        ASSERT_EQ(run.iExitCode, 0) << run.szErr;
    }

    void WriteFile(const std::string &szName, const std::string &szData) const
    {
        std::ofstream out(PathOf(szName), std::ios::binary | std::ios::trunc);
        out << szData;
    }
    std::string ReadFile(const std::string &szName) const
    {
        std::ifstream in(PathOf(szName), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

public:
    static std::string Describe(const std::vector<std::string> &args)
    {
        std::string szText = "kovr";
        for (const std::string &szArg : args)
            szText += " " + szArg;
        return szText;
    }

private:
    std::filesystem::path m_folder;
};

} // namespace kovrand::test
