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

// Each run is a process of its own, so what one run changes reaches the next only through
// token.tok in the test's folder.
class KovrToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel test programs apart, the clock a later program that gets
        // the same id, and the counter two fixtures of one process that read the same tick.
        static std::atomic<unsigned> s_uNext{0};
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        m_Folder = std::filesystem::temp_directory_path() /
                   ("kovrand-tool-" + std::to_string(::getpid()) + "-" + std::to_string(ticks) +
                    "-" + std::to_string(s_uNext++));
        std::filesystem::create_directories(m_Folder);
    }

    void TearDown() override
    {
        // With an error code remove_all does not throw, so a folder that cannot be deleted leaves
        // the test's result alone.
        std::error_code error;
        std::filesystem::remove_all(m_Folder, error);
    }

    std::string Folder() const { return m_Folder.string(); }
    std::string PathOf(const std::string &strName) const { return (m_Folder / strName).string(); }

    // kovr --virtual token.tok ARGS...
    KOVR_RUN Kovr(std::vector<std::string> args, const std::string &strInput = {}) const
    {
        // The device options go before the command: {"ls"} runs as --virtual token.tok ls. The
        // list is a copy, so the caller's stays as it was.
        args.insert(args.begin(), {"--virtual", "token.tok"});
        return RunKovr(Folder(), args, strInput);
    }
    // kovr ARGS... with no device options.
    KOVR_RUN Host(const std::vector<std::string> &args, const std::string &strInput = {}) const
    {
        return RunKovr(Folder(), args, strInput);
    }
    // A run that must succeed; its standard output.
    std::string Ok(const std::vector<std::string> &args, const std::string &strInput = {}) const
    {
        const KOVR_RUN run = Kovr(args, strInput);
        // ASSERT_EQ cannot be used in a function that returns a value; after a failed run the test
        // is marked failed but goes on with whatever was printed.
        EXPECT_EQ(run.iExitCode, 0) << Describe(args) << "\n" << run.strErr;
        return run.strOut;
    }
    JSON_VALUE Json(const std::vector<std::string> &args, const std::string &strInput = {}) const
    {
        std::vector<std::string> withJson = args;
        withJson.push_back("--json");
        return ParseJson(Ok(withJson, strInput));
    }
    // Initialises token.tok with kPin1 and kPin2.
    void InitToken() const
    {
        const KOVR_RUN run = Kovr({"init", "--force"}, std::string(kPin1) + "\n" + kPin2 + "\n");
        // A failure here returns from InitToken only; the calling test still runs its next lines.
        ASSERT_EQ(run.iExitCode, 0) << run.strErr;
    }

    void WriteFile(const std::string &strName, const std::string &strData) const
    {
        // Binary mode keeps Windows from turning \n into \r\n.
        std::ofstream out(PathOf(strName), std::ios::binary | std::ios::trunc);
        out << strData;
    }
    std::string ReadFile(const std::string &strName) const
    {
        // A file that cannot be opened reads as an empty string, not as an error.
        std::ifstream in(PathOf(strName), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

public:
    static std::string Describe(const std::vector<std::string> &args)
    {
        // Arguments are joined without quotes, so {"a b"} and {"a", "b"} look the same; good for
        // messages only.
        std::string strText = "kovr";
        for (const std::string &strArg : args)
            strText += " " + strArg;
        return strText;
    }

private:
    std::filesystem::path m_Folder;
};

} // namespace kovrand::test
