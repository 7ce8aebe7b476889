// SPDX-License-Identifier: BSD-2-Clause
#include "file_transfer.h"

#include <string>

#include "access_levels.h"
#include "api/tool_access.h"
#include "errors.h"
#include "parse_args.h"
#include "progress.h"

namespace kovrand::tool {

namespace {

// What a transfer of one call costs: the context check, the eight block
// reads of each data area it touches and, for a write, one rewrite (18
// exchanges) of each.
constexpr std::uint64_t kAreaReads = 8, kAreaRewrite = 18;

// Callers pass the size of the whole file, not the length of the range, so the progress totals
// built on this count cover the file's areas even when a call moves only a few bytes.
std::uint64_t AreasOf(std::uint16_t wDataSize)
{
    return std::uint64_t(api::DataAreasOf(wDataSize));
}

// What a refused transfer of a protected file needs.
std::string LevelHint(const char *szWhich, std::uint8_t bLevel)
{
    // Levels other than 1 and 2 give an empty string, so a caller can append the result to its
    // message without testing it first.
    if (bLevel != 1 && bLevel != 2)
        return {};
    return LevelNeededHint(std::string("its ") + szWhich + " level is " + std::to_string(bLevel),
                           std::to_string(bLevel));
}

} // namespace

void CheckWithinFile(const char *szVerb, std::uint8_t bFileId, std::size_t iOffset,
                     std::size_t iLength, std::uint16_t wSize)
{
    // The end itself is allowed: in a 16-byte file, 6 bytes at offset 10 pass and 7 are refused,
    // and a zero length at offset 16 passes.
    if (iOffset + iLength <= wSize)
        return;
    const std::string strWhat = iLength == 0 ? "offset " + std::to_string(iOffset) + " lies"
                                             : std::to_string(iLength) + " bytes at offset " +
                                                   std::to_string(iOffset) + " go";
    throw CToolError(kExitStatus, std::string("cannot ") + szVerb + " file " + IdText(bFileId) +
                                      ": " + strWhat + " beyond its end (" + std::to_string(wSize) +
                                      " bytes)");
}

FILE_INFO OpenFileInfo(KOVR_CONTEXT pContext, std::uint8_t bFileId, std::uint32_t dwFlags)
{
    // The file is still open on return. The caller ends its transfer with kovr_CloseFile, as both
    // functions below do.
    FILE_INFO info{};
    Check(kovr_OpenFile(pContext, dwFlags, bFileId, &info, sizeof info),
          "cannot open file " + IdText(bFileId));
    return info;
}

std::vector<std::uint8_t> ReadFileData(KOVR_CONTEXT pContext, std::uint8_t bFileId,
                                       std::size_t iOffset, long iLength)
{
    const FILE_INFO info = OpenFileInfo(pContext, bFileId, OPEN_READ_ONLY);
    if (info.bType == FILE_TYPE_KEY)
        throw CToolError(kExitStatus, "file " + IdText(bFileId) +
                                          " is a key file: its key never leaves the token");
    // A negative length means up to the end: offset 40 in a 100-byte file becomes 60 bytes. The
    // offset is tested first because the subtraction is unsigned and would wrap for an offset past
    // the end. An offset equal to the size gives a length of 0.
    if (iLength < 0) {
        if (iOffset > info.wSize)
            CheckWithinFile("read", bFileId, iOffset, 0, info.wSize);
        iLength = long(info.wSize - iOffset);
    }
    CheckWithinFile("read", bFileId, iOffset, std::size_t(iLength), info.wSize);
    std::vector<std::uint8_t> data(std::size_t(iLength), 0);
    // With nothing to read, the library call and the progress display are skipped, and the caller
    // gets an empty vector after the file is closed.
    if (iLength > 0) {
        // The leading 1 is the context check. With two areas the total is 1 + 8 * 2 = 17 steps.
        CProgress progress("reading file " + IdText(bFileId), 1 + kAreaReads * AreasOf(info.wSize));
        std::uint16_t wRead = 0;
        Check(kovr_Read(pContext, 0, std::uint32_t(iOffset), data.data(), std::uint32_t(iLength),
                        &wRead),
              "cannot read file " + IdText(bFileId) + LevelHint("read", info.bReadLevel));
    }
    kovr_CloseFile(pContext);
    return data;
}

void WriteFileData(KOVR_CONTEXT pContext, std::uint8_t bFileId, std::size_t iOffset,
                   const std::uint8_t *pData, std::size_t iLength)
{
    const FILE_INFO info = OpenFileInfo(pContext, bFileId, OPEN_WRITE_ONLY);
    // Built ahead of the branch because both writes report with it. A key file's message carries
    // no level hint.
    const std::string strWhat =
        "cannot write file " + IdText(bFileId) +
        (info.bType == FILE_TYPE_KEY ? std::string() : LevelHint("write", info.bWriteLevel));
    std::uint16_t wWritten = 0;
    if (info.bType == FILE_TYPE_KEY) {
        // A key is replaced whole or not at all, so a part or an offset is a usage error, raised
        // before anything is written.
        if (iOffset != 0 || iLength != 16)
            throw CUsageError("key file " + IdText(bFileId) +
                              " takes exactly 16 key bytes at offset 0");
        Check(kovr_Write(pContext, 0, 0, pData, 16, &wWritten), strWhat);
        kovr_CloseFile(pContext);
        return;
    }
    if (iLength == 0)
        throw CUsageError("no data to write");
    CheckWithinFile("write", bFileId, iOffset, iLength, info.wSize);
    // One call: the library writes each area it changes back once.
    {
        // The inner block ends the progress display before the file is closed. With two areas the
        // total is 1 + (8 + 18) * 2 = 53 steps.
        CProgress progress("writing file " + IdText(bFileId),
                           1 + (kAreaReads + kAreaRewrite) * AreasOf(info.wSize));
        Check(kovr_Write(pContext, 0, std::uint32_t(iOffset), pData, std::uint32_t(iLength),
                         &wWritten),
              strWhat);
    }
    kovr_CloseFile(pContext);
}

} // namespace kovrand::tool
