// SPDX-License-Identifier: BSD-2-Clause
// The token as the cipher's block engine: each block goes to the token's
// block command (0x15) with the key of one of its slots.
#pragma once

#include <cstdint>

#include "crypto/block_engine.h"
#include "device/hid_token_device.h"

namespace kovrand::api {

class CTokenBlockEngine final : public crypto::IBlockEngine {
public:
    CTokenBlockEngine(device::CHidTokenDevice &device, std::uint8_t bSlot)
        : m_Device(device), m_bSlot(bSlot)
    {
    }

    bool TransformBlock(std::uint8_t bDirection, std::uint8_t *pBlock) override
    {
        return m_Device.TeaBlock(bDirection, m_bSlot, pBlock).Ok();
    }

private:
    device::CHidTokenDevice &m_Device;
    const std::uint8_t m_bSlot;
};

} // namespace kovrand::api
