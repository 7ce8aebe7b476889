// SPDX-License-Identifier: BSD-2-Clause
// Bad input to every export: null pointers, zero and oversized lengths,
// numbers out of range, and contexts that cannot be used (null, never
// opened, closed, and one whose token was pulled out). Each call must give
// the status its export documents, write nothing through its output
// arguments (every buffer handed over is filled with a canary and checked
// afterwards), leave everything the token keeps as it was, and - for a
// refused argument - send nothing to the token but the context check.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "reliability/reliability_fixture.h"

namespace kovrand::test {
namespace {

// The canary byte. Fill, SetInfo and Touched also spell it out in wider literals, 0xA7A7 and
// 0xA7A7A7A7, so a new value has to be changed in those places too.
constexpr std::uint8_t kFill = 0xA7;

// What a call may send to the token after the row's own preparation.
enum class Traffic {
    None,       // nothing at all
    ChecksOnly, // context checks (command 1) and nothing else
    Any,        // the call talks to the token before it refuses
};

// The arguments a row hands over, filled with the canary; the call may read
// the inputs it sets up, and must not write any of it.
struct CALL_ENV {
    // Stays null unless the test sets it, which is how the null-context case is made.
    KOVR_CONTEXT pContext = nullptr;
    // A borrowed pointer; the fixture keeps the token alive. Rows use it to set the token's
    // security state directly, without going through a PIN check.
    emulator::CVirtualToken *pToken = nullptr;
    // Has to be assigned before a row runs, because calling an empty std::function throws. Rows
    // with preparation of their own call it between that preparation and the call under test.
    std::function<void()> Mark; // the call proper starts here: the trace is cleared

    FILE_INFO info;
    // What info must still hold after the call. FILE_INFO carries inputs as well as outputs, so it
    // cannot simply be compared with the canary.
    FILE_INFO infoExpected;
    // Large enough for the three 16-byte areas the HMAC rows cut from it, but far smaller than
    // some lengths the rows claim, such as 0xFFFF, so those calls have to be refused before
    // anything is copied.
    std::uint8_t abOut[160];
    std::uint16_t wOut;
    std::uint32_t dwOut;
    std::uint8_t bOut;
    KOVR_CONTEXT pOutContext;

    // Runs before the row, since it overwrites the whole of info, including anything SetInfo put
    // there. The context and token pointers are left as the test set them.
    void Fill()
    {
        std::memset(&info, kFill, sizeof info);
        infoExpected = info;
        std::memset(abOut, kFill, sizeof abOut);
        wOut = 0xA7A7;
        dwOut = 0xA7A7A7A7;
        bOut = kFill;
        pOutContext = reinterpret_cast<KOVR_CONTEXT>(std::uintptr_t(0xA7A7A7A7));
    }
    // An input field of the in-and-out FILE_INFO.
    void SetInfo(std::uint8_t bId, std::uint16_t wSize = 0xA7A7, std::uint8_t bType = kFill,
                 std::uint8_t bRead = kFill, std::uint8_t bWrite = kFill)
    {
        info.bId = bId;
        info.wSize = wSize;
        info.bType = bType;
        info.bReadLevel = bRead;
        info.bWriteLevel = bWrite;
        // Takes the inputs just set as the new expectation; otherwise Touched would report the
        // row's own setup as a write by the call. Fields the row does not name keep the canary, so
        // a size left out is 0xA7A7.
        infoExpected = info;
    }
    // Lists the outputs that no longer hold what was put there, or returns an empty string. A call
    // that changed the buffer and the count gives " buffer 16-bit count", so comparing the result
    // with "" makes the failure message name what was written.
    std::string Touched() const
    {
        std::string strWhat;
        if (std::memcmp(&info, &infoExpected, sizeof info) != 0)
            strWhat += " FILE_INFO";
        for (const std::uint8_t b : abOut)
            if (b != kFill) {
                strWhat += " buffer";
                // One changed byte is enough; without the break the word would be repeated for
                // each of up to 160 bytes.
                break;
            }
        if (wOut != 0xA7A7)
            strWhat += " 16-bit count";
        if (dwOut != 0xA7A7A7A7)
            strWhat += " 32-bit value";
        if (bOut != kFill)
            strWhat += " byte";
        if (pOutContext != reinterpret_cast<KOVR_CONTEXT>(std::uintptr_t(0xA7A7A7A7)))
            strWhat += " context";
        return strWhat;
    }
    KOVR_STATUS Open(std::uint8_t bFileId, std::uint32_t dwFlags = 0)
    {
        // A separate record receives the opened file's data, so that info keeps its canary and the
        // preparation does not look like a write by the call under test.
        FILE_INFO opened{};
        return kovr_OpenFile(pContext, dwFlags, bFileId, &opened, sizeof opened);
    }
};

using Call = std::function<KOVR_STATUS(CALL_ENV &)>;

// One row of the table: a call with something wrong in it, the status it must give and the traffic
// it may cause. The call receives its environment as an argument, so a row can be built before
// there is a context or a token.
struct BAD_CALL {
    const char *szName;
    Call fnCall;
    KOVR_STATUS dwExpected;
    Traffic eTraffic;
};

// A row whose call runs on an open file: the file is opened first, and the
// call proper (what the row checks) starts after it.
Call OnOpenFile(std::uint8_t bFileId, std::uint32_t dwFlags, Call fnCall)
{
    // Captures by value, because the returned function is stored in the table and runs long after
    // this helper and its arguments are gone.
    return [bFileId, dwFlags, fnCall](CALL_ENV &e) {
        e.Open(bFileId, dwFlags);
        // Has to stand between the opening and the call: without it, the commands that opened the
        // file would be counted against a row that allows context checks only.
        e.Mark();
        return fnCall(e);
    };
}

// The common case, with open flags of 0.
Call OnOpenFile(std::uint8_t bFileId, Call fnCall)
{
    return OnOpenFile(bFileId, 0, std::move(fnCall));
}

// Row names become part of the test names, so they must be unique within the table and use only
// letters, digits and underscores.
std::string RowName(const char *szName) { return szName; }

// GoogleTest finds this by argument-dependent lookup and prints the row's name. Without it, a
// failure would show the raw bytes of the row, function object included.
void PrintTo(const BAD_CALL &row, std::ostream *pOut) { *pOut << row.szName; }

// The null answer of the MD5 exports as a status: 0 for null.
KOVR_STATUS NullAnswer(const void *pResult) { return pResult == nullptr ? 0 : 1; }

// Serves two purposes: a directory name too long for the name file, and real memory behind the
// lengths 11 and 24 that other rows claim, so that those rows fail on the length or offset and not
// on a short buffer.
const char kLong200[] =
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    "aaaaaaaaaaaa";
// MD5 padding adds at least one byte and an eight-byte length: 55 + 9 = 64 fills one block
// exactly, while 56 + 9 = 65 spills into a second. The rows that pass this message expect it to be
// refused.
const std::uint8_t kMessage56[56] = {};
const char kCipherText[] = "0123456789ABCDEF"; // one block of uppercase text
// The right length and valid hex digits, so the lowercase letters are the only thing a decryption
// can object to.
const char kLowerText[] = "0123456789abcdef";
// Only the last character is wrong, so a check that stops before the end of the text would let it
// through.
const char kNotHexText[] = "0123456789ABCDEG";

// Builds the table. It runs when the tests are registered, before any fixture exists, so the rows
// only describe calls and reach the context through the environment they are given later. A row is
// most useful with a single fault: its other arguments should be acceptable, so that the expected
// status can have only one cause. Rows that combine faults fix which check comes first.
std::vector<BAD_CALL> BadCalls()
{
    using T = Traffic;
    // The rows that pass addresses of these capture them by value, so &i3 points into the stored
    // function object and not at a local that is gone once this function returns.
    const std::int32_t i16 = 16, i24 = 24, i0 = 0, iMinus = -5, iHuge = INT_MAX, i3 = 3;
    return {
        // ---------------------------------------------- contexts and devices
        {"CreateContextNullOutput", [](CALL_ENV &) { return kovr_CreateContext(nullptr, 0, 0); },
         KOVR_E_INVALID_ARG, T::None},
        {"DeleteContextNull", [](CALL_ENV &) { return kovr_DeleteContext(nullptr); },
         KOVR_E_DEVICE_TABLE, T::None},
        {"OpenDeviceNullContext", [](CALL_ENV &) { return kovr_OpenDevice(nullptr, 1, 0); },
         KOVR_E_BAD_CONTEXT, T::None},
        {"OpenDeviceMode4", [](CALL_ENV &e) { return kovr_OpenDevice(e.pContext, 4, 0); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"OpenDeviceModeMinus1", [](CALL_ENV &e) { return kovr_OpenDevice(e.pContext, -1, 0); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetLibVersion", [](CALL_ENV &) { return kovr_GetLibVersion(); }, KOVR_LIB_VERSION,
         T::None},

        // -------------------------------------------------------- directories
        {"CreateDirNullInfo",
         [](CALL_ENV &e) { return kovr_CreateDir(e.pContext, 0, "x", nullptr, nullptr, 44); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"CreateDirInfoSize41",
         [](CALL_ENV &e) {
             // Id 0x30 is free in the populated token, which leaves the record size, 41 where
             // other rows pass 44, as the only fault.
             e.SetInfo(0x30);
             return kovr_CreateDir(e.pContext, 0, "x", nullptr, &e.info, 41);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"CreateDirInsideADirectory",
         [](CALL_ENV &e) {
             // Moves into directory 0x20 first, and Mark then drops the commands this took. The id
             // and name that follow are fine in the root, so the refusal comes from the current
             // directory alone.
             kovr_ChangeDir(e.pContext, 0, 0x20, nullptr);
             e.Mark();
             e.SetInfo(0x30);
             return kovr_CreateDir(e.pContext, 0, "x", nullptr, &e.info, 44);
         },
         KOVR_E_NOT_SUPPORTED, T::ChecksOnly},
        {"CreateDirIdZero",
         [](CALL_ENV &e) {
             // Id 0 stands for the root, so the expected answer is that the directory exists, not
             // that the argument is invalid.
             e.SetInfo(0);
             return kovr_CreateDir(e.pContext, 0, nullptr, nullptr, &e.info, 44);
         },
         KOVR_E_EXISTS, T::ChecksOnly},
        {"CreateDirIdInUse",
         [](CALL_ENV &e) {
             // Directory 0x20 is there from the setup. The clash must be found with nothing but
             // context checks sent, unlike the name and GUID clashes below, which may cause
             // traffic.
             e.SetInfo(0x20);
             return kovr_CreateDir(e.pContext, 0, "x", nullptr, &e.info, 44);
         },
         KOVR_E_EXISTS, T::ChecksOnly},
        {"CreateDirNameRecorded",
         [](CALL_ENV &e) {
             // The id is free, so only the name can clash: "abc" belongs to a directory made
             // during the setup.
             e.SetInfo(0x30);
             return kovr_CreateDir(e.pContext, 0, "abc", nullptr, &e.info, 44);
         },
         KOVR_E_EXISTS, T::Any},
        {"CreateDirNameExtendingARecordedOne",
         [](CALL_ENV &e) {
             // "abcd" is not recorded itself but begins with the recorded "abc", and that is
             // expected to count as taken. A change to whole-name comparison would break this row.
             e.SetInfo(0x30);
             return kovr_CreateDir(e.pContext, 0, "abcd", nullptr, &e.info, 44);
         },
         KOVR_E_EXISTS, T::Any},
        {"CreateDirGuidRecorded",
         [](CALL_ENV &e) {
             // Both the id and the name "zz" are new here, so the clash can only come from the
             // GUID.
             e.SetInfo(0x30);
             return kovr_CreateDir(e.pContext, DIR_BY_GUID, "zz", kGuid, &e.info, 44);
         },
         KOVR_E_EXISTS, T::Any},
        {"CreateDirNameLongerThanTheNameFile",
         [](CALL_ENV &e) {
             // The id is free and the name is new, so the call gets as far as recording the name
             // and fails for lack of room. The checks after the call then show that no half-made
             // directory stays behind.
             e.SetInfo(0x30);
             return kovr_CreateDir(e.pContext, 0, kLong200, nullptr, &e.info, 44);
         },
         KOVR_E_NO_ROOM, T::Any},
        {"ChangeDirUnknownId",
         [](CALL_ENV &e) { return kovr_ChangeDir(e.pContext, 0, 0x55, nullptr); },
         KOVR_E_NO_DIRECTORY, T::ChecksOnly},
        {"ChangeDirUnknownName",
         [](CALL_ENV &e) { return kovr_ChangeDir(e.pContext, DIR_BY_NAME, 0x55, "nope"); },
         KOVR_E_NO_DIRECTORY, T::Any},
        {"ChangeDirByNameWithoutKey",
         [](CALL_ENV &e) { return kovr_ChangeDir(e.pContext, DIR_BY_NAME, 0x55, nullptr); },
         KOVR_E_NO_DIRECTORY, T::ChecksOnly},
        // GUID text that does not convert is refused rather than read as a
        // GUID of zeros, so that a typing error never falls back to the id.
        {"ChangeDirBadGuidText",
         [](CALL_ENV &e) {
             // The id argument names a directory that exists. If the call fell back to it, it
             // would succeed and the row would notice.
             return kovr_ChangeDir(e.pContext, DIR_BY_GUID_TEXT, 0x20, "not a guid");
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"DeleteDirUnknownId",
         [](CALL_ENV &e) { return kovr_DeleteDir(e.pContext, 0, 0x55, nullptr); },
         KOVR_E_NO_DIRECTORY, T::Any},
        {"DeleteDirUnknownName",
         [](CALL_ENV &e) { return kovr_DeleteDir(e.pContext, DIR_BY_NAME, 0x55, "nope"); },
         KOVR_E_NO_DIRECTORY, T::Any},
        // A deletion by a key that is missing or does not convert must not
        // fall back to the id argument (with id 0 it would empty the root).
        {"DeleteDirByNameWithoutKey",
         [](CALL_ENV &e) { return kovr_DeleteDir(e.pContext, DIR_BY_NAME, 0x20, nullptr); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"DeleteDirBadGuidText",
         [](CALL_ENV &e) { return kovr_DeleteDir(e.pContext, DIR_BY_GUID_TEXT, 0, "{1234"); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"DeleteDirHoldingAFileAboveTheState",
         [](CALL_ENV &e) { return kovr_DeleteDir(e.pContext, 0, 0, nullptr); }, KOVR_E_REFUSED,
         T::Any},
        {"DirectoryReserved",
         [](CALL_ENV &e) { return kovr_Directory(e.pContext, 1, 0, &e.info, 0); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"DirectoryNullInfo",
         [](CALL_ENV &e) { return kovr_Directory(e.pContext, 0, 0, nullptr, 0); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"DirectoryIndexPastTheEnd",
         [](CALL_ENV &e) { return kovr_Directory(e.pContext, 0, 200, &e.info, 0); }, KOVR_E_NO_FILE,
         T::ChecksOnly},
        {"DirectoryIndexLowByteFF",
         [](CALL_ENV &e) { return kovr_Directory(e.pContext, 0, 0x1FF, &e.info, 0); },
         KOVR_E_NO_FILE, T::ChecksOnly},
        {"GetCurrentDirNull",
         [](CALL_ENV &e) { return kovr_GetCurrentDir(e.pContext, 0, nullptr, 0, 0); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetCurrentDirReserved",
         [](CALL_ENV &e) { return kovr_GetCurrentDir(e.pContext, 1, &e.bOut, 0, 0); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},

        // -------------------------------------------------------------- files
        {"CreateFileNullInfo",
         [](CALL_ENV &e) { return kovr_CreateFile(e.pContext, 0, nullptr, 44); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"CreateFileReadLevel7",
         [](CALL_ENV &e) {
             // Id 0x30, size 10 and the data type are fine with levels of 0, so the read level
             // alone is at fault. The next row does the same for the write level.
             e.SetInfo(0x30, 10, FILE_TYPE_DATA, LEVEL_NEVER, 0);
             return kovr_CreateFile(e.pContext, 0, &e.info, 44);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"CreateFileWriteLevel7",
         [](CALL_ENV &e) {
             e.SetInfo(0x30, 10, FILE_TYPE_DATA, 0, LEVEL_NEVER);
             return kovr_CreateFile(e.pContext, 0, &e.info, 44);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"CreateFileReserved",
         [](CALL_ENV &e) {
             // The record is valid; only the reserved second argument, 1 instead of 0, is wrong.
             e.SetInfo(0x30, 10, FILE_TYPE_DATA, 0, 0);
             return kovr_CreateFile(e.pContext, 1, &e.info, 44);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"CreateFileIdZero",
         [](CALL_ENV &e) {
             // Id 0 gives an invalid argument here, whereas creating a directory with id 0 answers
             // that it exists.
             e.SetInfo(0, 10, FILE_TYPE_DATA, 0, 0);
             return kovr_CreateFile(e.pContext, 0, &e.info, 44);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"CreateFileSizeZero",
         [](CALL_ENV &e) {
             e.SetInfo(0x30, 0, FILE_TYPE_DATA, 0, 0);
             return kovr_CreateFile(e.pContext, 0, &e.info, 44);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"CreateFileType3",
         [](CALL_ENV &e) {
             e.SetInfo(0x30, 10, 3, 0, 0);
             return kovr_CreateFile(e.pContext, 0, &e.info, 44);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"CreateFileKeyOf15Bytes",
         [](CALL_ENV &e) {
             // A key takes 16 bytes, so this is one short. Unlike the other argument errors around
             // it, this one may cause traffic before the refusal.
             e.SetInfo(0x30, 15, FILE_TYPE_KEY, 0, 0);
             return kovr_CreateFile(e.pContext, 0, &e.info, 44);
         },
         KOVR_E_INVALID_ARG, T::Any},
        {"CreateFileLevelAboveTheState",
         [](CALL_ENV &e) {
             // Level 2 is a valid level, unlike LEVEL_NEVER above, but lies beyond the state the
             // session has reached. Hence a refusal and not an invalid argument.
             e.SetInfo(0x30, 10, FILE_TYPE_DATA, 2, 2);
             return kovr_CreateFile(e.pContext, 0, &e.info, 44);
         },
         KOVR_E_REFUSED, T::Any},
        {"CreateFileExisting",
         [](CALL_ENV &e) {
             // File 5 exists from the setup; other rows open it. The test also checks that its
             // contents survive the attempt.
             e.SetInfo(5, 10, FILE_TYPE_DATA, 0, 0);
             return kovr_CreateFile(e.pContext, 0, &e.info, 44);
         },
         KOVR_E_EXISTS, T::Any},
        {"CreateFileLargerThanItsPool",
         [](CALL_ENV &e) {
             e.SetInfo(0x30, 1000, FILE_TYPE_DATA, 0, 0);
             return kovr_CreateFile(e.pContext, 0, &e.info, 44);
         },
         KOVR_E_NO_ROOM, T::Any},
        {"CreateFileSizeFFFF",
         [](CALL_ENV &e) {
             // The largest 16-bit size. If any overhead were added in 16 bits the sum would wrap,
             // 0xFFFF + 1 giving 0, and the file would seem to fit.
             e.SetInfo(0x30, 0xFFFF, FILE_TYPE_DATA, 0, 0);
             return kovr_CreateFile(e.pContext, 0, &e.info, 44);
         },
         KOVR_E_NO_ROOM, T::Any},
        {"DeleteFileIdZero", [](CALL_ENV &e) { return kovr_DeleteFile(e.pContext, 0, 0); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"DeleteFileLowByteZero", [](CALL_ENV &e) { return kovr_DeleteFile(e.pContext, 0, 0x100); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"DeleteFileReserved", [](CALL_ENV &e) { return kovr_DeleteFile(e.pContext, 1, 5); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"DeleteFileLabel", [](CALL_ENV &e) { return kovr_DeleteFile(e.pContext, 0, 0xFE); },
         KOVR_E_REFUSED, T::ChecksOnly},
        {"DeleteFileNameFileByLowByte",
         [](CALL_ENV &e) { return kovr_DeleteFile(e.pContext, 0, 0x1FF); }, KOVR_E_REFUSED,
         T::ChecksOnly},
        {"DeleteFileMissing", [](CALL_ENV &e) { return kovr_DeleteFile(e.pContext, 0, 0x44); },
         KOVR_E_NO_FILE, T::ChecksOnly},
        {"DeleteFileAboveTheState", [](CALL_ENV &e) { return kovr_DeleteFile(e.pContext, 0, 9); },
         KOVR_E_REFUSED, T::Any},
        {"GetFileInfoReserved",
         [](CALL_ENV &e) { return kovr_GetFileInfo(e.pContext, 1, 5, 0, &e.info, 0); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetFileInfoNull",
         [](CALL_ENV &e) { return kovr_GetFileInfo(e.pContext, 0, 5, 0, nullptr, 0); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetFileInfoMissing",
         [](CALL_ENV &e) { return kovr_GetFileInfo(e.pContext, 0, 0x44, 0, &e.info, 0); },
         KOVR_E_NO_FILE, T::ChecksOnly},
        {"GetFileInfoIdZero",
         [](CALL_ENV &e) { return kovr_GetFileInfo(e.pContext, 0, 0, 0, &e.info, 0); },
         KOVR_E_NO_FILE, T::ChecksOnly},
        {"OpenFileNullInfo",
         [](CALL_ENV &e) { return kovr_OpenFile(e.pContext, 0, 5, nullptr, 44); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"OpenFileInfoSizeZero",
         [](CALL_ENV &e) { return kovr_OpenFile(e.pContext, 0, 5, &e.info, 0); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"OpenFileIdZero", [](CALL_ENV &e) { return kovr_OpenFile(e.pContext, 0, 0, &e.info, 44); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"OpenFileLabel",
         [](CALL_ENV &e) { return kovr_OpenFile(e.pContext, 0, 0xFE, &e.info, 44); },
         KOVR_E_REFUSED, T::ChecksOnly},
        {"OpenFileNameFile",
         [](CALL_ENV &e) { return kovr_OpenFile(e.pContext, 0, 0xFF, &e.info, 44); },
         KOVR_E_REFUSED, T::ChecksOnly},
        {"OpenFileMissing",
         [](CALL_ENV &e) { return kovr_OpenFile(e.pContext, 0, 0x44, &e.info, 44); },
         KOVR_E_NO_FILE, T::ChecksOnly},
        {"ReadNullBuffer",
         OnOpenFile(5,
                    [](CALL_ENV &e) { return kovr_Read(e.pContext, 0, 0, nullptr, 4, &e.wOut); }),
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"ReadNullCount",
         OnOpenFile(5,
                    [](CALL_ENV &e) { return kovr_Read(e.pContext, 0, 0, e.abOut, 4, nullptr); }),
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"ReadLengthZero",
         OnOpenFile(5,
                    [](CALL_ENV &e) { return kovr_Read(e.pContext, 0, 0, e.abOut, 0, &e.wOut); }),
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"ReadLengthLowWordZero",
         OnOpenFile(
             5, [](CALL_ENV &e) { return kovr_Read(e.pContext, 0, 0, e.abOut, 0x10000, &e.wOut); }),
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"ReadReserved",
         OnOpenFile(5,
                    [](CALL_ENV &e) { return kovr_Read(e.pContext, 1, 0, e.abOut, 4, &e.wOut); }),
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"ReadNoFileOpen",
         [](CALL_ENV &e) { return kovr_Read(e.pContext, 0, 0, e.abOut, 4, &e.wOut); },
         KOVR_E_REFUSED, T::ChecksOnly},
        {"ReadPastTheEnd",
         OnOpenFile(5,
                    [](CALL_ENV &e) { return kovr_Read(e.pContext, 0, 10, e.abOut, 11, &e.wOut); }),
         KOVR_E_BEYOND_END, T::ChecksOnly},
        {"ReadOffsetAndLengthWrapping",
         OnOpenFile(5,
                    [](CALL_ENV &e) {
                        // Offset plus length is 0x1FFFE, which does not fit 16 bits, so the end
                        // has to be worked out in a wider type. Reads past the end have a status
                        // of their own; the matching write rows expect an invalid argument. In the
                        // write row, 0xFFFF + 2 cut to 16 bits would be 1, which looks like a
                        // position inside the file.
                        return kovr_Read(e.pContext, 0, 0xFFFF, e.abOut, 0xFFFF, &e.wOut);
                    }),
         KOVR_E_BEYOND_END, T::ChecksOnly},
        {"ReadKeyFile",
         OnOpenFile(6,
                    [](CALL_ENV &e) { return kovr_Read(e.pContext, 0, 0, e.abOut, 16, &e.wOut); }),
         KOVR_E_REFUSED, T::ChecksOnly},
        {"ReadWriteOnlyFile",
         OnOpenFile(5, OPEN_WRITE_ONLY,
                    [](CALL_ENV &e) { return kovr_Read(e.pContext, 0, 0, e.abOut, 4, &e.wOut); }),
         KOVR_E_REFUSED, T::ChecksOnly},
        {"ReadAboveTheState",
         OnOpenFile(9,
                    [](CALL_ENV &e) { return kovr_Read(e.pContext, 0, 0, e.abOut, 4, &e.wOut); }),
         KOVR_E_REFUSED, T::Any},
        {"WriteNullData",
         OnOpenFile(5,
                    [](CALL_ENV &e) { return kovr_Write(e.pContext, 0, 0, nullptr, 4, &e.wOut); }),
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"WriteNullCount",
         OnOpenFile(5,
                    [](CALL_ENV &e) { return kovr_Write(e.pContext, 0, 0, "abcd", 4, nullptr); }),
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"WriteLengthZero",
         OnOpenFile(5,
                    [](CALL_ENV &e) { return kovr_Write(e.pContext, 0, 0, "abcd", 0, &e.wOut); }),
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"WriteReserved",
         OnOpenFile(5,
                    [](CALL_ENV &e) { return kovr_Write(e.pContext, 7, 0, "abcd", 4, &e.wOut); }),
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"WriteNoFileOpen",
         [](CALL_ENV &e) { return kovr_Write(e.pContext, 0, 0, "abcd", 4, &e.wOut); },
         KOVR_E_REFUSED, T::ChecksOnly},
        {"WritePastTheEnd",
         OnOpenFile(
             5, [](CALL_ENV &e) { return kovr_Write(e.pContext, 0, 10, kLong200, 11, &e.wOut); }),
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"WriteOffsetAndLengthWrapping",
         OnOpenFile(
             5,
             [](CALL_ENV &e) { return kovr_Write(e.pContext, 0, 0xFFFF, kLong200, 2, &e.wOut); }),
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"WriteKeyOf15Bytes",
         OnOpenFile(
             6, [](CALL_ENV &e) { return kovr_Write(e.pContext, 0, 0, kSlotKey, 15, &e.wOut); }),
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"WriteKeyAtOffset1",
         OnOpenFile(
             6, [](CALL_ENV &e) { return kovr_Write(e.pContext, 0, 1, kSlotKey, 16, &e.wOut); }),
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"WriteReadOnlyFile",
         OnOpenFile(5, OPEN_READ_ONLY,
                    [](CALL_ENV &e) { return kovr_Write(e.pContext, 0, 0, "abcd", 4, &e.wOut); }),
         KOVR_E_REFUSED, T::ChecksOnly},
        {"WriteAboveTheState",
         OnOpenFile(9,
                    [](CALL_ENV &e) { return kovr_Write(e.pContext, 0, 0, "abcd", 4, &e.wOut); }),
         KOVR_E_REFUSED, T::Any},

        // ----------------------------------------------------------- security
        {"VerifyNullPin", [](CALL_ENV &e) { return kovr_Verify(e.pContext, 0, nullptr, 4); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"VerifyLengthZero", [](CALL_ENV &e) { return kovr_Verify(e.pContext, 0, "1234", 0); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"VerifyLevel2", [](CALL_ENV &e) { return kovr_Verify(e.pContext, 2, "1234", 4); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"VerifyLevelMinus1", [](CALL_ENV &e) { return kovr_Verify(e.pContext, -1, "1234", 4); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"VerifyNullPinAndBadLevel",
         [](CALL_ENV &e) { return kovr_Verify(e.pContext, 9, nullptr, 0); }, KOVR_E_INVALID_ARG,
         T::ChecksOnly},
        {"ChangeCodeType3", [](CALL_ENV &e) { return kovr_ChangeCode(e.pContext, 3, "1234", 4); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"ChangeCodeNullPinWithLength",
         [](CALL_ENV &e) { return kovr_ChangeCode(e.pContext, 0, nullptr, 4); }, KOVR_E_INVALID_ARG,
         T::ChecksOnly},
        {"ChangeCodeType1BelowState2",
         [](CALL_ENV &e) { return kovr_ChangeCode(e.pContext, 1, "1234", 4); }, KOVR_E_REFUSED,
         T::Any},
        {"ResetSecurityStateReserved",
         [](CALL_ENV &e) { return kovr_ResetSecurityState(e.pContext, 1); }, KOVR_E_INVALID_ARG,
         T::ChecksOnly},
        {"GenRandomNullBuffer",
         [](CALL_ENV &e) { return kovr_GenRandom(e.pContext, 0, nullptr, 8); }, KOVR_E_INVALID_ARG,
         T::ChecksOnly},
        {"GenRandomLengthZero",
         [](CALL_ENV &e) { return kovr_GenRandom(e.pContext, 0, e.abOut, 0); }, KOVR_E_INVALID_ARG,
         T::ChecksOnly},
        {"HashTokenNullMessage",
         [](CALL_ENV &e) {
             // The length of 4 says there is a message, so a null pointer cannot be taken for an
             // empty one.
             return kovr_HashToken(e.pContext, 1, 6, nullptr, 4, e.abOut, 0, &e.dwOut);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"HashTokenNullDigest",
         [](CALL_ENV &e) {
             return kovr_HashToken(e.pContext, 1, 6, "abcd", 4, nullptr, 0, &e.dwOut);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"HashTokenNullDigestLength",
         [](CALL_ENV &e) {
             // Algorithm 2 is not supported, as the next row shows, yet the expected status is an
             // invalid argument. This fixes the order: pointers are checked before the algorithm.
             return kovr_HashToken(e.pContext, 2, 6, "abcd", 4, e.abOut, 0, nullptr);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"HashTokenAlgorithm2",
         [](CALL_ENV &e) {
             // The 56-byte message would be refused under algorithm 1, so this row also fixes that
             // the algorithm is judged before the message length.
             return kovr_HashToken(e.pContext, 2, 6, kMessage56, 56, e.abOut, 0, &e.dwOut);
         },
         KOVR_E_NOT_SUPPORTED, T::ChecksOnly},
        {"HashTokenMessage56",
         [](CALL_ENV &e) {
             return kovr_HashToken(e.pContext, 1, 6, kMessage56, 56, e.abOut, 0, &e.dwOut);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"HashTokenNoFileSelected",
         [](CALL_ENV &e) {
             // No file has been opened, so the call lacks the first of its two files; 6 names only
             // the second.
             return kovr_HashToken(e.pContext, 1, 6, "abcd", 4, e.abOut, 0, &e.dwOut);
         },
         KOVR_E_NO_FILE, T::ChecksOnly},
        {"HashTokenSecondFileMissing",
         OnOpenFile(6,
                    [](CALL_ENV &e) {
                        // Here the open file 6 supplies the first file, and the second, 0x44, does
                        // not exist. Mark has dropped the traffic of the opening, so the lookup
                        // itself must send nothing but context checks.
                        return kovr_HashToken(e.pContext, 1, 0x44, "abcd", 4, e.abOut, 0, &e.dwOut);
                    }),
         KOVR_E_NO_FILE, T::ChecksOnly},
        {"Md5HmacNullMessage",
         [](CALL_ENV &e) { return kovr_MD5_HMAC(e.pContext, 6, 6, nullptr, 4, e.abOut); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"Md5HmacNullDigest",
         [](CALL_ENV &e) { return kovr_MD5_HMAC(e.pContext, 6, 6, "abcd", 4, nullptr); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"Md5HmacMessage56",
         [](CALL_ENV &e) { return kovr_MD5_HMAC(e.pContext, 6, 6, kMessage56, 56, e.abOut); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"Md5HmacMessageLowWord56",
         [](CALL_ENV &e) { return kovr_MD5_HMAC(e.pContext, 6, 6, kMessage56, 0x10038, e.abOut); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"Md5HmacFirstFileMissing",
         [](CALL_ENV &e) { return kovr_MD5_HMAC(e.pContext, 0x44, 6, "abcd", 4, e.abOut); },
         KOVR_E_NO_FILE, T::ChecksOnly},
        {"Md5HmacSecondFileMissing",
         [](CALL_ENV &e) { return kovr_MD5_HMAC(e.pContext, 6, 0x44, "abcd", 4, e.abOut); },
         KOVR_E_NO_FILE, T::ChecksOnly},
        {"KeyMgrOperation0",
         [](CALL_ENV &e) { return kovr_TEA_KeyMgr(e.pContext, 0, 0, 0, 4, kSlotKey); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"KeyMgrOperation4",
         [](CALL_ENV &e) { return kovr_TEA_KeyMgr(e.pContext, 4, 0, 0, 4, kSlotKey); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"KeyMgrInstallNullKey",
         [](CALL_ENV &e) { return kovr_TEA_KeyMgr(e.pContext, KEYMGR_INSTALL, 0, 0, 4, nullptr); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"KeyMgrInstallAttribute4",
         [](CALL_ENV &e) { return kovr_TEA_KeyMgr(e.pContext, KEYMGR_INSTALL, 4, 0, 4, kSlotKey); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"KeyMgrInstallSlot24",
         [](CALL_ENV &e) {
             return kovr_TEA_KeyMgr(e.pContext, KEYMGR_INSTALL, 0, 0, 24, kSlotKey);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"KeyMgrInstallSlotLowByte24",
         [](CALL_ENV &e) {
             // 0x118 is 280, and its low byte is 0x18, or 24. The slot is therefore out of range
             // whether the number is taken whole or cut to a byte.
             return kovr_TEA_KeyMgr(e.pContext, KEYMGR_INSTALL, 0, 0, 0x118, kSlotKey);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"KeyMgrInstallKeyOf15",
         [](CALL_ENV &e) {
             // The call takes no key length, so the text's terminator is what shows that it has 15
             // characters.
             return kovr_TEA_KeyMgr(e.pContext, KEYMGR_INSTALL, 0, 0, 4, "0123456789abcde");
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"KeyMgrInstallKeyOf17",
         [](CALL_ENV &e) {
             // One character too many. It must be refused, not cut to the first 16, which would
             // install a key the caller did not give.
             return kovr_TEA_KeyMgr(e.pContext, KEYMGR_INSTALL, 0, 0, 4, "0123456789abcdefg");
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"KeyMgrInstallUsedSlot",
         [](CALL_ENV &e) { return kovr_TEA_KeyMgr(e.pContext, KEYMGR_INSTALL, 0, 0, 3, kSlotKey); },
         KOVR_E_SLOT_IN_USE, T::Any},
        {"KeyMgrChangeNullKey",
         [](CALL_ENV &e) { return kovr_TEA_KeyMgr(e.pContext, KEYMGR_CHANGE, 0, 0, 3, nullptr); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"KeyMgrChangeSlot24",
         [](CALL_ENV &e) { return kovr_TEA_KeyMgr(e.pContext, KEYMGR_CHANGE, 0, 0, 24, kSlotKey); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"KeyMgrChangeFreeSlot",
         [](CALL_ENV &e) { return kovr_TEA_KeyMgr(e.pContext, KEYMGR_CHANGE, 0, 0, 4, kSlotKey); },
         KOVR_E_SLOT_EMPTY, T::Any},
        {"KeyMgrDeleteSlot24",
         [](CALL_ENV &e) { return kovr_TEA_KeyMgr(e.pContext, KEYMGR_DELETE, 0, 0, 24, nullptr); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"KeyMgrDeleteFreeSlot",
         [](CALL_ENV &e) { return kovr_TEA_KeyMgr(e.pContext, KEYMGR_DELETE, 0, 0, 4, nullptr); },
         KOVR_E_SLOT_EMPTY, T::Any},

        // ------------------------------------------------------- cryptography
        {"Md5HashNullDigest", [](CALL_ENV &) { return NullAnswer(MD5_Hash("abc", 3, nullptr)); }, 0,
         T::None},
        {"Md5HashNullInputWithLength",
         [](CALL_ENV &e) { return NullAnswer(MD5_Hash(nullptr, 3, e.abOut)); }, 0, T::None},
        {"HostHmacNullDigest",
         [](CALL_ENV &e) {
             // The host digest functions return a pointer, and NullAnswer turns null into 0 so
             // that they fit the table's status column. The two scratch areas are valid, leaving
             // the null digest as the only fault.
             return NullAnswer(MD5_HMAC("abc", 3, "key", 3, e.abOut, e.abOut + 16, nullptr));
         },
         0, T::None},
        {"HostHmacNullTextWithLength",
         [](CALL_ENV &e) {
             // The scratch areas and the digest are 16 bytes each, taken from the buffer at 0, 16
             // and 32. They must all keep the canary, so the call has to refuse before it starts
             // on the padding.
             return NullAnswer(MD5_HMAC(nullptr, 3, "key", 3, e.abOut, e.abOut + 16, e.abOut + 32));
         },
         0, T::None},
        {"HostHmacNullKeyWithLength",
         [](CALL_ENV &e) {
             return NullAnswer(MD5_HMAC("abc", 3, nullptr, 3, e.abOut, e.abOut + 16, e.abOut + 32));
         },
         0, T::None},
        {"TeaNullLength",
         [](CALL_ENV &e) { return TEA(1, kSlotKey, 16, "abc", nullptr, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::None},
        {"TeaNullOutputLength",
         [=](CALL_ENV &e) { return TEA(1, kSlotKey, 16, "abc", &i3, e.abOut, nullptr); },
         KOVR_E_INVALID_ARG, T::None},
        {"TeaKeyLength15",
         [=](CALL_ENV &e) { return TEA(1, kSlotKey, 15, "abc", &i3, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::None},
        {"TeaNullKey",
         [=](CALL_ENV &e) { return TEA(1, nullptr, 16, "abc", &i3, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::None},
        {"TeaNullInput",
         [=](CALL_ENV &e) { return TEA(1, kSlotKey, 16, nullptr, &i3, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::None},
        {"TeaDirection3",
         [=](CALL_ENV &e) { return TEA(3, kSlotKey, 16, "abc", &i3, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::None},
        {"TeaEncryptLengthZero",
         [=](CALL_ENV &e) { return TEA(1, kSlotKey, 16, "abc", &i0, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::None},
        {"TeaEncryptNegativeLength",
         [=](CALL_ENV &e) { return TEA(1, kSlotKey, 16, "abc", &iMinus, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::None},
        {"TeaDecryptLength24",
         [=](CALL_ENV &e) { return TEA(2, kSlotKey, 16, kLong200, &i24, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::None},
        {"TeaDecryptLowercase",
         [=](CALL_ENV &e) { return TEA(2, kSlotKey, 16, kLowerText, &i16, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::None},
        {"TeaDecryptNotHex",
         [=](CALL_ENV &e) { return TEA(2, kSlotKey, 16, kNotHexText, &i16, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::None},
        {"TeaSizeQueryDecrypt24",
         [=](CALL_ENV &e) { return TEA(2, kSlotKey, 16, kLong200, &i24, nullptr, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::None},
        {"TeaSizeQueryTooLargeToCount",
         [=](CALL_ENV &e) { return TEA(1, kSlotKey, 16, "abc", &iHuge, nullptr, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::None},
        {"TokenTeaSlot24",
         [=](CALL_ENV &e) { return kovr_TEA(e.pContext, 1, 24, "abc", &i3, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"TokenTeaSlot24SizeQuery",
         [=](CALL_ENV &e) { return kovr_TEA(e.pContext, 1, 24, "abc", &i3, nullptr, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"TokenTeaNullLength",
         [](CALL_ENV &e) { return kovr_TEA(e.pContext, 1, 3, "abc", nullptr, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"TokenTeaNullInput",
         [=](CALL_ENV &e) { return kovr_TEA(e.pContext, 1, 3, nullptr, &i3, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"TokenTeaLengthZero",
         [=](CALL_ENV &e) { return kovr_TEA(e.pContext, 1, 3, "abc", &i0, e.abOut, &e.dwOut); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"TokenTeaStateZero",
         [=](CALL_ENV &e) { return kovr_TEA(e.pContext, 1, 3, "abc", &i3, e.abOut, &e.dwOut); },
         KOVR_E_REFUSED, T::Any},
        {"TokenTeaEmptySlot",
         [=](CALL_ENV &e) {
             // Needed because at state 0 the call is refused outright, as the row above shows, and
             // the empty slot would not be reached. Slot 4 is free after the setup, while slot 3
             // is in use.
             e.pToken->SetSecurityState(1);
             return kovr_TEA(e.pContext, 1, 4, "abc", &i3, e.abOut, &e.dwOut);
         },
         KOVR_E_SLOT_EMPTY, T::Any},
        {"TokenTeaDecryptLowercase",
         [=](CALL_ENV &e) {
             // State 1 and the used slot 3 clear the way, so the lowercase text is all that is
             // left to refuse.
             e.pToken->SetSecurityState(1);
             return kovr_TEA(e.pContext, 2, 3, kLowerText, &i16, e.abOut, &e.dwOut);
         },
         KOVR_E_INVALID_ARG, T::Any},

        // ----------------------------------------------------- administration
        {"GetPropertyReserved",
         [](CALL_ENV &e) { return kovr_GetProperty(e.pContext, PROP_CONSTANT, 1, e.abOut, 4); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertyNullBuffer",
         [](CALL_ENV &e) { return kovr_GetProperty(e.pContext, PROP_CONSTANT, 0, nullptr, 4); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertyNumber2",
         [](CALL_ENV &e) { return kovr_GetProperty(e.pContext, 2, 0, e.abOut, 64); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertyNumber16",
         [](CALL_ENV &e) { return kovr_GetProperty(e.pContext, 16, 0, e.abOut, 64); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertyNumberMinus1",
         [](CALL_ENV &e) { return kovr_GetProperty(e.pContext, -1, 0, e.abOut, 64); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertyConstantSize8",
         [](CALL_ENV &e) { return kovr_GetProperty(e.pContext, PROP_CONSTANT, 0, e.abOut, 8); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertyCapacitySize3",
         [](CALL_ENV &e) { return kovr_GetProperty(e.pContext, PROP_CAPACITY, 0, e.abOut, 3); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertyStatusSize14",
         [](CALL_ENV &e) {
             return kovr_GetProperty(e.pContext, PROP_TOKEN_STATUS, 0, e.abOut, 14);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertyVersionSize3",
         [](CALL_ENV &e) { return kovr_GetProperty(e.pContext, PROP_VERSION, 0, e.abOut, 3); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertySerialSize7",
         [](CALL_ENV &e) { return kovr_GetProperty(e.pContext, PROP_SERIAL, 0, e.abOut, 7); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertyLabelSize31",
         [](CALL_ENV &e) { return kovr_GetProperty(e.pContext, PROP_LABEL, 0, e.abOut, 31); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertySpaceSize31",
         [](CALL_ENV &e) { return kovr_GetProperty(e.pContext, PROP_SPACE_INFO, 0, e.abOut, 31); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertyFreeProtectedSize5",
         [](CALL_ENV &e) {
             return kovr_GetProperty(e.pContext, PROP_FREE_PROTECTED, 0, e.abOut, 5);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertyFreeOpenSizeHuge",
         [](CALL_ENV &e) {
             // The claimed size is far beyond the 160 bytes really there. A call that cleared or
             // filled the buffer by that size would run over the rest of the environment.
             return kovr_GetProperty(e.pContext, PROP_FREE_OPEN, 0, e.abOut, 0xFFFFFFFF);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"GetPropertyDirNameInTheRoot",
         [](CALL_ENV &e) { return kovr_GetProperty(e.pContext, PROP_DIR_NAME, 0, e.abOut, 64); },
         KOVR_E_NO_NAME_RECORD, T::Any},
        {"GetPropertyDirNameSizeBelowTheName",
         [](CALL_ENV &e) {
             // The setup gave this directory a name longer than two bytes. The call must refuse
             // the size and not hand back a shortened name; the traffic is left open because the
             // name is kept on the token.
             kovr_ChangeDir(e.pContext, 0, 0x20, nullptr);
             e.Mark();
             return kovr_GetProperty(e.pContext, PROP_DIR_NAME, 0, e.abOut, 2);
         },
         KOVR_E_INVALID_ARG, T::Any},
        {"GetPropertyDirGuidSize15",
         [](CALL_ENV &e) {
             // Directory 0x21 has a GUID, which takes 16 bytes, so the buffer is one byte short.
             kovr_ChangeDir(e.pContext, 0, 0x21, nullptr);
             e.Mark();
             return kovr_GetProperty(e.pContext, PROP_DIR_GUID, 0, e.abOut, 15);
         },
         KOVR_E_INVALID_ARG, T::Any},
        {"SetPropertyFlagOffWithBuffer",
         [](CALL_ENV &e) { return kovr_SetProperty(e.pContext, PROP_FLAG_OFF, 0, e.abOut, 0); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"SetPropertyFlagOnWithBuffer",
         [](CALL_ENV &e) { return kovr_SetProperty(e.pContext, PROP_FLAG_ON, 0, e.abOut, 4); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"SetPropertyValueSize7",
         [](CALL_ENV &e) { return kovr_SetProperty(e.pContext, PROP_TOKEN_VALUE, 0, e.abOut, 7); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"SetPropertyValueNull",
         [](CALL_ENV &e) { return kovr_SetProperty(e.pContext, PROP_TOKEN_VALUE, 0, nullptr, 8); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"SetPropertyLabelNull",
         [](CALL_ENV &e) { return kovr_SetProperty(e.pContext, PROP_LABEL, 0, nullptr, 8); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"SetPropertyLabelSize33",
         [](CALL_ENV &e) { return kovr_SetProperty(e.pContext, PROP_LABEL, 0, e.abOut, 33); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"SetPropertyInitialiseNull",
         [](CALL_ENV &e) { return kovr_SetProperty(e.pContext, PROP_INITIALIZE, 0, nullptr, 16); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"SetPropertyInitialiseSize3",
         [](CALL_ENV &e) { return kovr_SetProperty(e.pContext, PROP_INITIALIZE, 0, e.abOut, 3); },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"SetPropertyInitialisePartOfTheRecord",
         [](CALL_ENV &e) {
             // The record itself is sound, but the size passed covers only its first 8 bytes. The
             // call must refuse it and not read members beyond the size it was told.
             static const TOKEN_INIT_PARAMS params{"1", "2", 3, 3};
             return kovr_SetProperty(e.pContext, PROP_INITIALIZE, 0,
                                     const_cast<TOKEN_INIT_PARAMS *>(&params), 8);
         },
         KOVR_E_INVALID_ARG, T::ChecksOnly},
        {"SetPropertyInitialiseCount0",
         [](CALL_ENV &e) {
             // The whole record is passed this time, so it gets beyond the size check. The 0 in
             // third place is what is refused, and the status is a refusal, not an invalid
             // argument.
             static const TOKEN_INIT_PARAMS params{"1", "2", 0, 3};
             return kovr_SetProperty(e.pContext, PROP_INITIALIZE, 0,
                                     const_cast<TOKEN_INIT_PARAMS *>(&params), sizeof params);
         },
         KOVR_E_REFUSED, T::Any},
        {"SetPropertyInitialiseCount16",
         [](CALL_ENV &e) {
             // The same with the fourth value: 16 is refused where the first record has 3. Since
             // this call would initialise the token if it went through, the unchanged-state check
             // matters most here.
             static const TOKEN_INIT_PARAMS params{"1", "2", 3, 16};
             return kovr_SetProperty(e.pContext, PROP_INITIALIZE, 0,
                                     const_cast<TOKEN_INIT_PARAMS *>(&params), sizeof params);
         },
         KOVR_E_REFUSED, T::Any},
    };
}

// Takes WithParamInterface and not TestWithParam, since the fixture already derives from
// GoogleTest's Test class and a second copy of that base would be ambiguous.
class BadInput : public ReliabilityTest, public ::testing::WithParamInterface<BAD_CALL> {
protected:
    void SetUp() override
    {
        ReliabilityTest::SetUp();
        // Creates the files, directories and keys that the rows refer to by number. A fatal
        // failure inside a helper only leaves that helper, so this macro is needed to stop SetUp
        // as well. New setup steps must leave the platform's trace empty, because rows that do not
        // call Mark are counted from here.
        ASSERT_NO_FATAL_FAILURE(Populate());
    }
};

// True when each command sent is the triple 1, 0, 0. An empty list passes too, so a row marked
// ChecksOnly may also send nothing.
bool OnlyContextChecks(const std::vector<COMMAND_TRIPLE> &commands)
{
    for (const COMMAND_TRIPLE &command : commands)
        if (command != COMMAND_TRIPLE{1, 0, 0})
            return false;
    return true;
}

// Runs one row: set up the canaries, take a snapshot of the token, make the call, then compare.
// The status alone would not be enough, because a call can report an error after it has already
// changed a file or written part of its output.
TEST_P(BadInput, IsRefusedAndChangesNothing)
{
    const BAD_CALL &row = GetParam();
    CALL_ENV env;
    env.pContext = m_pContext;
    env.pToken = m_pToken.get();
    // Lets a row restart the trace after its own preparation, so that the traffic checks below see
    // only the call under test.
    env.Mark = [this] { m_Platform.ClearTrace(); };
    env.Fill();
    // Taken before the row runs, so a row's preparation falls inside the comparison as well. Rows
    // may open files, change directory or set the security state, but must not alter what Kept
    // returns.
    const emulator::TOKEN_STATE before = Kept();
    const FILE_CONTENTS files = DataFilesOnToken(Token());

    EXPECT_EQ(row.fnCall(env), row.dwExpected);

    EXPECT_EQ(env.Touched(), "") << "written through an output argument";
    EXPECT_TRUE(Kept() == before) << "the token's memory, keys or codes changed";
    // Compares the file contents separately from the state above, so a failure shows which part of
    // the token changed.
    EXPECT_EQ(DataFilesOnToken(Token()), files);
    switch (row.eTraffic) {
    case Traffic::None:
        // Stricter than ChecksOnly: not even a context check may go out. It suits calls without a
        // context or with a null one, and those computed on the host.
        EXPECT_EQ(m_Platform.ExchangeCount(), 0u);
        break;
    case Traffic::ChecksOnly:
        EXPECT_TRUE(OnlyContextChecks(m_Platform.Commands()))
            << "a refused argument reached the token";
        break;
    // The call may talk to the token before it refuses, so the trace proves nothing; the state
    // comparisons above still hold for these rows.
    case Traffic::Any:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryExport, BadInput, ::testing::ValuesIn(BadCalls()),
                         [](const auto &info) { return RowName(info.param.szName); });

// ------------------------------------------------- contexts that cannot be used

enum class ContextKind { Null, NeverOpened, Closed, TokenPulledOut };

// Has no status or traffic column, unlike BAD_CALL, because the answer must be the same for each
// call whatever its arguments are.
struct CONTEXT_CALL {
    const char *szName;
    Call fnCall; // a call that a usable context would carry out
};

// Also used when GoogleTest prints the tuple of a row and a context kind.
void PrintTo(const CONTEXT_CALL &row, std::ostream *pOut) { *pOut << row.szName; }

// Read, Write and HashToken run here without an open file. On a usable context that gives
// KOVR_E_REFUSED or KOVR_E_NO_FILE, so expecting KOVR_E_BAD_CONTEXT also fixes that the context is
// checked first. The TEA rows do the same for the security state.
std::vector<CONTEXT_CALL> ContextCalls()
{
    // Static, so the lambdas can use its address without capturing it, and it outlives this
    // function.
    static const std::int32_t i3 = 3;
    return {
        {"CloseDevice", [](CALL_ENV &e) { return kovr_CloseDevice(e.pContext); }},
        {"Cleanup", [](CALL_ENV &e) { return kovr_Cleanup(e.pContext, 0); }},
        {"CreateDir",
         [](CALL_ENV &e) {
             // Sets the id as the call would need it, and renews the expected copy, so that any
             // later difference in info was made by the call.
             e.SetInfo(0x30);
             return kovr_CreateDir(e.pContext, 0, "new", nullptr, &e.info, 44);
         }},
        {"DeleteDir", [](CALL_ENV &e) { return kovr_DeleteDir(e.pContext, 0, 0x20, nullptr); }},
        {"ChangeDir",
         [](CALL_ENV &e) { return kovr_ChangeDir(e.pContext, DIR_BY_NAME, 0, "abc"); }},
        {"Directory", [](CALL_ENV &e) { return kovr_Directory(e.pContext, 0, 0, &e.info, 0); }},
        {"GetCurrentDir",
         [](CALL_ENV &e) { return kovr_GetCurrentDir(e.pContext, 0, &e.bOut, 0, 0); }},
        {"CreateFile",
         [](CALL_ENV &e) {
             e.SetInfo(0x30, 10, FILE_TYPE_DATA, 0, 0);
             return kovr_CreateFile(e.pContext, 0, &e.info, 44);
         }},
        {"DeleteFile", [](CALL_ENV &e) { return kovr_DeleteFile(e.pContext, 0, 5); }},
        {"GetFileInfo",
         [](CALL_ENV &e) { return kovr_GetFileInfo(e.pContext, 0, 5, 0, &e.info, 0); }},
        {"OpenFile", [](CALL_ENV &e) { return kovr_OpenFile(e.pContext, 0, 5, &e.info, 44); }},
        {"Read", [](CALL_ENV &e) { return kovr_Read(e.pContext, 0, 0, e.abOut, 4, &e.wOut); }},
        {"Write", [](CALL_ENV &e) { return kovr_Write(e.pContext, 0, 0, "abcd", 4, &e.wOut); }},
        {"CloseFile", [](CALL_ENV &e) { return kovr_CloseFile(e.pContext); }},
        {"Verify", [](CALL_ENV &e) { return kovr_Verify(e.pContext, 0, "1234", 4); }},
        {"ChangeCode", [](CALL_ENV &e) { return kovr_ChangeCode(e.pContext, 0, "1234", 4); }},
        {"ResetSecurityState", [](CALL_ENV &e) { return kovr_ResetSecurityState(e.pContext, 0); }},
        {"GenRandom", [](CALL_ENV &e) { return kovr_GenRandom(e.pContext, 0, e.abOut, 20); }},
        {"HashToken",
         [](CALL_ENV &e) {
             return kovr_HashToken(e.pContext, 1, 6, "abcd", 4, e.abOut, 0, &e.dwOut);
         }},
        {"Md5Hmac",
         [](CALL_ENV &e) { return kovr_MD5_HMAC(e.pContext, 6, 6, "abcd", 4, e.abOut); }},
        {"KeyMgr",
         [](CALL_ENV &e) {
             return kovr_TEA_KeyMgr(e.pContext, KEYMGR_INSTALL, 0, 0, 4, kSlotKey);
         }},
        {"TokenTea",
         [](CALL_ENV &e) { return kovr_TEA(e.pContext, 1, 3, "abc", &i3, e.abOut, &e.dwOut); }},
        {"TokenTeaSizeQuery",
         [](CALL_ENV &e) { return kovr_TEA(e.pContext, 1, 3, "abc", &i3, nullptr, &e.dwOut); }},
        {"GetProperty",
         [](CALL_ENV &e) { return kovr_GetProperty(e.pContext, PROP_SERIAL, 0, e.abOut, 8); }},
        {"SetProperty",
         [](CALL_ENV &e) { return kovr_SetProperty(e.pContext, PROP_LABEL, 0, e.abOut, 32); }},
    };
}

// The parameter pairs a call with a kind of context. The 25 calls and 4 kinds make 100 tests, each
// with a freshly populated token.
class UnusableContext
    : public ReliabilityTest,
      public ::testing::WithParamInterface<std::tuple<CONTEXT_CALL, ContextKind>> {
protected:
    void SetUp() override
    {
        ReliabilityTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Populate());
    }
    // Deletes the extra context before the base class takes down what it set up. The check does
    // not stop the function on failure, so the base TearDown still runs.
    void TearDown() override
    {
        if (m_pOther != nullptr) {
            EXPECT_EQ(kovr_DeleteContext(m_pOther), KOVR_OK);
        }
        ReliabilityTest::TearDown();
    }
    // Created only for the NeverOpened kind and owned by this fixture; null in the other tests,
    // which TearDown relies on.
    KOVR_CONTEXT m_pOther = nullptr;
};

// Brings the context into the wanted condition, then makes the call and expects KOVR_E_BAD_CONTEXT
// with no output written and the token unchanged.
TEST_P(UnusableContext, AnswersEightAndTouchesNothing)
{
    const auto &[row, eKind] = GetParam();
    CALL_ENV env;
    env.pToken = m_pToken.get();
    // Does nothing, because the trace is cleared once below after the context is prepared, but it
    // must be set in case a call uses it.
    env.Mark = [] {};
    switch (eKind) {
    case ContextKind::Null:
        // The environment's context is null by default, so nothing has to be prepared.
        break;
    case ContextKind::NeverOpened:
        // A second context, created but not opened. The fixture's own context is already in use
        // and cannot stand for this kind.
        ASSERT_EQ(kovr_CreateContext(&m_pOther, 0, 0), KOVR_OK);
        env.pContext = m_pOther;
        break;
    case ContextKind::Closed:
        // The handle still exists after this, only its device is closed, so the call meets a real
        // context and not a null or deleted one.
        ASSERT_EQ(kovr_CloseDevice(m_pContext), KOVR_OK);
        env.pContext = m_pContext;
        break;
    case ContextKind::TokenPulledOut:
        // The context is not told: it still takes itself for open, and the call has to find out
        // that the token is gone.
        m_Platform.Unplug(m_pToken);
        env.pContext = m_pContext;
        break;
    }
    env.Fill();
    // Stands after the switch so that commands sent while closing the device are not counted
    // against the call. The snapshot follows for the same reason: whatever the preparation changed
    // is already in it.
    m_Platform.ClearTrace();
    const emulator::TOKEN_STATE before = Kept();

    EXPECT_EQ(row.fnCall(env), KOVR_E_BAD_CONTEXT);

    EXPECT_EQ(env.Touched(), "") << "written through an output argument";
    EXPECT_TRUE(Kept() == before);
    // The pulled-out kind is left out, since a context that believes itself open may have to try
    // an exchange to learn that the token is gone.
    if (eKind != ContextKind::TokenPulledOut) {
        EXPECT_EQ(m_Platform.ExchangeCount(), 0u) << "no token, no exchange";
    }
    // The context is still whole: a usable one can be had again.
    if (eKind == ContextKind::TokenPulledOut) {
        // The token has to be back before Reopen can succeed. This shows that the failed call did
        // not damage the context beyond use.
        m_Platform.Replug(m_pToken);
        EXPECT_EQ(Reopen(), KOVR_OK);
    }
}

// Gives the second half of a test name, so each kind needs a text of its own; two equal ones would
// produce duplicate test names.
std::string KindName(ContextKind eKind)
{
    switch (eKind) {
    case ContextKind::Null:
        return "NullContext";
    case ContextKind::NeverOpened:
        return "NeverOpened";
    case ContextKind::Closed:
        return "Closed";
    case ContextKind::TokenPulledOut:
        return "TokenPulledOut";
    }
    // Reached only by a value outside the four enumerators. It gives each path a return value.
    return "";
}

// Combine pairs each call with each of the four kinds, so a new row in ContextCalls is tested
// against them without further changes here.
INSTANTIATE_TEST_SUITE_P(
    EveryContextCheck, UnusableContext,
    ::testing::Combine(::testing::ValuesIn(ContextCalls()),
                       ::testing::Values(ContextKind::Null, ContextKind::NeverOpened,
                                         ContextKind::Closed, ContextKind::TokenPulledOut)),
    [](const auto &info) {
        // Joins the two halves into names such as Read_Closed or Verify_NullContext. The first
        // operand is made a std::string because two C strings cannot be added.
        return std::string(std::get<0>(info.param).szName) + "_" +
               KindName(std::get<1>(info.param));
    });

} // namespace
} // namespace kovrand::test
