// Request frames for driving a CVirtualToken directly.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "crypto/md5.h"
#include "device/build_constants.h"
#include "emulator/virtual_token.h"

namespace kovrand::emulator::test {

inline void SealFrame(TokenFrame &frame)
{
    std::uint8_t bCheck = 0;
    for (std::size_t i = 1; i < kFrameSize - 1; ++i)
        bCheck ^= frame[i];
    frame[kFrameSize - 1] = bCheck;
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

inline std::array<std::uint8_t, 8> CodeOf(const std::string &szPin)
{
    std::uint8_t abDigest[16];
    crypto::Md5Digest(szPin.data(), szPin.size(), abDigest);
    std::array<std::uint8_t, 8> code{};
    std::memcpy(code.data(), abDigest, 8);
    return code;
}

// Command 13 or 14 for a PIN; 14 carries the XOR byte.
inline TokenFrame CodeFrame(std::uint8_t bCommand, std::uint8_t bLevel, const std::string &szPin)
{
    const auto code = CodeOf(szPin);
    std::uint8_t abData[9] = {};
    std::memcpy(abData, code.data(), 8);
    for (int i = 0; i < 8; ++i)
        abData[8] ^= abData[i];
    return Frame(bCommand, bLevel, 0, abData, bCommand == 0x0E ? 9 : 8);
}

// A well-formed initialisation frame, as the library builds it.
inline TokenFrame InitFrame(const std::string &szPin1, const std::string &szPin2, int iConfig,
                            int iCount1, int iCount2)
{
    std::uint8_t abData[64] = {};
    abData[0] = device::kInitMarker;
    const auto code1 = CodeOf(szPin1), code2 = CodeOf(szPin2);
    for (int i = 0; i < 8; ++i) {
        abData[1 + i] = code1[static_cast<std::size_t>(i)];
        abData[9] ^= code1[static_cast<std::size_t>(i)];
        abData[10 + i] = code2[static_cast<std::size_t>(i)];
        abData[18] ^= code2[static_cast<std::size_t>(i)];
    }
    abData[19] = static_cast<std::uint8_t>(iConfig);
    const unsigned uMask1 = (1u << iCount1) - 1, uMask2 = (1u << iCount2) - 1;
    abData[20] = static_cast<std::uint8_t>(iCount1);
    abData[21] = static_cast<std::uint8_t>(uMask1 >> 8);
    abData[22] = static_cast<std::uint8_t>(uMask1);
    abData[23] = static_cast<std::uint8_t>(iCount2);
    abData[24] = static_cast<std::uint8_t>(uMask2 >> 8);
    abData[25] = static_cast<std::uint8_t>(uMask2);
    abData[26] = device::kInitFixed1;
    abData[27] = device::kInitFixed2;
    return Frame(0x8D, device::kInitGuard1, device::kInitGuard2, abData, sizeof abData);
}

inline std::uint8_t Status(const TokenFrame &reply) { return reply[1]; }

} // namespace kovrand::emulator::test
