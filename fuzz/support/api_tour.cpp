// SPDX-License-Identifier: BSD-2-Clause
#include "support/api_tour.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace kovrand::fuzz {

namespace {

// Drives the library's exports through fixed scripts whose results are mostly ignored. ListCurrent
// takes a snapshot of the current directory and ReadFiles walks it, so both need the right
// directory to be current when they are called. The tours share no data of their own: what passes
// from one call to the next is the context, with its current directory and open file, which is why
// the order of calls matters. RunSecurityTour presents the same PINs that RunPropertyTour sets
// when it initialises the token.
constexpr int kMaxListed = 110;    // more than a directory table can hold
constexpr int kMaxDirsVisited = 4; // enough to reach files in directories

// A copy of what one directory held. The ids in it name entries of that directory, so they are
// used only while it is current or after returning to it.
struct LISTING {
    std::vector<std::uint8_t> vecDirs;
    std::vector<FILE_INFO> vecFiles;
};

// Asks for entries by index from 0 and stops at the first refusal; if index 0 is refused the
// listing is empty. A token that answers every index is cut off after 110 entries. Duplicates are
// kept, and entries of other types are dropped.
LISTING ListCurrent(KOVR_CONTEXT pContext)
{
    LISTING listing;
    for (int i = 0; i < kMaxListed; ++i) {
        FILE_INFO info{};
        if (kovr_Directory(pContext, 0, std::uint32_t(i), &info, 0) != KOVR_OK)
            break;
        if (info.bType == FILE_TYPE_DIR)
            listing.vecDirs.push_back(info.bId);
        else if (info.bType == FILE_TYPE_DATA || info.bType == FILE_TYPE_KEY)
            listing.vecFiles.push_back(info);
    }
    return listing;
}

// Reads each file twice: first through whatever kovr_GetFileInfo leaves open, then after an
// explicit kovr_OpenFile, with the size each call reported.
void ReadFiles(KOVR_CONTEXT pContext, const LISTING &listing)
{
    for (const FILE_INFO &listed : listing.vecFiles) {
        FILE_INFO info{};
        kovr_GetFileInfo(pContext, 0, listed.bId, 0, &info, 0);
        // The system files are open now; read them as the directory code does.
        const std::uint16_t wSize = info.wSize;
        // info starts zeroed, so if the call leaves it alone the reads are skipped. The test also
        // keeps wSize - 1u below from wrapping. For wSize 40 the three reads start at 0, 39 and
        // 40.
        if (wSize > 0) {
            std::vector<std::uint8_t> data(wSize);
            std::uint16_t wRead = 0;
            kovr_Read(pContext, 0, 0, data.data(), wSize, &wRead);
            kovr_Read(pContext, 0, wSize - 1u, data.data(), 1, &wRead);
            kovr_Read(pContext, 0, wSize, data.data(), 1, &wRead); // one past the end
        }
        FILE_INFO opened{};
        if (kovr_OpenFile(pContext, 0, listed.bId, &opened, sizeof opened) == KOVR_OK &&
            opened.wSize > 0) {
            std::vector<std::uint8_t> data(opened.wSize);
            std::uint16_t wRead = 0;
            kovr_Read(pContext, 0, 0, data.data(), opened.wSize, &wRead);
        }
    }
    kovr_CloseFile(pContext);
}

const char kGuidText[] = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
// The same GUID as kGuidText in its binary layout: the first three groups have their low byte
// first (6B29FC40 becomes 40 FC 29 6B, CA47 becomes 47 CA), and the last eight bytes stand in text
// order.
const std::uint8_t kGuid[16] = {0x40, 0xFC, 0x29, 0x6B, 0x47, 0xCA, 0x67, 0x10,
                                0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};

} // namespace

void RunReadingTour(KOVR_CONTEXT pContext)
{
    kovr_Cleanup(pContext, 0);
    kovr_ChangeDir(pContext, 0, 0, nullptr);
    const LISTING root = ListCurrent(pContext);
    ReadFiles(pContext, root);
    int nVisited = 0;
    for (const std::uint8_t bDir : root.vecDirs) {
        // The counter goes up before the directory is entered, so one that cannot be entered still
        // uses up a visit. With ten directories the first four are tried and the fifth ends the
        // loop.
        if (nVisited++ == kMaxDirsVisited)
            break;
        if (kovr_ChangeDir(pContext, 0, bDir, nullptr) != KOVR_OK)
            continue;
        ReadFiles(pContext, ListCurrent(pContext));
        std::uint8_t bCurrent = 0;
        kovr_GetCurrentDir(pContext, 0, &bCurrent, 0, 0);
    }
    // Populate creates a directory with this name and another with this GUID, so on its tokens
    // these lookups have something to find; "a" is only the beginning of a name there.
    kovr_ChangeDir(pContext, DIR_BY_NAME, 0, "abc");
    kovr_ChangeDir(pContext, DIR_BY_NAME, 0, "a");
    kovr_ChangeDir(pContext, DIR_BY_GUID, 0, kGuid);
    kovr_ChangeDir(pContext, DIR_BY_GUID_TEXT, 0, kGuidText);
    kovr_ChangeDir(pContext, 0, 0, nullptr);
}

void RunWritingTour(KOVR_CONTEXT pContext)
{
    kovr_ChangeDir(pContext, 0, 0, nullptr);
    // Taken before anything is created, so the deletions at the end aim at entries the token
    // already had.
    const LISTING root = ListCurrent(pContext);

    FILE_INFO dir{};
    kovr_CreateDir(pContext, DIR_AUTO_ID, "fz", nullptr, &dir, sizeof dir);
    FILE_INFO guidDir{};
    guidDir.bId = 0x77;
    kovr_CreateDir(pContext, DIR_BY_GUID, "g", kGuid, &guidDir, sizeof guidDir);
    kovr_ChangeDir(pContext, DIR_BY_NAME, 0, "fz");

    FILE_INFO data{};
    data.bId = 0x33;
    data.wSize = 40;
    data.bType = FILE_TYPE_DATA;
    kovr_CreateFile(pContext, 0, &data, sizeof data);
    std::uint8_t abBytes[40];
    // The cast keeps the low eight bits: 36 gives 252, and 37 gives 259, stored as 3.
    for (int i = 0; i < 40; ++i)
        abBytes[i] = std::uint8_t(i * 7);
    std::uint16_t wDone = 0;
    // Covers offsets 3 to 32 of the 40, so the read below also takes in bytes at both ends that
    // this call did not write. No open call comes between creating a file and writing it; the
    // sequence relies on the new file being the open one.
    kovr_Write(pContext, 0, 3, abBytes, 30, &wDone);
    std::uint8_t abBack[40];
    kovr_Read(pContext, 0, 0, abBack, 40, &wDone);

    FILE_INFO key1{}, key2{};
    key1.bId = 0x40;
    key1.wSize = 16;
    key1.bType = FILE_TYPE_KEY;
    key2 = key1;
    key2.bId = 0x41;
    kovr_CreateFile(pContext, 0, &key1, sizeof key1);
    kovr_Write(pContext, 0, 0, abBytes, 16, &wDone);
    kovr_CreateFile(pContext, 0, &key2, sizeof key2);
    // The second key takes bytes 16 to 31 of the pattern, so the two keys differ.
    kovr_Write(pContext, 0, 0, abBytes + 16, 16, &wDone);
    std::uint8_t abDigest[16];
    kovr_MD5_HMAC(pContext, 0x40, 0x41, "message", 7, abDigest);
    FILE_INFO opened{};
    kovr_OpenFile(pContext, 0, 0x40, &opened, sizeof opened);
    std::uint32_t dwDigestLen = 0;
    kovr_HashToken(pContext, HASH_HMAC_MD5, 0x41, "message", 7, abDigest, 0, &dwDigestLen);

    // 0x41 is not deleted, so if the earlier calls worked, "fz" is removed with a file still in
    // it.
    kovr_DeleteFile(pContext, 0, 0x33);
    kovr_DeleteFile(pContext, 0, 0x40);
    kovr_ChangeDir(pContext, 0, 0, nullptr);
    kovr_DeleteDir(pContext, DIR_BY_NAME, 0, "fz");
    kovr_DeleteDir(pContext, DIR_BY_GUID, 0, kGuid);
    // front() on an empty vector is undefined, hence the tests here and below.
    if (!root.vecDirs.empty())
        kovr_DeleteDir(pContext, 0, root.vecDirs.front(), nullptr);
    if (!root.vecFiles.empty())
        kovr_DeleteFile(pContext, 0, root.vecFiles.front().bId);
}

void RunPropertyTour(KOVR_CONTEXT pContext, bool bInitialise)
{
    // Seventeen property numbers with six sizes each, 102 calls, with the numbers passed whether
    // or not a property answers to them.
    for (int iProperty = 0; iProperty <= 16; ++iProperty)
        for (const std::uint32_t uSize : {4u, 8u, 15u, 16u, 32u, 128u}) {
            std::vector<std::uint8_t> buffer(uSize);
            kovr_GetProperty(pContext, iProperty, 0, buffer.data(), uSize);
        }
    // In a directory, the name and GUID properties look for its record.
    FILE_INFO info{};
    if (kovr_Directory(pContext, 0, 1, &info, 0) == KOVR_OK && info.bType == FILE_TYPE_DIR &&
        kovr_ChangeDir(pContext, 0, info.bId, nullptr) == KOVR_OK) {
        for (const std::uint32_t uSize : {1u, 16u, 128u}) {
            std::vector<std::uint8_t> buffer(uSize);
            kovr_GetProperty(pContext, PROP_DIR_NAME, 0, buffer.data(), uSize);
            // Entering the directory again makes the next query start from the same place,
            // whatever the one before left current.
            kovr_ChangeDir(pContext, 0, info.bId, nullptr);
            kovr_GetProperty(pContext, PROP_DIR_GUID, 0, buffer.data(), uSize);
            kovr_ChangeDir(pContext, 0, info.bId, nullptr);
        }
    }
    kovr_SetProperty(pContext, PROP_FLAG_ON, 0, nullptr, 0);
    kovr_SetProperty(pContext, PROP_FLAG_OFF, 0, nullptr, 0);
    std::uint8_t abValue[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    kovr_SetProperty(pContext, PROP_TOKEN_VALUE, 0, abValue, sizeof abValue);
    // The five characters fill the array with no terminator, so only the length passed marks the
    // end of the label.
    char szLabel[5] = {'f', 'u', 'z', 'z', '!'};
    kovr_SetProperty(pContext, PROP_LABEL, 0, szLabel, sizeof szLabel);
    if (bInitialise) {
        TOKEN_INIT_PARAMS params{"1234", "5678", 3, 3};
        kovr_SetProperty(pContext, PROP_INITIALIZE, 0, &params, sizeof params);
    }
}

void RunSecurityTour(KOVR_CONTEXT pContext)
{
    // 21 is not a multiple of 4, 8 or 16, so filling whole blocks would write past the array.
    std::uint8_t abRandom[21] = {};
    kovr_GenRandom(pContext, 0, abRandom, sizeof abRandom);
    kovr_Verify(pContext, 0, "1234", 4);
    kovr_Verify(pContext, 1, "5678", 4);
    kovr_ChangeCode(pContext, 1, "4321", 4);
    kovr_ResetSecurityState(pContext, 0);

    const char szKey[] = "0123456789abcdef";
    kovr_TEA_KeyMgr(pContext, KEYMGR_INSTALL, 1, 2, 3, szKey);
    kovr_TEA_KeyMgr(pContext, KEYMGR_CHANGE, 0, 0, 3, szKey);
    const std::uint8_t abPlain[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::int32_t iLen = sizeof abPlain;
    std::uint32_t uOut = 0;
    kovr_TEA(pContext, TEA_ENCRYPT, 3, abPlain, &iLen, nullptr, &uOut);
    // TEA works on 8-byte blocks, so 20 bytes of text round up to 24, written as two characters a
    // byte plus a terminator: 49 in all.
    char szCipher[2 * 24 + 1];
    if (kovr_TEA(pContext, TEA_ENCRYPT, 3, abPlain, &iLen, szCipher, &uOut) == KOVR_OK) {
        std::int32_t iTextLen = std::int32_t(uOut);
        // Two characters of cipher text make one byte, so 48 characters need 24 bytes.
        std::vector<std::uint8_t> plain(std::size_t(iTextLen / 2));
        kovr_TEA(pContext, TEA_DECRYPT, 3, szCipher, &iTextLen, plain.data(), &uOut);
    }
    kovr_TEA_KeyMgr(pContext, KEYMGR_DELETE, 0, 0, 3, nullptr);
}

} // namespace kovrand::fuzz
