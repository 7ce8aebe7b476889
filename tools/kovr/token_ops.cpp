// SPDX-License-Identifier: BSD-2-Clause
#include "token_ops.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "errors.h"
#include "progress.h"

namespace kovrand::tool {

namespace {

// Carries out the tool's directory, property, file and PIN operations on a library context, and
// turns failures into messages that name what was attempted. Much of it depends on the context's
// current directory: a CDirKeeper notes that directory and goes back when it leaves scope, so
// lookups and property reads can move about. Directory selectors are resolved to an id first, and
// entering or removing then works by that id. File transfers open the file, check its type and the
// range against the returned FILE_INFO, transfer in one library call and close it.
std::uint32_t LittleEndian32(const std::uint8_t *p)
{
    // The lowest address holds the lowest byte: 78 56 34 12 gives 0x12345678 on a host of either
    // byte order. The casts come before the shifts so that a top byte of 0x80 or more does not
    // reach the sign bit of an int.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// An id that no directory carries, so that a name or GUID lookup without a
// match ends in "no such directory" instead of falling back on a real one.
std::uint8_t UnusedDirId(KOVR_CONTEXT pContext)
{
    // The scan has to run in the root, where the directories are listed; the keeper returns to the
    // caller's directory afterwards.
    CDirKeeper keeper(pContext);
    Check(kovr_ChangeDir(pContext, 0, 0, nullptr), "cannot enter the root");
    std::set<int> used;
    for (const FILE_INFO &info : ListCurrentDir(pContext))
        if (info.bType == FILE_TYPE_DIR || info.bType == FILE_TYPE_ROOT)
            used.insert(info.bId);
    // Id 0 is passed over because it means the root. With 1, 2 and 4 in use the answer is 3.
    for (int iId = 1; iId <= 255; ++iId)
        if (used.count(iId) == 0)
            return std::uint8_t(iId);
    return 0; // cannot happen: the table holds at most 100 entries
}

// An id needs no flag, so Kind::Id gives 0, the value the plain kovr_ChangeDir calls pass.
std::uint32_t SelectorFlags(const DIR_SELECTOR &selector)
{
    switch (selector.eKind) {
    case DIR_SELECTOR::Kind::Name: return DIR_BY_NAME;
    case DIR_SELECTOR::Kind::Guid: return DIR_BY_GUID_TEXT;
    case DIR_SELECTOR::Kind::Id: break;
    }
    return 0;
}

// What a transfer of one call costs: the context check, the eight block
// reads of each data area it touches and, for a write, one rewrite (18
// exchanges) of each. A data area holds 31 units of a file.
constexpr std::uint64_t kAreaReads = 8, kAreaRewrite = 18;
constexpr std::size_t kUnitsPerArea = 31, kUnitSize = 16;

// One area takes 31 * 16 = 496 bytes. Callers add 2 to the file's size, so a 494-byte file counts
// as one area and a 495-byte file as two. The result only sizes the progress display.
std::uint64_t AreasOf(std::size_t iStoredSize)
{
    return iStoredSize > kUnitsPerArea * kUnitSize ? 2 : 1;
}

// What a refused transfer of a protected file needs.
std::string LevelHint(const char *szWhich, std::uint8_t bLevel)
{
    // Other levels get no hint. A read level of 2 gives " (its read level is 2: it needs --level
    // 2)".
    if (bLevel != 1 && bLevel != 2)
        return {};
    return LevelNeededHint(std::string("its ") + szWhich + " level is " + std::to_string(bLevel),
                           std::to_string(bLevel));
}

} // namespace

std::string LevelNeededHint(const std::string &strWhy, const std::string &strLevel)
{
    return " (" + strWhy + ": it needs --level " + strLevel + ")";
}

// Looks at both levels of each entry, so read 1 and write 2 give 2. LEVEL_NEVER is left out, or it
// would enter the maximum as a plain number. A directory that cannot be entered gives 0, the same
// as one without protected entries.
int HighestLevelIn(KOVR_CONTEXT pContext, std::uint8_t bDirId)
{
    CDirKeeper keeper(pContext);
    if (kovr_ChangeDir(pContext, 0, bDirId, nullptr) != KOVR_OK)
        return 0;
    int iLevel = 0;
    for (const FILE_INFO &info : ListCurrentDir(pContext))
        for (std::uint8_t bLevel : {info.bReadLevel, info.bWriteLevel})
            if (bLevel != LEVEL_NEVER)
                iLevel = std::max(iLevel, int(bLevel));
    return iLevel;
}

void CheckWithinFile(const char *szVerb, std::uint8_t bFileId, std::size_t iOffset, std::size_t iLength,
                     std::uint16_t wSize)
{
    // Ending exactly at the end is allowed: in a 100-byte file, 10 bytes at offset 90 pass and at
    // offset 91 fail.
    if (iOffset + iLength <= wSize)
        return;
    const std::string strWhat = iLength == 0 ? "offset " + std::to_string(iOffset) + " lies"
                                             : std::to_string(iLength) + " bytes at offset " +
                                                   std::to_string(iOffset) + " go";
    throw CToolError(kExitStatus, std::string("cannot ") + szVerb + " file " + IdText(bFileId) + ": " +
                                      strWhat + " beyond its end (" + std::to_string(wSize) + " bytes)");
}

std::uint8_t CurrentDir(KOVR_CONTEXT pContext)
{
    std::uint8_t bDirId = 0;
    Check(kovr_GetCurrentDir(pContext, 0, &bDirId, 0, 0), "cannot read the current directory");
    return bDirId;
}

CDirKeeper::CDirKeeper(KOVR_CONTEXT pContext) : m_pContext(pContext)
{
    // When the current directory cannot be read the keeper stays inactive, and the destructor
    // moves nowhere.
    m_bActive = kovr_GetCurrentDir(pContext, 0, &m_bDirId, 0, 0) == KOVR_OK;
}

CDirKeeper::~CDirKeeper()
{
    // The status is dropped, since an exception leaving a destructor would end the process.
    if (m_bActive)
        kovr_ChangeDir(m_pContext, 0, m_bDirId, nullptr);
}

// The keeper is a member built before the move, so if EnterDir throws, the keeper's destructor
// still runs and goes back. An empty strDir means staying where the context is.
CInDir::CInDir(KOVR_CONTEXT pContext, const std::string &strDir) : m_Keeper(pContext)
{
    if (strDir.empty())
        m_Keeper.Dismiss();
    else
        EnterDir(pContext, ParseDirSelector(strDir));
}

std::vector<FILE_INFO> ListCurrentDir(KOVR_CONTEXT pContext)
{
    std::vector<FILE_INFO> entries;
    // Entries are asked for by index until KOVR_E_NO_FILE, which here marks the end of the list
    // and not an error. The bound ends the loop even if that status does not come.
    for (std::uint32_t i = 0; i < 256; ++i) {
        FILE_INFO info{};
        const KOVR_STATUS status = kovr_Directory(pContext, 0, i, &info, 0);
        if (status == KOVR_E_NO_FILE)
            break;
        Check(status, "cannot list the directory");
        entries.push_back(info);
    }
    return entries;
}

DIR_NAMING NamingOf(KOVR_CONTEXT pContext, std::uint8_t bDirId)
{
    DIR_NAMING naming;
    CDirKeeper keeper(pContext);
    Check(kovr_ChangeDir(pContext, 0, bDirId, nullptr), "cannot enter directory " + IdText(bDirId));
    // One byte more than the 128 the library is told of, so the text is terminated even for a name
    // of full length.
    std::uint8_t abName[129] = {};
    const KOVR_STATUS status = kovr_GetProperty(pContext, PROP_DIR_NAME, 0, abName, 128);
    // A directory without a record is no failure: the naming goes back with its strings empty.
    if (status == KOVR_E_NO_NAME_RECORD)
        return naming;
    Check(status, "cannot read the name of directory " + IdText(bDirId));
    naming.strName = reinterpret_cast<const char *>(abName);
    if (!naming.strName.empty())
        return naming;
    // A record without a name is a GUID record.
    Check(kovr_ChangeDir(pContext, 0, bDirId, nullptr), "cannot enter directory " + IdText(bDirId));
    // The directory was entered again just above because a property read can leave the root
    // current, and this one concerns the current directory.
    std::uint8_t abGuid[16] = {};
    Check(kovr_GetProperty(pContext, PROP_DIR_GUID, 0, abGuid, sizeof abGuid),
          "cannot read the GUID of directory " + IdText(bDirId));
    naming.strGuid = GuidText(abGuid);
    return naming;
}

// Returns an id and leaves the current directory as it was. An id selector comes back unchecked,
// so a wrong one shows only when it is used.
std::uint8_t ResolveDir(KOVR_CONTEXT pContext, const DIR_SELECTOR &selector)
{
    if (selector.eKind == DIR_SELECTOR::Kind::Id)
        return selector.bId;
    const std::string strWhat = "cannot find the " + selector.Describe();
    CDirKeeper keeper(pContext);
    const std::uint8_t bFallback = UnusedDirId(pContext);
    const KOVR_STATUS status = kovr_ChangeDir(pContext, SelectorFlags(selector), bFallback, selector.strKey.c_str());
    if (selector.eKind == DIR_SELECTOR::Kind::Guid) {
        Check(status, strWhat);
        // The id is read while the found directory is still current; the keeper goes back only
        // after the return value is made.
        return CurrentDir(pContext);
    }
    // For a name, KOVR_E_NO_DIRECTORY is not final: the search of the root below still runs.
    if (status != KOVR_E_NO_DIRECTORY)
        Check(status, strWhat);
    // A hit counts only if its full name matches: asked for "key", the library may enter "keys",
    // and then the root is searched for an exact "key".
    if (status == KOVR_OK) {
        const std::uint8_t bFound = CurrentDir(pContext);
        if (NamingOf(pContext, bFound).strName == selector.strKey)
            return bFound;
    }
    // The library's lookup also takes a name that merely begins with the
    // one given; only the whole name counts here.
    Check(kovr_ChangeDir(pContext, 0, 0, nullptr), "cannot enter the root");
    for (const FILE_INFO &info : ListCurrentDir(pContext))
        if (info.bType == FILE_TYPE_DIR && NamingOf(pContext, info.bId).strName == selector.strKey)
            return info.bId;
    throw CStatusError(KOVR_E_NO_DIRECTORY, strWhat);
}

void EnterDir(KOVR_CONTEXT pContext, const DIR_SELECTOR &selector)
{
    const std::uint8_t bDirId = ResolveDir(pContext, selector);
    // ResolveDir has already gone back to where it started, so the move itself is made here, and
    // without a keeper it lasts.
    Check(kovr_ChangeDir(pContext, 0, bDirId, nullptr), "cannot enter " + selector.Describe());
}

std::uint8_t RemoveDir(KOVR_CONTEXT pContext, const DIR_SELECTOR &selector)
{
    const std::uint8_t bDirId = ResolveDir(pContext, selector);
    // Deleting directory 0 would empty the root instead.
    if (bDirId == 0)
        throw CUsageError("the root cannot be removed");
    // By id, the directory's name or GUID record goes with it.
    Check(kovr_DeleteDir(pContext, 0, bDirId, nullptr), "cannot remove " + selector.Describe());
    return bDirId;
}

std::vector<std::uint8_t> GetPropertyBytes(KOVR_CONTEXT pContext, std::int32_t iProperty,
                                           std::uint32_t uSize)
{
    // A property read can change the current directory; the keeper hides that from the callers.
    CDirKeeper keeper(pContext);
    std::vector<std::uint8_t> data(uSize, 0);
    Check(kovr_GetProperty(pContext, iProperty, 0, data.data(), uSize),
          "cannot read property " + std::to_string(iProperty));
    return data;
}

std::int32_t GetPropertyInt(KOVR_CONTEXT pContext, std::int32_t iProperty)
{
    const std::vector<std::uint8_t> data = GetPropertyBytes(pContext, iProperty, 4);
    // The top bit becomes the sign: FF FF FF FF gives -1.
    return std::int32_t(LittleEndian32(data.data()));
}

std::string ReadLabel(KOVR_CONTEXT pContext)
{
    const std::vector<std::uint8_t> data = GetPropertyBytes(pContext, PROP_LABEL, LABEL_SIZE);
    // A label of full length has no zero after it; find then returns the end and the whole buffer
    // is the label.
    const auto itEnd = std::find(data.begin(), data.end(), std::uint8_t(0));
    return std::string(data.begin(), itEnd);
}

void WriteLabel(KOVR_CONTEXT pContext, const std::string &strLabel)
{
    if (strLabel.size() > LABEL_SIZE)
        throw CUsageError("the label '" + strLabel + "' is longer than " + std::to_string(LABEL_SIZE) +
                          " bytes");
    // ReadLabel stops at the first zero, so a label holding one would come back cut short.
    if (strLabel.find('\0') != std::string::npos)
        throw CUsageError("a label cannot hold a zero byte");
    // The label file is written whole: the rest of the 32 bytes is zeros.
    std::uint8_t abLabel[LABEL_SIZE] = {};
    std::memcpy(abLabel, strLabel.data(), strLabel.size());
    CDirKeeper keeper(pContext);
    Check(kovr_SetProperty(pContext, PROP_LABEL, 0, abLabel, LABEL_SIZE), "cannot write the label");
}

int SecurityState(KOVR_CONTEXT pContext)
{
    // The status is fetched as a block of 15 bytes, and the state is the one at index 4.
    return GetPropertyBytes(pContext, PROP_TOKEN_STATUS, 15)[4];
}

std::string SerialText(KOVR_CONTEXT pContext)
{
    CDirKeeper keeper(pContext);
    std::uint8_t abSerial[8] = {};
    const KOVR_STATUS status = kovr_GetProperty(pContext, PROP_SERIAL, 0, abSerial, sizeof abSerial);
    // The serial is stored before the move to the root, which fails on a
    // token whose directory could not be loaded; the serial is good then.
    const bool bStored = std::any_of(std::begin(abSerial), std::end(abSerial),
                                     [](std::uint8_t b) { return b != 0; });
    if (status != KOVR_OK && !(status == KOVR_E_NO_DIRECTORY && bStored))
        Check(status, "cannot read the serial number");
    const std::uint32_t dwLow = LittleEndian32(abSerial);
    // The second word is stored XORed with the first. Bytes 01 00 00 00 03 00 00 00 give low 1 and
    // high 3 ^ 1 = 2, shown as 0000000200000001.
    const std::uint32_t dwHigh = LittleEndian32(abSerial + 4) ^ dwLow;
    char szText[20];
    std::snprintf(szText, sizeof szText, "%08X%08X", unsigned(dwHigh), unsigned(dwLow));
    return szText;
}

std::string VersionText(const std::uint8_t *pBytes)
{
    char szText[24];
    std::snprintf(szText, sizeof szText, "%u.%u.%u.%u", unsigned(pBytes[0]), unsigned(pBytes[1]),
                  unsigned(pBytes[2]), unsigned(pBytes[3]));
    return szText;
}

std::string VersionText(KOVR_CONTEXT pContext)
{
    const std::vector<std::uint8_t> data = GetPropertyBytes(pContext, PROP_VERSION, 4);
    return VersionText(data.data());
}

// The file stays open on the context: the kovr_Read and kovr_Write calls that follow take no file
// id and act on it. Closing it is left to the caller.
FILE_INFO OpenFileInfo(KOVR_CONTEXT pContext, std::uint8_t bFileId, std::uint32_t dwFlags)
{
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
        throw CToolError(kExitStatus,
                         "file " + IdText(bFileId) + " is a key file: its key never leaves the token");
    if (iLength < 0) {
        // A negative length means up to the end. The offset is checked first because past the end
        // the subtraction would go below zero. A 100-byte file read from 40 gives 60 bytes, from
        // 100 none.
        if (iOffset > info.wSize)
            CheckWithinFile("read", bFileId, iOffset, 0, info.wSize);
        iLength = long(info.wSize - iOffset);
    }
    CheckWithinFile("read", bFileId, iOffset, std::size_t(iLength), info.wSize);
    std::vector<std::uint8_t> data(std::size_t(iLength), 0);
    // With nothing to read the library call is skipped and the result is an empty vector.
    if (iLength > 0) {
        // The expected count is 9 exchanges for one area and 17 for two.
        CProgress progress("reading file " + IdText(bFileId), 1 + kAreaReads * AreasOf(info.wSize + 2u));
        std::uint16_t wRead = 0;
        Check(kovr_Read(pContext, 0, std::uint32_t(iOffset), data.data(), std::uint32_t(iLength), &wRead),
              "cannot read file " + IdText(bFileId) + LevelHint("read", info.bReadLevel));
    }
    kovr_CloseFile(pContext);
    return data;
}

void WriteFileData(KOVR_CONTEXT pContext, std::uint8_t bFileId, std::size_t iOffset,
                   const std::uint8_t *pData, std::size_t iLength)
{
    const FILE_INFO info = OpenFileInfo(pContext, bFileId, OPEN_WRITE_ONLY);
    const std::string strWhat = "cannot write file " + IdText(bFileId) +
                               (info.bType == FILE_TYPE_KEY ? std::string() : LevelHint("write", info.bWriteLevel));
    std::uint16_t wWritten = 0;
    if (info.bType == FILE_TYPE_KEY) {
        // A key is replaced whole, so a part of one or another offset is refused before the
        // library is asked to write.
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
        // The expected count is 1 + 26 for one area, 27, and 53 for two.
        CProgress progress("writing file " + IdText(bFileId),
                           1 + (kAreaReads + kAreaRewrite) * AreasOf(info.wSize + 2u));
        Check(kovr_Write(pContext, 0, std::uint32_t(iOffset), pData, std::uint32_t(iLength), &wWritten),
              strWhat);
    }
    kovr_CloseFile(pContext);
}

void PresentPin(KOVR_CONTEXT pContext, int iLevel, const CSecret &pin)
{
    // Levels count from 1 here and from 0 in the library call: level 2 is passed as 1. A refusal
    // gets a message of its own because the one status covers several causes.
    const KOVR_STATUS status =
        kovr_Verify(pContext, iLevel - 1, pin.Data(), std::int32_t(pin.Size()));
    if (status == KOVR_E_REFUSED)
        throw CStatusError(status, "the level-" + std::to_string(iLevel) +
                                       " PIN was refused (a wrong PIN, a blocked level, or no PIN set)");
    Check(status, "cannot present the level-" + std::to_string(iLevel) + " PIN");
}

std::string TypeText(std::uint8_t bType)
{
    switch (bType) {
    case FILE_TYPE_ROOT: return "root";
    case FILE_TYPE_DIR: return "dir";
    case FILE_TYPE_DATA: return "data";
    case FILE_TYPE_KEY: return "key";
    default: return "type " + std::to_string(bType);
    }
}

std::string LevelText(std::uint8_t bLevel)
{
    // LEVEL_NEVER is a marker and not a level to present a PIN for, so its number is not shown.
    return bLevel == LEVEL_NEVER ? std::string("never") : std::to_string(bLevel);
}

} // namespace kovrand::tool
