// SPDX-License-Identifier: BSD-2-Clause
// A device table opened on one virtual token, with the trace cleared.
#pragma once

#include <gtest/gtest.h>

#include "device/hid_token_device.h"
#include "emulator/virtual_token_platform.h"

namespace kovrand::test {

// Scans for one emulated token, opens it before each test and closes it afterwards. The platform
// has to be installed before the device is constructed, because the device binds whichever one is
// current then. Clearing the trace comes last, so that a test sees only its own exchanges,
// numbered from 0.
class OpenDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pToken = m_Platform.AddToken({.qwRandomSeed = 7});
        m_pScope = m_Platform.Install();
        m_pDevice = std::make_unique<device::CHidTokenDevice>();
        std::uint32_t dwSelected = 0;
        ASSERT_EQ(m_pDevice->Enumerate(&dwSelected, 1, 0), 1u);
        std::uint32_t dwTokenId = 0;
        std::uint16_t wVersion = 0;
        platform::HidHandle hDevice = 0;
        ASSERT_EQ(m_pDevice->OpenToken(1, dwSelected, &dwTokenId, &wVersion, &hDevice), 0u);
        m_Platform.ClearTrace();
    }

    void TearDown() override { m_pDevice->CloseAll(); }

    std::vector<emulator::COMMAND_TRIPLE> Commands() const { return m_Platform.Commands(); }

    // Declared first so that it is destroyed last, after the device and the scope that use it.
    emulator::CVirtualHidPlatform m_Platform{emulator::TraceMode::On};
    emulator::TokenPtr m_pToken;
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
    std::unique_ptr<device::CHidTokenDevice> m_pDevice;
};

} // namespace kovrand::test
