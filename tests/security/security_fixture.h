// A context opened on one factory-formatted virtual token with a seeded
// random generator, and the trace helpers the security tests share.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/md5.h"
#include "device/token_context.h"
#include "emulator/virtual_token_platform.h"
#include "kovrandapi.h"

namespace kovrand::test {

using emulator::COMMAND_TRIPLE;
using emulator::EXCHANGE_RECORD;

class SecurityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        emulator::TOKEN_OPTIONS options;
        options.qwRandomSeed = 0x5EC;
        m_pToken = m_platform.AddToken(options);
        m_pScope = m_platform.Install();
        ASSERT_EQ(kovr_CreateContext(&m_pContext, 0, 0), KOVR_OK);
        ASSERT_EQ(kovr_OpenDevice(m_pContext, 1, 0), KOVR_OK);
        m_platform.ClearTrace();
    }

    void TearDown() override
    {
        kovr_DeleteContext(m_pContext);
        m_pScope.reset();
    }

    CTokenContext &Context() { return *static_cast<CTokenContext *>(m_pContext); }

    // The commands of the last call after its context check (exchange 0).
    std::vector<COMMAND_TRIPLE> CommandsAfterCheck() const
    {
        std::vector<COMMAND_TRIPLE> commands = m_platform.Commands();
        EXPECT_FALSE(commands.empty());
        if (!commands.empty()) {
            EXPECT_EQ(commands.front(), (COMMAND_TRIPLE{1, 0, 0})) << "context check";
            commands.erase(commands.begin());
        }
        return commands;
    }

    // The exchanges of one command code, in order.
    std::vector<EXCHANGE_RECORD> ExchangesOf(std::uint8_t bCommand) const
    {
        std::vector<EXCHANGE_RECORD> records;
        for (const EXCHANGE_RECORD &record : m_platform.Trace())
            if (record.request[1] == bCommand)
                records.push_back(record);
        return records;
    }

    static std::array<std::uint8_t, 8> CodeOf(const void *pPin, std::size_t iLength)
    {
        std::uint8_t abDigest[crypto::kMd5DigestSize];
        crypto::Md5Digest(pPin, iLength, abDigest);
        std::array<std::uint8_t, 8> code{};
        std::copy(abDigest, abDigest + 8, code.begin());
        return code;
    }
    static std::array<std::uint8_t, 8> CodeOf(const std::string &szPin)
    {
        return CodeOf(szPin.data(), szPin.size());
    }

    emulator::CVirtualHidPlatform m_platform;
    emulator::TokenPtr m_pToken;
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
    KOVR_CONTEXT m_pContext = nullptr;
};

} // namespace kovrand::test
