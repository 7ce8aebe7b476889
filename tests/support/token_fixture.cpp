// SPDX-License-Identifier: BSD-2-Clause
#include "support/token_fixture.h"

namespace kovrand::test {

void TokenTest::SetUp()
{
    m_pToken = m_Platform.AddToken(FirstTokenOptions());
    m_pScope = InstallForTest(m_Platform);
    g_iTokenCursor = 1;
    ASSERT_EQ(kovr_CreateContext(&m_pContext, 0, 0), KOVR_OK);
    if (OpenInSetUp()) {
        ASSERT_EQ(kovr_OpenDevice(m_pContext, 1, 0), KOVR_OK);
    }
    m_Platform.ClearTrace();
}

void TokenTest::TearDown()
{
    if (m_bCheckOnTearDown && m_pToken) {
        EXPECT_TRUE(FileSystemConsistent(*m_pToken));
        if (m_pContext != nullptr && Context().m_hDevice != 0 && FileSystem().Ready()) {
            EXPECT_TRUE(CacheMatchesToken(Context(), *m_pToken));
        }
    }
    if (m_pContext != nullptr)
        kovr_DeleteContext(m_pContext);
    m_pContext = nullptr;
    m_pScope.reset();
}

KOVR_STATUS TokenTest::Reopen()
{
    kovr_CloseDevice(m_pContext);
    const KOVR_STATUS status = kovr_OpenDevice(m_pContext, 1, 0);
    m_Platform.ClearTrace();
    return status;
}

FILE_INFO TokenTest::DataFile(std::uint8_t bId, std::uint16_t wSize, std::uint8_t bReadLevel,
                              std::uint8_t bWriteLevel)
{
    FILE_INFO info{};
    info.bId = bId;
    info.wSize = wSize;
    info.bType = FILE_TYPE_DATA;
    info.bReadLevel = bReadLevel;
    info.bWriteLevel = bWriteLevel;
    return info;
}

FILE_INFO TokenTest::KeyFile(std::uint8_t bId, std::uint8_t bReadLevel, std::uint8_t bWriteLevel)
{
    FILE_INFO info = DataFile(bId, 16, bReadLevel, bWriteLevel);
    info.bType = FILE_TYPE_KEY;
    return info;
}

KOVR_STATUS TokenTest::CreateData(std::uint8_t bId, std::uint16_t wSize, std::uint8_t bReadLevel,
                                  std::uint8_t bWriteLevel)
{
    const FILE_INFO info = DataFile(bId, wSize, bReadLevel, bWriteLevel);
    return kovr_CreateFile(m_pContext, 0, &info, sizeof info);
}

KOVR_STATUS TokenTest::CreateKey(std::uint8_t bId, std::uint8_t bReadLevel,
                                 std::uint8_t bWriteLevel)
{
    const FILE_INFO info = KeyFile(bId, bReadLevel, bWriteLevel);
    return kovr_CreateFile(m_pContext, 0, &info, sizeof info);
}

void TokenTest::CreateSystemFiles()
{
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    ASSERT_EQ(CreateData(NAME_FILE_ID, kovrand::fs::kNameFileSize), KOVR_OK);
    ASSERT_EQ(kovr_CloseFile(m_pContext), KOVR_OK);
    ASSERT_EQ(CreateData(LABEL_FILE_ID, kovrand::fs::kLabelFileSize), KOVR_OK);
    ASSERT_EQ(kovr_CloseFile(m_pContext), KOVR_OK);
    m_Platform.ClearTrace();
}

KOVR_STATUS TokenTest::WriteFile(std::uint8_t bId, std::uint16_t wOffset,
                                 const std::vector<std::uint8_t> &data)
{
    FILE_INFO info{};
    if (const KOVR_STATUS status = kovr_OpenFile(m_pContext, 0, bId, &info, sizeof info);
        status != KOVR_OK)
        return status;
    std::uint16_t wWritten = 0;
    const KOVR_STATUS status =
        kovr_Write(m_pContext, 0, wOffset, data.data(), std::uint32_t(data.size()), &wWritten);
    if (status == KOVR_OK) {
        EXPECT_EQ(wWritten, data.size());
    }
    return status;
}

std::vector<std::uint8_t> TokenTest::ReadFile(std::uint8_t bId, std::uint16_t wOffset,
                                              std::uint16_t wLength, KOVR_STATUS *pStatus)
{
    FILE_INFO info{};
    KOVR_STATUS status = kovr_OpenFile(m_pContext, 0, bId, &info, sizeof info);
    std::vector<std::uint8_t> data(wLength);
    std::uint16_t wRead = 0;
    if (status == KOVR_OK)
        status = kovr_Read(m_pContext, 0, wOffset, data.data(), wLength, &wRead);
    if (pStatus != nullptr)
        *pStatus = status;
    if (status != KOVR_OK)
        return {};
    EXPECT_EQ(wRead, wLength);
    return data;
}

std::vector<COMMAND_TRIPLE> TokenTest::CommandsAfterCheck() const
{
    std::vector<COMMAND_TRIPLE> commands = m_Platform.Commands();
    EXPECT_FALSE(commands.empty());
    if (!commands.empty()) {
        EXPECT_EQ(commands.front(), (COMMAND_TRIPLE{1, 0, 0})) << "the context check";
        commands.erase(commands.begin());
    }
    return commands;
}

emulator::TokenPtr TokenTest::AddToken(const emulator::TOKEN_OPTIONS &options)
{
    return m_Platform.AddToken(options);
}

std::vector<COMMAND_TRIPLE> AreaRewrite(std::uint8_t bArea)
{
    std::vector<COMMAND_TRIPLE> commands = {{7, bArea, 0}};
    for (std::uint8_t i = 0; i < 8; ++i)
        commands.push_back({5, bArea, i});
    for (int i = 7; i >= 0; --i)
        commands.push_back({6, 0, std::uint8_t(i)});
    commands.push_back({7, 0, 1});
    return commands;
}

} // namespace kovrand::test
