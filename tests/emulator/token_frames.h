// SPDX-License-Identifier: BSD-2-Clause
// Request frames for driving a CVirtualToken directly.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "crypto/md5.h"
#include "device/build_constants.h"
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

// A well-formed initialisation frame, as the library builds it.
inline TokenFrame InitFrame(const std::string &strPin1, const std::string &strPin2, int iConfig,
                            int iCount1, int iCount2)
{
    namespace at = device::init_at;
    std::uint8_t abData[at::kEnd] = {};
    abData[at::kMarker] = device::kInitMarker;
    const auto code1 = CodeOf(strPin1), code2 = CodeOf(strPin2);
    for (std::size_t i = 0; i < code1.size(); ++i) {
        abData[at::kCode1 + i] = code1[i];
        abData[at::kXor1] ^= code1[i];
        abData[at::kCode2 + i] = code2[i];
        abData[at::kXor2] ^= code2[i];
    }
    abData[at::kConfig] = static_cast<std::uint8_t>(iConfig);
    const unsigned uMask1 = (1u << iCount1) - 1, uMask2 = (1u << iCount2) - 1;
    abData[at::kCount1] = static_cast<std::uint8_t>(iCount1);
    abData[at::kMask1] = static_cast<std::uint8_t>(uMask1 >> 8);
    abData[at::kMask1 + 1] = static_cast<std::uint8_t>(uMask1);
    abData[at::kCount2] = static_cast<std::uint8_t>(iCount2);
    abData[at::kMask2] = static_cast<std::uint8_t>(uMask2 >> 8);
    abData[at::kMask2 + 1] = static_cast<std::uint8_t>(uMask2);
    abData[at::kFixed1] = device::kInitFixed1;
    abData[at::kFixed2] = device::kInitFixed2;
    return Frame(device::cmd::kInitToken, device::kInitGuard1, device::kInitGuard2, abData,
                 sizeof abData);
}

inline std::uint8_t Status(const TokenFrame &reply) { return reply[1]; }

} // namespace kovrand::emulator::test
