// SPDX-License-Identifier: BSD-2-Clause
#include "device/operations.h"

#include <cstring>
#include <string>

#include "crypto/hex.h"
#include "device/token_context.h"
#include "fs/fs_layout.h"
#include "support/bench_data.h"

namespace kovrand::bench {

namespace {

constexpr std::uint8_t kFileId = 1;
constexpr std::uint16_t kFileSize = 480; // fills the open pool: 31 units
constexpr std::int32_t kTeaBytes = 1024;
constexpr std::uint8_t kProtectedFileId = 2;
constexpr std::uint16_t kProtectedFileSize = 100;

// ------------------------------------------------------------- commands

bool GetRandom(CTokenRig &rig)
{
    std::int32_t aiValues[8];
    return rig.Device().GetRandom(aiValues).Ok();
}

bool GetStatus(CTokenRig &rig)
{
    device::TOKEN_STATUS status;
    return rig.Device().GetStatus(&status).Ok();
}

bool ReadBlock(CTokenRig &rig)
{
    std::uint8_t abBlock[64];
    return rig.Device().ReadBlock(1, 0, abBlock);
}

bool GetKeyTable(CTokenRig &rig)
{
    std::uint8_t abTable[device::kKeySlotCount];
    return rig.Device().GetKeyTable(abTable).Ok();
}

bool TeaBlock(CTokenRig &rig)
{
    std::uint8_t abBlock[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    return rig.Device().TeaBlock(1, kTeaSlot, abBlock).Ok();
}

bool HmacMd5(CTokenRig &rig)
{
    static const std::vector<std::uint8_t> message = PatternBytes(32);
    std::uint8_t abDigest[16];
    return rig.Device().HmacMd5(kInnerSlot, kOuterSlot, message.data(),
                                std::uint16_t(message.size()), abDigest).Ok();
}

// Area 0 holds no part of the file system.
bool WriteBlock(CTokenRig &rig)
{
    static const std::vector<std::uint8_t> block = PatternBytes(64);
    return rig.Device().WriteBlock(0, 3, block.data());
}

bool ContextCheck(CTokenRig &rig)
{
    return kovr_Cleanup(rig.Context(), 0) == KOVR_OK;
}

// ----------------------------------------------------------- operations

bool CloseDevice(CTokenRig &rig)
{
    return kovr_CloseDevice(rig.Context()) == KOVR_OK;
}

bool OpenDevice(CTokenRig &rig)
{
    return kovr_OpenDevice(rig.Context(), 1, 0) == KOVR_OK;
}

bool CloseFile(CTokenRig &rig)
{
    return kovr_CloseFile(rig.Context()) == KOVR_OK;
}

// The whole listing of the current directory: every index until 10.
bool List(CTokenRig &rig)
{
    FILE_INFO info{};
    for (std::uint32_t i = 0;; ++i) {
        const KOVR_STATUS status = kovr_Directory(rig.Context(), 0, i, &info, 0);
        if (status == KOVR_E_NO_FILE)
            return i != 0;
        if (status != KOVR_OK)
            return false;
    }
}

bool DeleteDataFile(CTokenRig &rig)
{
    return kovr_DeleteFile(rig.Context(), 0, kFileId) == KOVR_OK;
}

bool WriteFile(CTokenRig &rig)
{
    static const std::vector<std::uint8_t> data = PatternBytes(kFileSize);
    std::uint16_t wWritten = 0;
    return kovr_Write(rig.Context(), 0, 0, data.data(), kFileSize, &wWritten) == KOVR_OK;
}

// Unmeasured: other bytes in the file, so that every measured write changes
// all of them (a write of what the token already holds rewrites nothing).
bool WriteOtherBytes(CTokenRig &rig)
{
    static const std::vector<std::uint8_t> data = PatternBytes(kFileSize, 9);
    std::uint16_t wWritten = 0;
    return kovr_Write(rig.Context(), 0, 0, data.data(), kFileSize, &wWritten) == KOVR_OK;
}

// Unmeasured: the deleted file's units hold other bytes than a new file's
// fill, as they would after use, so that every creation rewrites them.
bool DeleteDataFileAndScribble(CTokenRig &rig)
{
    rig.Token().WriteMemory(fs::kFirstDataArea, 0, std::vector<std::uint8_t>(512, 0));
    return kovr_DeleteFile(rig.Context(), 0, kFileId) == KOVR_OK;
}

bool ReadFile(CTokenRig &rig)
{
    std::uint8_t abData[kFileSize];
    std::uint16_t wRead = 0;
    return kovr_Read(rig.Context(), 0, 0, abData, kFileSize, &wRead) == KOVR_OK;
}

// A protected data file of 100 bytes (levels 1 and 1; the rig's token is
// in security state 1): seven units of area 3.
bool CreateProtectedFile(CTokenRig &rig)
{
    FILE_INFO info{};
    info.bId = kProtectedFileId;
    info.wSize = kProtectedFileSize;
    info.bType = FILE_TYPE_DATA;
    info.bReadLevel = 1;
    info.bWriteLevel = 1;
    return kovr_CreateFile(rig.Context(), 0, &info, FILE_INFO_SIZE) == KOVR_OK;
}

bool DeleteProtectedFileAndScribble(CTokenRig &rig)
{
    rig.Token().WriteMemory(fs::kFirstDataArea + 1, 0, std::vector<std::uint8_t>(512, 0));
    return kovr_DeleteFile(rig.Context(), 0, kProtectedFileId) == KOVR_OK;
}

// Unmeasured: a token whose level-2 code is set accepts a new
// initialisation only in security state 2.
bool EnterStateTwo(CTokenRig &rig)
{
    rig.Token().SetSecurityState(2);
    return true;
}

// Property 13 on the rig's factory-formatted token: codes, the erasure of
// the data areas, the new file system and its two system files.
bool Initialise(CTokenRig &rig)
{
    TOKEN_INIT_PARAMS params{"1234", "5678", 5, 5};
    return kovr_SetProperty(rig.Context(), PROP_INITIALIZE, 0, &params, sizeof params) == KOVR_OK;
}

bool TokenTeaEncrypt(CTokenRig &rig)
{
    static const std::vector<std::uint8_t> plain = PatternBytes(kTeaBytes);
    static std::vector<char> text(2 * kTeaBytes + 1);
    std::uint32_t uLength = 0;
    return kovr_TEA(rig.Context(), TEA_ENCRYPT, kTeaSlot, plain.data(), &kTeaBytes, text.data(),
                    &uLength) == KOVR_OK;
}

// Any text of whole blocks decrypts; this one is 1 KiB of pattern bytes.
bool TokenTeaDecrypt(CTokenRig &rig)
{
    static const std::string strText = [] {
        const std::vector<std::uint8_t> bytes = PatternBytes(kTeaBytes, 5);
        std::string str(2 * bytes.size() + 1, '\0');
        crypto::HexEncode(bytes.data(), bytes.size(), str.data());
        str.pop_back();
        return str;
    }();
    static const std::int32_t iTextLength = std::int32_t(strText.size());
    static std::vector<std::uint8_t> plain(kTeaBytes);
    std::uint32_t uLength = 0;
    return kovr_TEA(rig.Context(), TEA_DECRYPT, kTeaSlot, strText.data(), &iTextLength, plain.data(),
                    &uLength) == KOVR_OK;
}

} // namespace

bool CreateDataFile(CTokenRig &rig)
{
    FILE_INFO info{};
    info.bId = kFileId;
    info.wSize = kFileSize;
    info.bType = FILE_TYPE_DATA;
    return kovr_CreateFile(rig.Context(), 0, &info, FILE_INFO_SIZE) == KOVR_OK;
}

// The counts: one exchange per command; WriteBlock rewrites the whole area
// (command 7, eight reads, eight writes, command 7). The context check of
// every export is one exchange of command 1. Commands keep their counts.
const std::vector<OPERATION> &Commands()
{
    static const std::vector<OPERATION> commands = {
        {"GetRandom", 1, 1, false, nullptr, GetRandom, nullptr, false},
        {"GetStatus", 1, 1, false, nullptr, GetStatus, nullptr, false},
        {"ReadBlock", 1, 1, false, nullptr, ReadBlock, nullptr, false},
        {"GetKeyTable", 1, 1, false, nullptr, GetKeyTable, nullptr, false},
        {"TeaBlock", 1, 1, false, nullptr, TeaBlock, nullptr, false},
        {"HmacMd5", 1, 1, false, nullptr, HmacMd5, nullptr, false},
        {"WriteBlock", 18, 18, false, nullptr, WriteBlock, nullptr, false},
        {"ContextCheck", 1, 1, false, nullptr, ContextCheck, nullptr, false},
    };
    return commands;
}

// Exchanges of the operations (a file of 480 bytes has 482 stored bytes in
// 31 units, blocks 0 to 7 of area 2). Before, every block write was a rewrite
// of its area and every unit read its block again; now each block is read
// once per operation and each changed area is rewritten once (18):
// - open: the eight blocks of area 1 (before: 12 reads);
// - list (root entry, file 1, end): 3 + 4 + 1 (each call its context check,
//   a data file's stored size, and the re-selection's close and open);
// - create 480 bytes: check, security state, the eight blocks of area 2 and
//   blocks 0 and 1 of area 1, a rewrite of area 2 (stored size and fill) and
//   one of area 1 (units, count, entry): 48;
// - write 480 bytes: check, eight reads, one rewrite: 27;
// - read 480 bytes: check, eight reads: 9;
// - delete: check, security state, blocks 0 and 1 of area 1, one rewrite: 22;
// - create a protected file of 100 bytes: as create, with blocks 0 and 1 of
//   area 3: 42;
// - initialisation of a factory token: the context check, the change to the
//   root (an export), the status and the codes; one rewrite of each data
//   area (the erasure with the new system files) and of area 1; the two
//   creations, the label's write and the closes, each with its check;
// - kovr_TEA of 1 KiB either way: check 1, security state 1, key table 1,
//   128 blocks.
const std::vector<OPERATION> &Operations()
{
    static const std::vector<OPERATION> operations = {
        {"Open", 12, 9, false, CloseDevice, OpenDevice, nullptr, true},
        {"List", 8, 8, true, CloseFile, List, nullptr, true},
        {"Create480", 795, 60, false, nullptr, CreateDataFile, DeleteDataFileAndScribble, true},
        {"Write480", 590, 27, true, WriteOtherBytes, WriteFile, nullptr, true},
        {"Read480", 32, 9, true, nullptr, ReadFile, nullptr, true},
        {"Delete", 186, 30, false, CreateDataFile, DeleteDataFile, nullptr, true},
        {"CreateProtected100", 340, 60, false, nullptr, CreateProtectedFile,
         DeleteProtectedFileAndScribble, true},
        {"Initialise", 892, 150, false, EnterStateTwo, Initialise, nullptr, true},
        {"TokenTEA1KiB", 131, 131, false, nullptr, TokenTeaEncrypt, nullptr, true},
        {"TokenTEA1KiBDecrypt", 131, 131, false, nullptr, TokenTeaDecrypt, nullptr, true},
    };
    return operations;
}

} // namespace kovrand::bench
