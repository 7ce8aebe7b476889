// SPDX-License-Identifier: BSD-2-Clause
#include "reliability/reliability_fixture.h"

#include "fs/access_levels.h"

namespace kovrand::test {

// Builds the populated token through the library's own calls and gives its files contents that can
// be computed again. The pattern depends on directory, file and position, so a test can tell whose
// bytes it got: file 5 in the root starts 86, 93, 100. Populate writes it, and DataFilesOnToken
// reads files back from token memory.
std::vector<std::uint8_t> FilePattern(std::uint8_t bDirId, std::uint8_t bFileId, std::size_t iSize)
{
    std::vector<std::uint8_t> bytes(iSize);
    for (std::size_t i = 0; i < iSize; ++i)
        bytes[i] = std::uint8_t(bDirId * 31 + bFileId * 17 + i * 7 + 1);
    return bytes;
}

FILE_CONTENTS DataFilesOnToken(const emulator::CVirtualToken &token)
{
    FILE_CONTENTS files;
    const TOKEN_FS_VIEW view = ReadTokenFs(token);
    // File identifier 0 marks a directory, and a key file has a slot instead of a chain, so
    // neither has bytes to collect.
    for (const fs::DIR_ENTRY &entry : view.vecEntries)
        if (entry.bFileId != 0 && !fs::IsKeyFile(entry))
            files[{entry.bDirId, entry.bFileId}] =
                FileDataOnToken(token, entry.bDirId, entry.bFileId);
    return files;
}

void ReliabilityTest::Populate()
{
    CreateSystemFiles();
    const auto fill = [&](std::uint8_t bDir, std::uint8_t bId, std::uint16_t wSize) {
        // Writes in the current directory; bDir only feeds the pattern, so each fill comes before
        // the directory is left.
        ASSERT_EQ(WriteFile(bId, 0, FilePattern(bDir, bId, wSize)), KOVR_OK);
    };
    FILE_INFO dir{};
    dir.bId = 0x20;
    ASSERT_EQ(kovr_CreateDir(m_pContext, 0, "abc", nullptr, &dir, sizeof dir), KOVR_OK);
    ASSERT_EQ(CreateData(1, 40), KOVR_OK);
    fill(0x20, 1, 40);
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    dir.bId = 0x21;
    ASSERT_EQ(kovr_CreateDir(m_pContext, DIR_BY_GUID, "g", kGuid, &dir, sizeof dir), KOVR_OK);
    ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
    ASSERT_EQ(CreateData(5, 20), KOVR_OK);
    fill(0, 5, 20);
    // File 9 has levels 1/1, so state 1 is held until it is written.
    SetSecurityState(1);
    ASSERT_EQ(CreateData(9, 100, 1, 1), KOVR_OK);
    fill(0, 9, 100);
    SetSecurityState(0);
    ASSERT_EQ(CreateKey(6), KOVR_OK);
    ASSERT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_INSTALL, 0, 0, 3, kSlotKey), KOVR_OK);
    ASSERT_EQ(kovr_CloseFile(m_pContext), KOVR_OK);
    ASSERT_TRUE(FileSystemConsistent(Token()));
    m_Platform.ClearTrace();
}

} // namespace kovrand::test
