// SPDX-License-Identifier: BSD-2-Clause
#include "device/operations.h"

#include <algorithm>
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
constexpr std::uint8_t kDirId = 0x90;
constexpr int kAutoIdDirs = 97;
constexpr int kFirstAutoId = 0x90;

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
    return rig.Device()
        .HmacMd5(kInnerSlot, kOuterSlot, message.data(), std::uint16_t(message.size()), abDigest)
        .Ok();
}

// Area 0 holds no part of the file system. Other bytes are put in the block
// first, straight into the virtual token's memory (no exchange), so that
// every call changes the block and sends the same frames (a rewrite that
// changes nothing stops after its reads).
bool WriteBlock(CTokenRig &rig)
{
    static const std::vector<std::uint8_t> block = PatternBytes(64);
    static const std::vector<std::uint8_t> other = PatternBytes(64, 3);
    rig.Token().WriteMemory(0, 3 * 64, other);
    return rig.Device().WriteBlock(0, 3, block.data());
}

bool ContextCheck(CTokenRig &rig) { return kovr_Cleanup(rig.Context(), 0) == KOVR_OK; }

// ----------------------------------------------------------- operations

bool CloseDevice(CTokenRig &rig) { return kovr_CloseDevice(rig.Context()) == KOVR_OK; }

bool OpenDevice(CTokenRig &rig) { return kovr_OpenDevice(rig.Context(), 1, 0) == KOVR_OK; }

bool CloseFile(CTokenRig &rig) { return kovr_CloseFile(rig.Context()) == KOVR_OK; }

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

// Unmeasured: after the deletion (which overwrites the units with 0xFF) the
// units hold other bytes than a new file's fill, as they would after use,
// so that every creation rewrites them.
bool DeleteDataFileAndScribble(CTokenRig &rig)
{
    const bool bDeleted = kovr_DeleteFile(rig.Context(), 0, kFileId) == KOVR_OK;
    rig.Token().WriteMemory(fs::kFirstDataArea, 0, std::vector<std::uint8_t>(512, 0));
    return bDeleted;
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
    const bool bDeleted = kovr_DeleteFile(rig.Context(), 0, kProtectedFileId) == KOVR_OK;
    rig.Token().WriteMemory(fs::kFirstDataArea + 1, 0, std::vector<std::uint8_t>(512, 0));
    return bDeleted;
}

// A directory with the id given, no name.
bool CreateDirectory(CTokenRig &rig)
{
    FILE_INFO info{};
    info.bId = kDirId;
    return kovr_CreateDir(rig.Context(), 0, nullptr, nullptr, &info, FILE_INFO_SIZE) == KOVR_OK &&
           kovr_ChangeDir(rig.Context(), 0, 0, nullptr) == KOVR_OK;
}

// 97 directories with picked ids (0x90 to 0xF2), each from the root.
bool CreateAutoIdDirectories(CTokenRig &rig)
{
    for (int i = 0; i < kAutoIdDirs; ++i) {
        FILE_INFO info{};
        if (kovr_CreateDir(rig.Context(), DIR_AUTO_ID, nullptr, nullptr, &info, FILE_INFO_SIZE) !=
                KOVR_OK ||
            info.bId != kFirstAutoId + i || kovr_ChangeDir(rig.Context(), 0, 0, nullptr) != KOVR_OK)
            return false;
    }
    return true;
}

// Unmeasured: area 1 as the factory leaves it, and the device opened again.
bool FactoryFileSystem(CTokenRig &rig)
{
    std::vector<std::uint8_t> area(device::kAreaSize, 0);
    const std::uint8_t abHeader[] = {1, 1, 0, fs::kFormattedUnits, fs::kDefaultUnitSize};
    std::copy(std::begin(abHeader), std::end(abHeader), area.begin());
    std::fill_n(area.begin() + fs::kAllocTableOffset, fs::kAllocEntries, fs::kUnitFree);
    area[fs::kDirTableOffset + 2] = fs::kAttrRoot;
    rig.Token().WriteMemory(fs::kMetadataArea, 0, area);
    return kovr_CloseDevice(rig.Context()) == KOVR_OK &&
           kovr_OpenDevice(rig.Context(), 1, 0) == KOVR_OK;
}

// Unmeasured: a factory token again (the file system as the factory leaves
// it, the data areas erased) in security state 2, in which a token whose
// level-2 code is set accepts a new initialisation.
bool FactoryTokenInStateTwo(CTokenRig &rig)
{
    for (int iArea = fs::kFirstDataArea; iArea < device::kAreaCount; ++iArea)
        rig.Token().WriteMemory(std::uint8_t(iArea), 0,
                                std::vector<std::uint8_t>(device::kAreaSize, fs::kErasedByte));
    if (!FactoryFileSystem(rig))
        return false;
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
    return kovr_TEA(rig.Context(), TEA_DECRYPT, kTeaSlot, strText.data(), &iTextLength,
                    plain.data(), &uLength) == KOVR_OK;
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
        {"GetRandom", 1, 1, 1, 1, false, nullptr, GetRandom, nullptr, false},
        {"GetStatus", 1, 1, 1, 1, false, nullptr, GetStatus, nullptr, false},
        {"ReadBlock", 1, 1, 1, 1, false, nullptr, ReadBlock, nullptr, false},
        {"GetKeyTable", 1, 1, 1, 1, false, nullptr, GetKeyTable, nullptr, false},
        {"TeaBlock", 1, 1, 1, 1, false, nullptr, TeaBlock, nullptr, false},
        {"HmacMd5", 1, 1, 1, 1, false, nullptr, HmacMd5, nullptr, false},
        {"WriteBlock", 18, 18, 18, 18, false, nullptr, WriteBlock, nullptr, false},
        {"ContextCheck", 1, 1, 1, 1, false, nullptr, ContextCheck, nullptr, false},
    };
    return commands;
}

// Exchanges of the operations (a file of 480 bytes has 482 stored bytes in
// 31 units, blocks 0 to 7 of area 2). An area the operation changes is read
// only by its rewrite (18: command 7, eight reads, eight writes, command 7);
// an area it only reads costs a read per block it needs; every export checks
// the context once:
// - open: the eight blocks of area 1;
// - list (root entry, file 1, end): 1 + 2 + 1 (each call its context check,
//   a data file's stored size);
// - create 480 bytes: check, security state, a rewrite of area 2 (stored size
//   and fill) and one of area 1 (units, count, entry): 38;
// - write 480 bytes: check, one rewrite: 19;
// - read 480 bytes: check, eight reads: 9;
// - delete 480 bytes: check, security state, a rewrite of area 1, then one of
//   area 2 that overwrites the units: 38;
// - create a protected file of 100 bytes: as create, with area 3: 38;
// - initialisation of a factory token: check, status, codes, security state,
//   a rewrite of area 2 (erased, with the system files), areas 3 and 4 read
//   inside their rewrites and found erased already (9 each: the protocol's
//   floor reads them without opening a rewrite, 8), and a rewrite of area 1;
// - a directory by id: check, a rewrite of area 1, and the change back to
//   the root (a check); 97 directories with picked ids: the same each, where
//   the walk over the ids in use once entered each one by the export;
// - kovr_TEA of 1 KiB either way: check 1, security state 1, key table 1,
//   128 blocks.
const std::vector<OPERATION> &Operations()
{
    static const std::vector<OPERATION> operations = {
        {"Open", 12, 8, 8, 9, false, CloseDevice, OpenDevice, nullptr, true},
        {"List", 8, 8, 4, 4, true, CloseFile, List, nullptr, true},
        {"Create480", 795, 48, 38, 38, false, nullptr, CreateDataFile, DeleteDataFileAndScribble,
         true},
        {"Write480", 590, 27, 19, 19, true, WriteOtherBytes, WriteFile, nullptr, true},
        {"Read480", 32, 9, 9, 9, true, nullptr, ReadFile, nullptr, true},
        {"Delete", 186, 22, 38, 38, false, CreateDataFile, DeleteDataFile, nullptr, true},
        {"CreateProtected100", 340, 42, 38, 38, false, nullptr, CreateProtectedFile,
         DeleteProtectedFileAndScribble, true},
        {"Initialise", 892, 87, 56, 60, false, FactoryTokenInStateTwo, Initialise, nullptr, true},
        {"CreateDir", 0, 23, 20, 20, false, nullptr, CreateDirectory, FactoryFileSystem, true},
        {"AutoIdDirs97", 0, 6984, 1940, 2250, false, nullptr, CreateAutoIdDirectories,
         FactoryFileSystem, true},
        {"TokenTEA1KiB", 131, 131, 131, 131, false, nullptr, TokenTeaEncrypt, nullptr, true},
        {"TokenTEA1KiBDecrypt", 131, 131, 131, 131, false, nullptr, TokenTeaDecrypt, nullptr, true},
    };
    return operations;
}

} // namespace kovrand::bench
