// SPDX-License-Identifier: BSD-2-Clause
// A context opened on one virtual token whose level-1 PIN is set and
// verified, with a key installed in one slot and the trace cleared.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/hid_token_device.h"
#include "device/token_context.h"
#include "emulator/virtual_token_platform.h"
#include "support/platform_route.h"
#include "kovrandapi.h"

namespace kovrand::test {

using emulator::COMMAND_TRIPLE;

// SetUp installs the virtual platform, opens the device, proves the PIN and then stores the key,
// each step relying on the one before. A failed assertion there ends the setup and the test body
// does not run.
class TokenTeaTest : public ::testing::Test {
protected:
    static constexpr std::uint8_t kSlot = 3;
    static constexpr const char *kKeyText = "0123456789abcdef";
    static constexpr const char *kPin = "4711";

    void SetUp() override
    {
        m_pToken = m_Platform.AddToken({.qwRandomSeed = 21});
        m_pToken->SetPin(1, kPin);
        m_pScope = InstallForTest(m_Platform);
        ASSERT_EQ(kovr_CreateContext(&m_pContext, 0, 0), KOVR_OK);
        ASSERT_EQ(kovr_OpenDevice(m_pContext, 1, 0), KOVR_OK);
        std::uint8_t abCode[8];
        device::PinToCode(kPin, std::strlen(kPin), abCode);
        ASSERT_EQ(Device().VerifyCode(1, abCode).dwStatus, 0u);
        ASSERT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_INSTALL, 0, 0, kSlot, kKeyText), KOVR_OK);
        // Comes last, so the trace holds only the commands of the test itself.
        m_Platform.ClearTrace();
    }

    void TearDown() override
    {
        // The context goes first, while the virtual platform is still installed; resetting the
        // scope before it would take the platform away from an open device.
        kovr_DeleteContext(m_pContext);
        m_pScope.reset();
    }

    // Needs the device opened in SetUp, since the pointer is dereferenced unchecked.
    device::CHidTokenDevice &Device() { return *ContextOf(m_pContext).m_pDevice; }

    emulator::CVirtualHidPlatform m_Platform{emulator::TraceMode::On};
    emulator::TokenPtr m_pToken;
    std::unique_ptr<CPlatformScope> m_pScope;
    KOVR_CONTEXT m_pContext = nullptr;
};

} // namespace kovrand::test
