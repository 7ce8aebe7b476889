// SPDX-License-Identifier: BSD-2-Clause
#include "security/token_random.h"

#include "crypto/secure_wipe.h"
#include "kovrandapi.h"

namespace kovrand::security {

namespace {

constexpr std::uint32_t kRandomBlockSize = 8;

// XORs iCount of the token's next random bytes into pBytes; on failure
// pBytes is left as it was.
std::uint32_t MixBlock(device::CHidTokenDevice &device, std::uint8_t *pBytes, std::uint32_t iCount)
{
    std::int32_t aiValues[kRandomBlockSize];
    const std::uint32_t dwResult = device.GetRandom(aiValues).dwStatus;
    if (dwResult == 0)
        for (std::uint32_t i = 0; i < iCount; ++i)
            pBytes[i] ^= std::uint8_t(aiValues[i]);
    crypto::SecureWipe(aiValues, sizeof aiValues);
    return dwResult;
}

} // namespace

std::uint32_t MixTokenRandom(CTokenContext &context, void *pRandomBuf, std::uint32_t uRandomLen)
{
    if (pRandomBuf == nullptr || uRandomLen == 0)
        return KOVR_E_INVALID_ARG;
    device::CHidTokenDevice &device = *context.m_pDevice;
    auto *pBytes = static_cast<std::uint8_t *>(pRandomBuf);
    const std::uint32_t nBlocks = uRandomLen / kRandomBlockSize;
    const std::uint32_t iTail = uRandomLen % kRandomBlockSize;

    for (std::uint32_t i = 0; i < nBlocks; ++i)
        if (const std::uint32_t dwResult =
                MixBlock(device, pBytes + i * kRandomBlockSize, kRandomBlockSize);
            dwResult != 0)
            return dwResult;

    // One more command closes every call, tail or none; its failure matters
    // only when it leaves tail bytes unmixed.
    const std::uint32_t dwResult = MixBlock(device, pBytes + nBlocks * kRandomBlockSize, iTail);
    return iTail != 0 ? dwResult : KOVR_OK;
}

} // namespace kovrand::security
