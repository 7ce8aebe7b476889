// SPDX-License-Identifier: BSD-2-Clause
// PIN codes and the initialisation frame (command 0x8D), which carries both
// levels' codes, the configuration and the retry counts.
#include "device/hid_token_device.h"

#include <cstring>

#include "crypto/md5.h"
#include "crypto/secure_wipe.h"
#include "kovrandapi.h"

namespace kovrand::device {

// Turns PINs into 8-byte codes and packs two of them with the token's settings into one
// initialisation command. InitToken checks its numbers, hashes each PIN through PinToCode, adds a
// check byte per code and a bit mask per retry count, and hands the buffer to Command. Digest and
// buffer both hold code material, so each is wiped before its function returns.
void PinToCode(const void *pPin, std::size_t iPinLen, std::uint8_t *pCode)
{
    std::uint8_t abDigest[crypto::kMd5DigestSize];
    crypto::Md5Digest(pPin, iPinLen, abDigest);
    std::memcpy(pCode, abDigest, kCodeSize);
    crypto::SecureWipe(abDigest, sizeof abDigest);
}

COMMAND_RESULT CHidTokenDevice::InitToken(const char *szCode1, const char *szCode2, int iConfig,
                                          int iCount1, int iCount2)
{
    const auto bInRange = [](int iValue, int iMin, int iMax) {
        return iValue >= iMin && iValue <= iMax;
    };
    // Checked before any hashing or sending, and before the counts serve as shift widths below.
    if (!bInRange(iConfig, kMinConfig, kMaxConfig) ||
        !bInRange(iCount1, kMinRetryCount, kMaxRetryCount) ||
        !bInRange(iCount2, kMinRetryCount, kMaxRetryCount))
        return {KOVR_E_INVALID_ARG};
    std::uint8_t abData[init_at::kEnd] = {};
    abData[init_at::kMarker] = kInitMarker;
    auto putCode = [&](const char *szCode, std::size_t iAt, std::size_t iXorAt) {
        // A null PIN is hashed as empty text, so it still yields a code. The XOR check byte
        // accumulates from the zero that abData was initialised with.
        PinToCode(szCode != nullptr ? szCode : "", szCode != nullptr ? std::strlen(szCode) : 0,
                  abData + iAt);
        for (std::size_t i = 0; i < kCodeSize; ++i)
            abData[iXorAt] ^= abData[iAt + i];
    };
    putCode(szCode1, init_at::kCode1, init_at::kXor1);
    putCode(szCode2, init_at::kCode2, init_at::kXor2);
    abData[init_at::kConfig] = std::uint8_t(iConfig);
    auto putRetries = [&](int iCount, std::size_t iCountAt, std::size_t iMaskAt) {
        // Sets the lowest iCount bits: a count of 3 gives binary 111, stored high byte first as
        // 0x00, 0x07.
        const unsigned uMask = (1u << iCount) - 1;
        abData[iCountAt] = std::uint8_t(iCount);
        abData[iMaskAt] = std::uint8_t(uMask >> 8);
        abData[iMaskAt + 1] = std::uint8_t(uMask);
    };
    putRetries(iCount1, init_at::kCount1, init_at::kMask1);
    putRetries(iCount2, init_at::kCount2, init_at::kMask2);
    abData[init_at::kFixed1] = kInitFixed1;
    abData[init_at::kFixed2] = kInitFixed2;
    const COMMAND_RESULT result =
        Command(cmd::kInitToken, kInitGuard1, kInitGuard2, abData, sizeof abData);
    crypto::SecureWipe(abData, sizeof abData);
    return result;
}

} // namespace kovrand::device
