// SPDX-License-Identifier: BSD-2-Clause
// One virtual token taken through the whole C API in the order an
// application uses it: a context, the token opened and initialised, PINs,
// directories, files in both pools, keys, keyed hashing, the cipher, the
// properties, and the end of the session; then a new session finds what the
// first one left. The token's file system is checked after every step.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "device/token_context.h"
#include "emulator/virtual_token_platform.h"
#include "kovrandapi.h"
#include "support/fs_check.h"
#include "support/platform_route.h"

namespace kovrand::test {
namespace {

// Drives one virtual token through the C API in a single long test, where later steps build on
// earlier ones. The security state, the current directory, the ids picked and the free space all
// carry over from block to block, so a step that is added or moved can change figures expected
// further down. Results are checked through the API, against host calculations, and by looking
// into the emulated token through m_pToken. A second context then reads what the first one stored.
constexpr const char *kUserPin = "4711-user";
constexpr const char *kAdminPin = "admin-0815";
constexpr const char *kNewUserPin = "user-2";
constexpr const char *kKeysGuidText = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
// The same GUID in bytes. The first three fields are little-endian, so 6B29FC40 becomes 40 FC 29
// 6B and CA47 becomes 47 CA, while the last eight bytes keep the order of the text.
constexpr std::uint8_t kKeysGuid[16] = {0x40, 0xFC, 0x29, 0x6B, 0x47, 0xCA, 0x67, 0x10,
                                        0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
// Exactly 16 characters, the key length given to the host's TEA call.
constexpr const char *kSlotKeyText = "sixteen-byte-key";

class WholeApiScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pToken = m_Platform.AddToken({.qwRandomSeed = 0x5CE});
        m_pScope = InstallForTest(m_Platform);
        // This is a global and outlives the fixture, so it is set again for each test.
        g_iTokenCursor = 1;
    }

    // Notes a failure without ending the test; the step's name tells which change came before it.
    void Consistent(const char *szStep)
    {
        EXPECT_TRUE(FileSystemConsistent(*m_pToken)) << "after " << szStep;
    }

    // Starts from -1, which none of the expected values equals, so a failed call does not pass for
    // a real figure.
    std::int32_t Int(KOVR_CONTEXT pContext, std::int32_t iProperty)
    {
        std::int32_t iValue = -1;
        EXPECT_EQ(kovr_GetProperty(pContext, iProperty, 0, &iValue, 4), KOVR_OK) << iProperty;
        return iValue;
    }

    // Byte 4 of the status is the level reached: in this test 1 after the user PIN, 2 after the
    // admin PIN and 0 after a reset.
    std::uint8_t SecurityState(KOVR_CONTEXT pContext)
    {
        std::uint8_t abStatus[15] = {};
        EXPECT_EQ(kovr_GetProperty(pContext, PROP_TOKEN_STATUS, 0, abStatus, sizeof abStatus),
                  KOVR_OK);
        return abStatus[4];
    }

    // Steps by 7 modulo 256, so seed 3 gives 3, 10, 17 and, at index 37, 262 - 256 = 6. As 7 is
    // odd, no value comes twice within 256 bytes, and data shifted by less than that shows up.
    static std::vector<std::uint8_t> Pattern(std::size_t iSize, std::uint8_t bSeed)
    {
        std::vector<std::uint8_t> data(iSize);
        for (std::size_t i = 0; i < iSize; ++i)
            data[i] = std::uint8_t(bSeed + 7 * i);
        return data;
    }

    // Writes a whole data file through an open with mode 0, reads it back
    // through a read-only open.
    static void WriteAndReadBack(KOVR_CONTEXT pContext, std::uint8_t bId,
                                 const std::vector<std::uint8_t> &data)
    {
        FILE_INFO info{};
        // A failed ASSERT in this helper leaves only the helper; the test that called it goes on.
        ASSERT_EQ(kovr_OpenFile(pContext, 0, bId, &info, sizeof info), KOVR_OK);
        ASSERT_EQ(info.wSize, data.size());
        std::uint16_t wCount = 0;
        ASSERT_EQ(kovr_Write(pContext, 0, 0, data.data(), std::uint32_t(data.size()), &wCount),
                  KOVR_OK);
        EXPECT_EQ(wCount, data.size());
        ASSERT_EQ(kovr_CloseFile(pContext), KOVR_OK);

        ASSERT_EQ(kovr_OpenFile(pContext, OPEN_READ_ONLY, bId, &info, sizeof info), KOVR_OK);
        std::vector<std::uint8_t> back(data.size());
        ASSERT_EQ(kovr_Read(pContext, 0, 0, back.data(), std::uint32_t(back.size()), &wCount),
                  KOVR_OK);
        EXPECT_EQ(back, data);
        // The write above went through, so it is the read-only open that refuses this one and not
        // the file's write level.
        EXPECT_EQ(kovr_Write(pContext, 0, 0, data.data(), 1, &wCount), KOVR_E_REFUSED)
            << "opened read-only";
        ASSERT_EQ(kovr_CloseFile(pContext), KOVR_OK);
    }

    // Hands the status back through a pointer, because an expected refusal is tested with it too.
    // On failure the vector is empty.
    static std::vector<std::uint8_t> ReadWhole(KOVR_CONTEXT pContext, std::uint8_t bId,
                                               KOVR_STATUS *pStatus)
    {
        FILE_INFO info{};
        *pStatus = kovr_OpenFile(pContext, 0, bId, &info, sizeof info);
        if (*pStatus != KOVR_OK)
            return {};
        std::vector<std::uint8_t> data(info.wSize);
        std::uint16_t wRead = 0;
        *pStatus = kovr_Read(pContext, 0, 0, data.data(), info.wSize, &wRead);
        // Closes after a failed read as well. The result is dropped so that the status of the read
        // is the one reported.
        kovr_CloseFile(pContext);
        return *pStatus == KOVR_OK ? data : std::vector<std::uint8_t>{};
    }

    emulator::CVirtualHidPlatform m_Platform{emulator::TraceMode::On};
    emulator::TokenPtr m_pToken;
    std::unique_ptr<CPlatformScope> m_pScope;
};

// ASSERT guards the steps that later ones build on; EXPECT notes a failure and lets the test
// continue.
TEST_F(WholeApiScenario, OneTokenThroughEveryFunction)
{
    EXPECT_EQ(kovr_GetLibVersion(), KOVR_LIB_VERSION);

    // --- A session: context, token, initialisation.
    KOVR_CONTEXT pContext = nullptr;
    ASSERT_EQ(kovr_CreateContext(&pContext, 0, 0), KOVR_OK);
    // The context exists but has no token, and that is enough for the refusal; the same call
    // succeeds once the token is open.
    EXPECT_EQ(kovr_Cleanup(pContext, 0), KOVR_E_BAD_CONTEXT) << "no token open yet";
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    EXPECT_EQ(kovr_Cleanup(pContext, 0), KOVR_OK);

    TOKEN_INIT_PARAMS params{kUserPin, kAdminPin, 5, 3};
    ASSERT_EQ(kovr_SetProperty(pContext, PROP_INITIALIZE, 0, &params, sizeof params), KOVR_OK);
    Consistent("initialisation");
    // The starting figures for the sums further down: 496 - 12 * 16 - 16 = 288 in the open pool,
    // and 992 - 16 = 976 in the protected one.
    EXPECT_EQ(Int(pContext, PROP_FREE_OPEN), 288);
    EXPECT_EQ(Int(pContext, PROP_FREE_PROTECTED), 976);

    // --- PINs.
    EXPECT_EQ(kovr_Verify(pContext, 0, "wrong", 5), KOVR_E_REFUSED);
    // One wrong attempt does not block the PIN. The second argument selects the code, 0 for the
    // user PIN and 1 for the admin PIN.
    ASSERT_EQ(kovr_Verify(pContext, 0, kUserPin, std::int32_t(std::strlen(kUserPin))), KOVR_OK);
    EXPECT_EQ(SecurityState(pContext), 1);
    // Only the new code is passed. The two calls after it show that the old one has stopped
    // working and the new one has taken over.
    ASSERT_EQ(kovr_ChangeCode(pContext, 0, kNewUserPin, std::int32_t(std::strlen(kNewUserPin))),
              KOVR_OK);
    EXPECT_EQ(kovr_Verify(pContext, 0, kUserPin, std::int32_t(std::strlen(kUserPin))),
              KOVR_E_REFUSED);
    ASSERT_EQ(kovr_Verify(pContext, 0, kNewUserPin, std::int32_t(std::strlen(kNewUserPin))),
              KOVR_OK);
    // Level 2 is needed from here on, because the protected file below can be read and written
    // only at that level.
    ASSERT_EQ(kovr_Verify(pContext, 1, kAdminPin, std::int32_t(std::strlen(kAdminPin))), KOVR_OK);
    EXPECT_EQ(SecurityState(pContext), 2);

    // --- Directories: one by name, one by GUID text and name, ids picked.
    FILE_INFO dirInfo{};
    ASSERT_EQ(kovr_CreateDir(pContext, DIR_AUTO_ID, "docs", nullptr, &dirInfo, sizeof dirInfo),
              KOVR_OK);
    // The id that was picked comes back in dirInfo, which the next calls use again, so it is
    // copied first.
    const std::uint8_t bDocs = dirInfo.bId;
    EXPECT_EQ(bDocs, 0x90);
    // Creating "docs" also made it the current directory, so this attempt is made below the root.
    // The change to id 0 afterwards goes back to the root.
    EXPECT_EQ(kovr_CreateDir(pContext, DIR_AUTO_ID, "x", nullptr, &dirInfo, sizeof dirInfo),
              KOVR_E_NOT_SUPPORTED)
        << "only from the root";
    ASSERT_EQ(kovr_ChangeDir(pContext, 0, 0, nullptr), KOVR_OK);
    ASSERT_EQ(kovr_CreateDir(pContext, DIR_AUTO_ID | DIR_BY_GUID_TEXT, "keys", kKeysGuidText,
                             &dirInfo, sizeof dirInfo),
              KOVR_OK);
    const std::uint8_t bKeys = dirInfo.bId;
    EXPECT_EQ(bKeys, 0x91);
    Consistent("directories");

    // 0xEE is neither directory's id, so a call that wrote nothing would be noticed.
    std::uint8_t bCurrent = 0xEE;
    ASSERT_EQ(kovr_ChangeDir(pContext, DIR_BY_NAME, 0, "docs"), KOVR_OK);
    ASSERT_EQ(kovr_GetCurrentDir(pContext, 0, &bCurrent, 0, 0), KOVR_OK);
    EXPECT_EQ(bCurrent, bDocs);
    // Works with "docs" as the current directory: there is no need to go through the root first.
    ASSERT_EQ(kovr_ChangeDir(pContext, DIR_BY_GUID, 0, kKeysGuid), KOVR_OK);
    ASSERT_EQ(kovr_GetCurrentDir(pContext, 0, &bCurrent, 0, 0), KOVR_OK);
    EXPECT_EQ(bCurrent, bKeys);

    // --- Files in "docs": an open one and a protected one across area 3 and 4.
    ASSERT_EQ(kovr_ChangeDir(pContext, DIR_BY_GUID_TEXT, 0, "6b29fc40ca471067b31d00dd010662da"),
              KOVR_OK);
    // The GUID text used just before has no braces or dashes and is in lower case, so that form is
    // accepted as well.
    ASSERT_EQ(kovr_ChangeDir(pContext, DIR_BY_NAME, 0, "docs"), KOVR_OK);
    FILE_INFO fileInfo{};
    // Both levels are left at 0, which puts this file in the open pool. Its 200 bytes take 13
    // units of 16.
    fileInfo.bId = 1;
    fileInfo.wSize = 200;
    fileInfo.bType = FILE_TYPE_DATA;
    ASSERT_EQ(kovr_CreateFile(pContext, 0, &fileInfo, sizeof fileInfo), KOVR_OK);
    // Creating a file leaves it open, hence the close.
    ASSERT_EQ(kovr_CloseFile(pContext), KOVR_OK);
    fileInfo.bId = 2;
    fileInfo.wSize = 700;
    // The levels of 2 put this file in the protected pool. The type is still set from file 1.
    fileInfo.bReadLevel = 2;
    fileInfo.bWriteLevel = 2;
    ASSERT_EQ(kovr_CreateFile(pContext, 0, &fileInfo, sizeof fileInfo), KOVR_OK);
    EXPECT_EQ(kovr_CreateFile(pContext, 0, &fileInfo, sizeof fileInfo), KOVR_E_EXISTS);
    // Different seeds, so that the contents of one file cannot pass for the other's.
    const std::vector<std::uint8_t> openData = Pattern(200, 3), secretData = Pattern(700, 11);
    WriteAndReadBack(pContext, 1, openData);
    WriteAndReadBack(pContext, 2, secretData);
    Consistent("files");

    FILE_INFO reported{};
    ASSERT_EQ(kovr_GetFileInfo(pContext, 0, 2, 0, &reported, 0), KOVR_OK);
    EXPECT_EQ(reported.wSize, 700);
    EXPECT_EQ(reported.bType, FILE_TYPE_DATA);
    EXPECT_EQ(reported.bReadLevel, 2);
    std::vector<int> listed;
    // The index runs until the call fails. Comparing the list then catches a walk that stopped
    // early or went too far.
    for (std::uint32_t i = 0; kovr_Directory(pContext, 0, i, &reported, 0) == KOVR_OK; ++i)
        listed.push_back(reported.bId);
    EXPECT_EQ(listed, (std::vector<int>{1, 2}));

    // A scratch file comes and goes; its units return.
    fileInfo = {};
    // The struct was cleared first. With the levels of 2 left in it, the file would go to the
    // protected pool and the open figure would not move.
    fileInfo.bId = 3;
    fileInfo.wSize = 30;
    fileInfo.bType = FILE_TYPE_DATA;
    const std::int32_t iOpenFree = Int(pContext, PROP_FREE_OPEN);
    ASSERT_EQ(kovr_ChangeDir(pContext, 0, bDocs, nullptr), KOVR_OK);
    ASSERT_EQ(kovr_CreateFile(pContext, 0, &fileInfo, sizeof fileInfo), KOVR_OK);
    // 30 bytes take two whole units, 32 bytes.
    EXPECT_EQ(Int(pContext, PROP_FREE_OPEN), iOpenFree - 32);
    ASSERT_EQ(kovr_ChangeDir(pContext, 0, bDocs, nullptr), KOVR_OK);
    ASSERT_EQ(kovr_DeleteFile(pContext, 0, 3), KOVR_OK);
    EXPECT_EQ(Int(pContext, PROP_FREE_OPEN), iOpenFree);
    Consistent("scratch file");

    // --- Keys: two key files hold a key's HMAC states; a slot holds a cipher key.
    const std::string strHmacKey = "the application's HMAC key";
    const std::string strMessage = "a message the token signs";
    std::uint8_t abInner[16], abOuter[16], abHostDigest[16];
    // The host computes the digest and also the key's inner and outer MD5 states. The token gets
    // only these two states, which is enough to compute an HMAC without the key itself.
    MD5_HMAC(strMessage.data(), std::uint32_t(strMessage.size()), strHmacKey.data(),
             std::uint32_t(strHmacKey.size()), abInner, abOuter, abHostDigest);
    ASSERT_EQ(kovr_ChangeDir(pContext, 0, bKeys, nullptr), KOVR_OK);
    // File 1 gets the inner state and file 2 the outer one, the order in which the hashing calls
    // below name them. The ids do not clash with files 1 and 2 in "docs", since this is another
    // directory.
    for (std::uint8_t bId : {1, 2}) {
        FILE_INFO keyInfo{};
        keyInfo.bId = bId;
        keyInfo.wSize = 16;
        keyInfo.bType = FILE_TYPE_KEY;
        ASSERT_EQ(kovr_CreateFile(pContext, 0, &keyInfo, sizeof keyInfo), KOVR_OK);
        std::uint16_t wWritten = 0;
        ASSERT_EQ(kovr_Write(pContext, 0, 0, bId == 1 ? abInner : abOuter, 16, &wWritten), KOVR_OK);
    }
    EXPECT_EQ(m_pToken->KeyTable()[23] != 0 && m_pToken->KeyTable()[22] != 0, true)
        << "key files take the highest free slots";
    ASSERT_EQ(kovr_TEA_KeyMgr(pContext, KEYMGR_INSTALL, 0, 0, 0, kSlotKeyText), KOVR_OK);
    // An occupied slot is not overwritten, not even with the same key.
    EXPECT_EQ(kovr_TEA_KeyMgr(pContext, KEYMGR_INSTALL, 0, 0, 0, kSlotKeyText), KOVR_E_SLOT_IN_USE);
    Consistent("keys");

    // --- Keyed hashing by the token, both ways, against the host.
    std::uint8_t abDigest[16] = {};
    ASSERT_EQ(kovr_MD5_HMAC(pContext, 1, 2, strMessage.data(), std::uint32_t(strMessage.size()),
                            abDigest),
              KOVR_OK);
    EXPECT_EQ(0, std::memcmp(abDigest, abHostDigest, 16));
    FILE_INFO keyFile{};
    // kovr_HashToken is given only file 2 by number; the inner state comes from the file that is
    // open, so file 1 has to be opened first.
    ASSERT_EQ(kovr_OpenFile(pContext, 0, 1, &keyFile, sizeof keyFile), KOVR_OK);
    EXPECT_EQ(keyFile.bType, FILE_TYPE_KEY);
    // The buffer already holds the right digest from the call before. Without clearing it, a call
    // that wrote nothing would pass.
    std::memset(abDigest, 0, sizeof abDigest);
    std::uint32_t uDigestLen = 0;
    ASSERT_EQ(kovr_HashToken(pContext, HASH_HMAC_MD5, 2, strMessage.data(),
                             std::uint32_t(strMessage.size()), abDigest, 0, &uDigestLen),
              KOVR_OK);
    EXPECT_EQ(uDigestLen, 16u);
    EXPECT_EQ(0, std::memcmp(abDigest, abHostDigest, 16));
    std::uint8_t abHash[16];
    // The comparisons above only show that token and host agree. This known MD5 value checks the
    // host's hash on its own.
    MD5_Hash("abc", 3, abHash);
    EXPECT_EQ(abHash[0], 0x90); // 900150983cd24fb0...
    EXPECT_EQ(abHash[15], 0x72);

    // --- Random bytes and the cipher: token slot and host key agree.
    std::array<std::uint8_t, 40> random{};
    ASSERT_EQ(kovr_GenRandom(pContext, 0, random.data(), std::uint32_t(random.size())), KOVR_OK);
    // Forty random bytes that are all zero would have a chance of 1 in 2^320, so equality would
    // mean that the buffer was not filled.
    EXPECT_NE(random, (std::array<std::uint8_t, 40>{}));
    const std::string strPlain = "the plaintext of the scenario";
    const std::int32_t iPlainLen = std::int32_t(strPlain.size());
    std::uint32_t uTextLen = 0;
    // With no output buffer the call only reports the length, which then sizes both buffers.
    ASSERT_EQ(kovr_TEA(pContext, TEA_ENCRYPT, 0, strPlain.data(), &iPlainLen, nullptr, &uTextLen),
              KOVR_OK);
    std::vector<char> tokenText(uTextLen + 1), hostText(uTextLen + 1);
    ASSERT_EQ(kovr_TEA(pContext, TEA_ENCRYPT, 0, strPlain.data(), &iPlainLen, tokenText.data(),
                       &uTextLen),
              KOVR_OK);
    // Encrypts the same text on the host with the key installed in slot 0, so equal results show
    // that the slot holds that key.
    ASSERT_EQ(
        TEA(TEA_ENCRYPT, kSlotKeyText, 16, strPlain.data(), &iPlainLen, hostText.data(), &uTextLen),
        KOVR_OK);
    // The buffers start as zeros and are compared whole, so the spare last byte has to match too.
    EXPECT_EQ(tokenText, hostText);
    const std::int32_t iTextLen = std::int32_t(uTextLen);
    // TEA works in blocks of 8 bytes, so there is room for one block beyond the 29 characters: 37
    // bytes.
    std::vector<char> decrypted(strPlain.size() + 8);
    std::uint32_t uPlainLen = 0;
    ASSERT_EQ(kovr_TEA(pContext, TEA_DECRYPT, 0, tokenText.data(), &iTextLen, decrypted.data(),
                       &uPlainLen),
              KOVR_OK);
    EXPECT_EQ(std::string(decrypted.data(), uPlainLen), strPlain);

    // --- Properties.
    const char szLabel[] = "scenario token";
    // The terminating null is not sent, so the label is 14 bytes long.
    ASSERT_EQ(kovr_SetProperty(pContext, PROP_LABEL, 0, (void *)szLabel, sizeof szLabel - 1),
              KOVR_OK);
    std::uint8_t abLabel[32];
    ASSERT_EQ(kovr_GetProperty(pContext, PROP_LABEL, 0, abLabel, sizeof abLabel), KOVR_OK);
    // A label is read back as 32 bytes, here the 14 that were sent followed by 18 zeros.
    std::uint8_t abExpectedLabel[32] = {};
    std::memcpy(abExpectedLabel, szLabel, sizeof szLabel - 1);
    EXPECT_EQ(0, std::memcmp(abLabel, abExpectedLabel, 32));

    char szName[16] = {};
    // The name and the GUID are those of the current directory, so each query is preceded by a
    // change to the right one.
    ASSERT_EQ(kovr_ChangeDir(pContext, 0, bDocs, nullptr), KOVR_OK);
    ASSERT_EQ(kovr_GetProperty(pContext, PROP_DIR_NAME, 0, szName, sizeof szName), KOVR_OK);
    EXPECT_STREQ(szName, "docs");
    std::uint8_t abGuid[16] = {};
    ASSERT_EQ(kovr_ChangeDir(pContext, 0, bKeys, nullptr), KOVR_OK);
    ASSERT_EQ(kovr_GetProperty(pContext, PROP_DIR_GUID, 0, abGuid, sizeof abGuid), KOVR_OK);
    EXPECT_EQ(0, std::memcmp(abGuid, kKeysGuid, 16));

    // Open pool: system files 12 units, file 1 13; protected: file 2 44.
    EXPECT_EQ(Int(pContext, PROP_FREE_OPEN), 496 - 25 * 16 - 16);
    // 700 bytes take 44 units, or 704 bytes, which leaves 992 - 704 - 16 = 272. In the open pool
    // 12 + 13 = 25 units leave 496 - 400 - 16 = 80. The two key files appear in neither sum.
    EXPECT_EQ(Int(pContext, PROP_FREE_PROTECTED), 992 - 44 * 16 - 16);
    std::uint8_t abSpace[32] = {};
    ASSERT_EQ(kovr_GetProperty(pContext, PROP_SPACE_INFO, 0, abSpace, sizeof abSpace), KOVR_OK);
    std::int32_t iBoth = 0;
    // Copied out because a byte array need not be aligned for a 32-bit read. The figure is both
    // pools together, 80 + 272 = 352.
    std::memcpy(&iBoth, abSpace + 4, 4);
    EXPECT_EQ(iBoth, (496 - 25 * 16 - 16) + (992 - 44 * 16 - 16));
    // The size of both pools before anything is taken off: 496 + 992.
    EXPECT_EQ(Int(pContext, PROP_CAPACITY), 1488);
    EXPECT_EQ(Int(pContext, PROP_CONSTANT), 3);
    std::uint8_t abVersion[4] = {};
    ASSERT_EQ(kovr_GetProperty(pContext, PROP_VERSION, 0, abVersion, 4), KOVR_OK);
    EXPECT_EQ(abVersion[0], 1);
    EXPECT_EQ(abVersion[2], 16);
    std::uint32_t adwSerial[2] = {};
    ASSERT_EQ(kovr_GetProperty(pContext, PROP_SERIAL, 0, adwSerial, sizeof adwSerial), KOVR_OK);
    EXPECT_EQ(adwSerial[0], 0x89ABCDEFu);
    // The second word comes back XORed with the first, here 0x88888888; another XOR with the first
    // gives 0x01234567.
    EXPECT_EQ(adwSerial[1], 0x01234567u ^ 0x89ABCDEFu);
    ASSERT_EQ(kovr_SetProperty(pContext, PROP_FLAG_ON, 0, nullptr, 0), KOVR_OK);
    // Eight different bytes, so a value stored in reverse order would not match.
    std::uint8_t abValue[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    ASSERT_EQ(kovr_SetProperty(pContext, PROP_TOKEN_VALUE, 0, abValue, 8), KOVR_OK);
    // Looks at the token's own state, so the two calls are not judged by their return codes alone.
    EXPECT_EQ(m_pToken->Flag(), 1);
    EXPECT_EQ(m_pToken->Value(), (std::array<std::uint8_t, 8>{8, 7, 6, 5, 4, 3, 2, 1}));
    Consistent("properties");

    // --- Tidying up: the key directory goes with its key files' slots.
    ASSERT_EQ(kovr_DeleteDir(pContext, DIR_BY_NAME, 0, "keys"), KOVR_OK);
    // The directory was deleted with both key files still in it, and slots 23 and 22 were cleared
    // along with them.
    EXPECT_EQ(m_pToken->KeyTable()[23], 0);
    EXPECT_EQ(m_pToken->KeyTable()[22], 0);
    EXPECT_NE(m_pToken->KeyTable()[0], 0) << "a slot key belongs to no file";
    EXPECT_EQ(kovr_ChangeDir(pContext, 0, bKeys, nullptr), KOVR_E_NO_DIRECTORY);
    // The key in slot 0 outlived the directory and has to be deleted by its slot.
    ASSERT_EQ(kovr_TEA_KeyMgr(pContext, KEYMGR_DELETE, 0, 0, 0, nullptr), KOVR_OK);
    Consistent("deleting the key directory");

    // --- The end of the session: the security state goes, then the token.
    ASSERT_EQ(kovr_ResetSecurityState(pContext, 0), KOVR_OK);
    EXPECT_EQ(SecurityState(pContext), 0);
    ASSERT_EQ(kovr_ChangeDir(pContext, 0, bDocs, nullptr), KOVR_OK);
    KOVR_STATUS status = KOVR_OK;
    // File 2 is protected by its read level and not by its directory: changing to "docs" still
    // works without a PIN.
    EXPECT_TRUE(ReadWhole(pContext, 2, &status).empty());
    EXPECT_EQ(status, KOVR_E_REFUSED) << "level 2 needs the admin PIN again";
    ASSERT_EQ(kovr_CloseDevice(pContext), KOVR_OK);
    // The buffer and size are valid, so the error can only come from the closed token. The context
    // itself lasts until it is deleted.
    EXPECT_EQ(kovr_GetProperty(pContext, PROP_CONSTANT, 0, abValue, 4), KOVR_E_BAD_CONTEXT);
    EXPECT_EQ(kovr_CloseDevice(pContext), KOVR_E_BAD_CONTEXT);
    ASSERT_EQ(kovr_DeleteContext(pContext), KOVR_OK);
    Consistent("the first session");

    // --- A second session finds the files, the label and the codes.
    KOVR_CONTEXT pSecond = nullptr;
    ASSERT_EQ(kovr_CreateContext(&pSecond, 0, 0), KOVR_OK);
    ASSERT_EQ(kovr_OpenDevice(pSecond, 1, 0), KOVR_OK);
    ASSERT_EQ(kovr_GetProperty(pSecond, PROP_LABEL, 0, abLabel, sizeof abLabel), KOVR_OK);
    EXPECT_EQ(0, std::memcmp(abLabel, abExpectedLabel, 32));
    ASSERT_EQ(kovr_ChangeDir(pSecond, DIR_BY_NAME, 0, "docs"), KOVR_OK);
    // Read before any PIN is given, because file 1 needs no level. The status is not looked at: a
    // failure gives an empty vector, which cannot equal openData.
    EXPECT_EQ(ReadWhole(pSecond, 1, &status), openData);
    // The new session starts without the level the first one had, so the admin PIN must come
    // before file 2 is read.
    ASSERT_EQ(kovr_Verify(pSecond, 1, kAdminPin, std::int32_t(std::strlen(kAdminPin))), KOVR_OK);
    EXPECT_EQ(ReadWhole(pSecond, 2, &status), secretData);
    ASSERT_EQ(kovr_CloseDevice(pSecond), KOVR_OK);
    ASSERT_EQ(kovr_DeleteContext(pSecond), KOVR_OK);
    // A null context has an error of its own, not the KOVR_E_BAD_CONTEXT given for a context
    // without a token.
    EXPECT_EQ(kovr_DeleteContext(nullptr), KOVR_E_DEVICE_TABLE);
    Consistent("the second session");
}

} // namespace
} // namespace kovrand::test
