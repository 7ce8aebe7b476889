// SPDX-License-Identifier: BSD-2-Clause
// Request frames for driving a CVirtualToken directly with any bytes a test
// needs. The frames as they must be, every command's and the initialisation
// frame, are written out in support/wire_frames.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "crypto/md5.h"
#include "device/token_report.h"
#include "emulator/virtual_token.h"

namespace kovrand::emulator::test {

inline void SealFrame(TokenFrame &frame)
{
    std::uint8_t bCheck = 0;
    for (std::size_t i = 1; i < platform::kFeatureBufferSize - 1; ++i)
        bCheck ^= frame[i];
    frame[platform::kFeatureBufferSize - 1] = bCheck;
}

inline TokenFrame Frame(std::uint8_t bCommand, std::uint8_t bP1 = 0, std::uint8_t bP2 = 0,
                        const std::uint8_t *pData = nullptr, std::size_t iLength = 0)
{
    TokenFrame frame{};
    frame[1] = bCommand;
    frame[2] = bP1;
    frame[3] = bP2;
    if (pData != nullptr)
        std::memcpy(frame.data() + 4, pData, iLength);
    SealFrame(frame);
    return frame;
}

inline TokenFrame Frame(std::uint8_t bCommand, std::uint8_t bP1, std::uint8_t bP2,
                        std::initializer_list<std::uint8_t> data)
{
    return Frame(bCommand, bP1, bP2, data.begin(), data.size());
}

inline std::array<std::uint8_t, 8> CodeOf(const std::string &strPin)
{
    std::uint8_t abDigest[16];
    crypto::Md5Digest(strPin.data(), strPin.size(), abDigest);
    std::array<std::uint8_t, 8> code{};
    std::memcpy(code.data(), abDigest, 8);
    return code;
}

// Command 13 or 14 for a PIN; 14 carries the XOR byte.
inline TokenFrame CodeFrame(std::uint8_t bCommand, std::uint8_t bLevel, const std::string &strPin)
{
    const auto code = CodeOf(strPin);
    std::uint8_t abData[9] = {};
    std::memcpy(abData, code.data(), 8);
    for (int i = 0; i < 8; ++i)
        abData[8] ^= abData[i];
    return Frame(bCommand, bLevel, 0, abData, bCommand == 0x0E ? 9 : 8);
}

inline std::uint8_t Status(const TokenFrame &reply) { return reply[1]; }

} // namespace kovrand::emulator::test
