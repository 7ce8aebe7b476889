// SPDX-License-Identifier: BSD-2-Clause
// TokenTest: the fixture of every room that works on a token through the
// library. SetUp puts a CVirtualHidPlatform in place with one factory-
// formatted virtual token (root only, no system files), resets the open
// cursor g_iTokenCursor to 1, creates a context and opens the token with
// mode 1; the trace starts empty. TearDown checks the token's file system
// (FileSystemConsistent, and CacheMatchesToken while the context's file
// system is loaded), deletes the context and restores the previous platform.
//
//   class MyTest : public kovrand::test::TokenTest {};
//   TEST_F(MyTest, Something) {
//       CreateSystemFiles();                             // name file and label, as initialisation
//       makes them ASSERT_EQ(CreateData(5, 20), KOVR_OK);           // data file 5 of 20 bytes,
//       levels 0 and 0 EXPECT_EQ(CommandsAfterCheck().size(), ...);     // the trace of the last
//       call
//   }
//
// Derived fixtures change the start by overriding FirstTokenOptions() (for
// example a blank token) or OpenInSetUp() (no context opened); tests that
// leave a token damaged on purpose set m_bCheckOnTearDown = false.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/token_context.h"
#include "fs/file_system.h"
#include "emulator/virtual_token_platform.h"
#include "kovrandapi.h"
#include "support/fs_check.h"
#include "support/platform_route.h"

namespace kovrand::test {

using emulator::COMMAND_TRIPLE;

class TokenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    virtual emulator::TOKEN_OPTIONS FirstTokenOptions() const { return {}; }
    virtual bool OpenInSetUp() const { return true; }

    CTokenContext &Context() { return ContextOf(m_pContext); }
    fs::CFileSystem &FileSystem() { return fs::FileSystemOf(Context()); }
    emulator::CVirtualToken &Token() { return *m_pToken; }

    // Closes the device and opens the first token again (mode 1), so that
    // the context's state comes from the token anew; the trace is cleared.
    KOVR_STATUS Reopen();

    // FILE_INFO records for kovr_CreateFile.
    static FILE_INFO DataFile(std::uint8_t bId, std::uint16_t wSize, std::uint8_t bReadLevel = 0,
                              std::uint8_t bWriteLevel = 0);
    static FILE_INFO KeyFile(std::uint8_t bId, std::uint8_t bReadLevel = 0,
                             std::uint8_t bWriteLevel = 0);
    KOVR_STATUS CreateData(std::uint8_t bId, std::uint16_t wSize, std::uint8_t bReadLevel = 0,
                           std::uint8_t bWriteLevel = 0);
    KOVR_STATUS CreateKey(std::uint8_t bId, std::uint8_t bReadLevel = 0,
                          std::uint8_t bWriteLevel = 0);

    // The name file 0xFF (128 bytes) and the label file 0xFE (32 bytes) in
    // the root, created as initialisation creates them; no file stays open
    // and the current directory is the root.
    void CreateSystemFiles();

    // Opens file bId of the current directory (mode 0) and writes or reads it.
    KOVR_STATUS WriteFile(std::uint8_t bId, std::uint16_t wOffset,
                          const std::vector<std::uint8_t> &data);
    std::vector<std::uint8_t> ReadFile(std::uint8_t bId, std::uint16_t wOffset,
                                       std::uint16_t wLength, KOVR_STATUS *pStatus = nullptr);

    // The security state, set on the token directly (no PIN involved).
    void SetSecurityState(int iState) { m_pToken->SetSecurityState(std::uint8_t(iState)); }

    // The commands since the trace was last cleared, with the context check
    // (command 1) at their head asserted and taken off.
    std::vector<COMMAND_TRIPLE> CommandsAfterCheck() const;

    // A second (third ...) token on the platform.
    emulator::TokenPtr AddToken(const emulator::TOKEN_OPTIONS &options = {});

    emulator::CVirtualHidPlatform m_Platform{emulator::TraceMode::On};
    emulator::TokenPtr m_pToken;
    std::unique_ptr<CPlatformScope> m_pScope;
    KOVR_CONTEXT m_pContext = nullptr;
    bool m_bCheckOnTearDown = true;
};

// The 18 commands of one memory write (WriteBlock of any block of the area):
// command 7 opening the rewrite, eight reads (command 5), eight writes
// (command 6) from block 7 down, the completing command 7.
std::vector<COMMAND_TRIPLE> AreaRewrite(std::uint8_t bArea);

} // namespace kovrand::test
