// SPDX-License-Identifier: BSD-2-Clause
// The steps that several commands share, each made of calls of the C API
// alone: directories, properties, whole-file transfers, PINs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kovrandapi.h"
#include "parse_args.h"
#include "secret.h"

namespace kovrand::tool {

std::uint8_t CurrentDir(KOVR_CONTEXT pContext);

// Several operations (properties, name lookups) leave the root current;
// this puts the directory that was current back when it goes.
class CDirKeeper {
public:
    explicit CDirKeeper(KOVR_CONTEXT pContext);
    ~CDirKeeper();
    CDirKeeper(const CDirKeeper &) = delete;
    CDirKeeper &operator=(const CDirKeeper &) = delete;
    // Keeps whatever is current from now on.
    void Dismiss() { m_bActive = false; }

private:
    KOVR_CONTEXT m_pContext;
    std::uint8_t m_bDirId = 0;
    bool m_bActive = false;
};

// --dir of a command that names files: the directory is made current for
// the command (nothing happens for an empty selector text), and the one that
// was current comes back afterwards.
class CInDir {
public:
    CInDir(KOVR_CONTEXT pContext, const std::string &strDir);
    CInDir(const CInDir &) = delete;
    CInDir &operator=(const CInDir &) = delete;

private:
    CDirKeeper m_Keeper;
};

// The visible entries of the current directory.
std::vector<FILE_INFO> ListCurrentDir(KOVR_CONTEXT pContext);

struct DIR_NAMING {
    std::string strName; // empty: none
    std::string strGuid; // canonical text; empty: none
};
// The name or GUID recorded for a directory (the current one is kept).
DIR_NAMING NamingOf(KOVR_CONTEXT pContext, std::uint8_t bDirId);

// The id of the directory (names match whole); throws CStatusError (9
// when there is no such directory).
std::uint8_t ResolveDir(KOVR_CONTEXT pContext, const DIR_SELECTOR &selector);
// Makes the directory current; throws CStatusError (9 when there is no such
// directory).
void EnterDir(KOVR_CONTEXT pContext, const DIR_SELECTOR &selector);
// Deletes the directory with its files; returns its id.
std::uint8_t RemoveDir(KOVR_CONTEXT pContext, const DIR_SELECTOR &selector);

// Property bytes; the current directory is kept.
std::vector<std::uint8_t> GetPropertyBytes(KOVR_CONTEXT pContext, std::int32_t iProperty,
                                           std::uint32_t uSize);
std::int32_t GetPropertyInt(KOVR_CONTEXT pContext, std::int32_t iProperty);
std::string ReadLabel(KOVR_CONTEXT pContext);
void WriteLabel(KOVR_CONTEXT pContext, const std::string &strLabel);
int SecurityState(KOVR_CONTEXT pContext);
// The 16 hex digits of the token's serial number, as the token reports it.
std::string SerialText(KOVR_CONTEXT pContext);
// Every version the tool shows (the token's, the library's): its four
// bytes in decimal, most significant first, "1.0.16.0".
std::string VersionText(const std::uint8_t *pBytes);
std::string VersionText(KOVR_CONTEXT pContext);

// Opens a file of the current directory and reports it.
FILE_INFO OpenFileInfo(KOVR_CONTEXT pContext, std::uint8_t bFileId, std::uint32_t dwFlags);
// Reads a data file: iLength bytes at iOffset, or to the end for -1.
std::vector<std::uint8_t> ReadFileData(KOVR_CONTEXT pContext, std::uint8_t bFileId,
                                       std::size_t iOffset, long iLength);
// Writes data at iOffset of a data file, or the 16 bytes of a key file.
void WriteFileData(KOVR_CONTEXT pContext, std::uint8_t bFileId, std::size_t iOffset,
                   const std::uint8_t *pData, std::size_t iLength);

// The one form of a refusal's hint, naming what a PIN would have allowed:
// " (WHY: it needs --level LEVEL)".
std::string LevelNeededHint(const std::string &strWhy, const std::string &strLevel);
// The highest read or write level among the files of a directory (0 when
// none has one); the current directory is kept.
int HighestLevelIn(KOVR_CONTEXT pContext, std::uint8_t bDirId);
// A transfer of iLength bytes at iOffset that does not fit in a file of
// wSize bytes: a refusal (exit 1), alike for reads and writes.
void CheckWithinFile(const char *szVerb, std::uint8_t bFileId, std::size_t iOffset, std::size_t iLength,
                     std::uint16_t wSize);

// Presents a PIN for level 1 or 2.
void PresentPin(KOVR_CONTEXT pContext, int iLevel, const CSecret &pin);

std::string TypeText(std::uint8_t bType);
std::string LevelText(std::uint8_t bLevel);

} // namespace kovrand::tool
