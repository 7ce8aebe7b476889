// SPDX-License-Identifier: BSD-2-Clause
// The shared token fixture with a seeded random generator, and the trace
// helpers the security tests add to it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/md5.h"
#include "support/token_fixture.h"

namespace kovrand::test {

using emulator::EXCHANGE_RECORD;

class SecurityTest : public TokenTest {
protected:
    emulator::TOKEN_OPTIONS FirstTokenOptions() const override
    {
        emulator::TOKEN_OPTIONS options;
        options.qwRandomSeed = 0x5EC;
        return options;
    }

    // The exchanges of one command code, in order.
    std::vector<EXCHANGE_RECORD> ExchangesOf(std::uint8_t bCommand) const
    {
        std::vector<EXCHANGE_RECORD> records;
        for (const EXCHANGE_RECORD &record : m_Platform.Trace())
            if (record.abRequest[1] == bCommand)
                records.push_back(record);
        return records;
    }

    // The code the library sends for a PIN.
    static std::array<std::uint8_t, 8> CodeOf(const void *pPin, std::size_t iLength)
    {
        std::uint8_t abDigest[crypto::kMd5DigestSize];
        crypto::Md5Digest(pPin, iLength, abDigest);
        std::array<std::uint8_t, 8> code{};
        std::copy(abDigest, abDigest + 8, code.begin());
        return code;
    }
    static std::array<std::uint8_t, 8> CodeOf(const std::string &strPin)
    {
        return CodeOf(strPin.data(), strPin.size());
    }
};

} // namespace kovrand::test
