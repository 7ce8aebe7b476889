// SPDX-License-Identifier: BSD-2-Clause
// ls, cd, mkdir, rmdir, create, rm, stat: directories and files.
#include <algorithm>

#include "access_levels.h"
#include "api/tool_access.h"
#include "commands.h"
#include "directories.h"
#include "errors.h"
#include "factory_state.h"
#include "progress.h"
#include "token_usage.h"

namespace kovrand::tool {

namespace {

// Lists, enters, creates, removes and describes directories and files on the session's token. Each
// command checks what was typed, gets the context from the session, moves to the wanted directory
// through an object that lives as long as the command, and then calls the library. The commands
// that change the directory tree or its files first present the PIN for the level asked for. Where
// the token refuses or has no room, several of them look up the cause and add a hint to the error.
// RegisterFileCommands binds the options to structs that the command lambdas share.
std::string SystemFileName(std::uint8_t bId)
{
    if (bId == NAME_FILE_ID)
        return "(directory names)";
    if (bId == LABEL_FILE_ID)
        return "(label)";
    return {};
}

// One level of 0 is enough for the open pool: read 1 with write 2 is protected, read 1 with write
// 0 is open. RunCreate repeats this test for its room hint, so the two must change together.
std::string Pool(std::uint8_t bRead, std::uint8_t bWrite)
{
    return bRead != 0 && bWrite != 0 ? "protected" : "open";
}

void RunLs(const std::string &strDir, CSession &session, const COutput &out)
{
    KOVR_CONTEXT pContext = session.Token();
    // Made before EnterDir, so that listing another directory does not leave it current when the
    // command ends or throws.
    CDirKeeper keeper(pContext);
    if (!strDir.empty())
        EnterDir(pContext, ParseDirSelector(strDir));
    // Read back from the token, because the directory may have been given by name or GUID, or not
    // at all.
    const std::uint8_t bDirId = CurrentDir(pContext);
    const std::vector<FILE_INFO> entries = ListCurrentDir(pContext);

    CJson list = CJson::Array();
    std::vector<std::vector<std::string>> rows;
    // -1 means that no root entry was seen. Zero cannot serve as the mark, since a full token may
    // really have 0 bytes free.
    std::int64_t iFree = -1;
    bool bAnyKey = false;
    for (const FILE_INFO &info : entries) {
        CJson entry = CJson::Object();
        entry.Set("id", int(info.bId)).Set("type", TypeText(info.bType));
        // The root's own entry carries the free space: it is no entry of
        // the directory.
        if (info.bType == FILE_TYPE_ROOT) {
            // The entry built so far is dropped by the continue, so the root reaches neither the
            // JSON list nor the table, and a directory holding nothing else still counts as empty.
            iFree = info.wSize;
            continue;
        }
        std::string strName;
        if (info.bType == FILE_TYPE_DIR) {
            const DIR_NAMING naming = NamingOf(pContext, info.bId);
            // A name wins over a GUID when a directory has both, and the column stays blank when
            // it has neither.
            if (!naming.strName.empty()) {
                entry.Set("name", naming.strName);
                strName = "name: " + Printable(naming.strName);
            } else if (!naming.strGuid.empty()) {
                entry.Set("guid", naming.strGuid);
                strName = "guid: " + naming.strGuid;
            }
            rows.push_back({IdText(info.bId), "dir", "-", "-", "-", strName});
        } else {
            // The two system ids are given their meaning in the root alone; in another directory a
            // file with the same id is listed without a remark.
            if (bDirId == 0)
                strName = SystemFileName(info.bId);
            // The JSON gives the levels as stored, for key files too; just the table replaces them
            // by what they amount to in use.
            entry.Set("size", int(info.wSize))
                .Set("read_level", int(info.bReadLevel))
                .Set("write_level", int(info.bWriteLevel));
            // A key file's levels as they work: its key is never read back,
            // and it is written at any security state.
            const bool bKey = info.bType == FILE_TYPE_KEY;
            bAnyKey = bAnyKey || bKey;
            rows.push_back({IdText(info.bId), TypeText(info.bType), std::to_string(info.wSize),
                            bKey ? "never" : LevelText(info.bReadLevel),
                            bKey ? "any" : LevelText(info.bWriteLevel), strName});
        }
        list.Push(entry);
    }
    CJson result = CJson::Object();
    // Free space is null, not -1, when the listing had no root entry, so a script cannot take the
    // mark for a size.
    result.Set("directory", int(bDirId))
        .Set("free", iFree >= 0 ? CJson(iFree) : CJson())
        .Set("entries", list);
    out.Emit(result);
    out.Line(bDirId == 0 ? std::string("Directory / (root)") : "Directory " + IdText(bDirId));
    if (rows.empty())
        out.Line("  (empty)");
    else
        out.Table({"ID", "TYPE", "SIZE", "READ", "WRITE", "NAME"}, rows);
    if (bAnyKey)
        out.Line("Key files: the key is never read back; write and hmac-setup set it at any "
                 "security state.");
    if (iFree >= 0)
        out.Line("Free space: " + std::to_string(iFree) + " bytes in both pools.");
    if (!rows.empty())
        out.Line(std::string("Ids are typed as shown (0x..); a number without 0x is decimal."));
}

// Unlike the other commands this one has no CDirKeeper, as the change is meant to last. The id is
// read back because the selector may be a name or a GUID.
void RunCd(const std::string &strDir, CSession &session, const COutput &out)
{
    KOVR_CONTEXT pContext = session.Token();
    EnterDir(pContext, ParseDirSelector(strDir));
    const std::uint8_t bDirId = CurrentDir(pContext);
    out.Emit(CJson::Object().Set("directory", int(bDirId)));
}

// Exactly one of strId and bAuto has to be given. An empty strName or strGuid means that nothing
// is recorded for it.
struct MKDIR_OPTIONS {
    std::string strId;
    bool bAuto = false;
    std::string strName;
    std::string strGuid;
    int iLevel = 0;
};

void RunMkdir(const MKDIR_OPTIONS &o, CSession &session, const COutput &out)
{
    // The comparison is true in both wrong cases: no id and no --auto, and an id together with
    // --auto.
    if (o.strId.empty() == !o.bAuto)
        throw CUsageError("give a directory id or --auto (one of them)");
    FILE_INFO info{};
    // With --auto the id stays 0 here, and the chosen one is read from info after the call.
    if (!o.bAuto)
        info.bId = std::uint8_t(ParseNumber(o.strId, 1, 255, "directory id"));
    // Converted once, before the token is used, so the library and the printed result get the same
    // form of the GUID.
    const std::string strGuid = o.strGuid.empty() ? std::string() : CanonicalGuid(o.strGuid);
    KOVR_CONTEXT pContext = session.Token();
    session.PresentPinFor(o.iLevel);

    // Directories live under the root; the directory that was current
    // stays current afterwards.
    CDirKeeper keeper(pContext);
    Check(kovr_ChangeDir(pContext, 0, 0, nullptr), "cannot enter the root");
    std::uint32_t dwFlags = o.bAuto ? DIR_AUTO_ID : 0;
    const char *szName = o.strName.empty() ? nullptr : o.strName.c_str();
    const void *pGuid = nullptr;
    if (!strGuid.empty()) {
        // The library records the GUID, and the name beside it when one is given.
        dwFlags |= DIR_BY_GUID_TEXT;
        pGuid = strGuid.c_str();
    }
    // szName and pGuid point into o.strName and strGuid, which both outlive the call. A null
    // pointer stands for a part that was not given.
    const KOVR_STATUS status = kovr_CreateDir(pContext, dwFlags, szName, pGuid, &info, sizeof info);
    // Tested ahead of CheckInitialised, which would otherwise report a full token without saying
    // which limit was met.
    if (status == KOVR_E_NO_ROOM) {
        // A name record holds 3 bytes and the name, a GUID record 3 and 16.
        const int iRecords =
            (o.strName.empty() ? 0 : 3 + int(o.strName.size())) + (strGuid.empty() ? 0 : 19);
        throw CStatusError(status, "cannot create the directory" +
                                       RoomHint(pContext, {.eKind = ROOM_NEED::Kind::Directory,
                                                           .iRecordBytes = iRecords}));
    }
    CheckInitialised(pContext, status, "cannot create the directory");

    CJson result = CJson::Object();
    result.Set("id", int(info.bId));
    std::string strLine = "Directory " + IdText(info.bId) + " created";
    if (!o.strName.empty()) {
        result.Set("name", o.strName);
        strLine += ", named '" + Printable(o.strName) + "'";
    }
    if (!strGuid.empty()) {
        result.Set("guid", strGuid);
        strLine += ", GUID " + strGuid;
    }
    out.Emit(result);
    out.Line(strLine + ".");
}

// Tries the removal first and looks for the reason after a refusal, so the files' levels are not
// read when all goes well.
void RunRmdir(const std::string &strDir, int iLevel, CSession &session, const COutput &out)
{
    const DIR_SELECTOR selector = ParseDirSelector(strDir);
    KOVR_CONTEXT pContext = session.Token();
    session.PresentPinFor(iLevel);
    CDirKeeper keeper(pContext); // a removed current directory leaves the root current
    std::uint8_t bRemoved = 0;
    try {
        bRemoved = RemoveDir(pContext, selector);
    } catch (const CStatusError &e) {
        // Any status but a refusal gives 0, which is never above the level presented, so the first
        // error is thrown on unchanged. With files up to level 2, --level 1 leads to the hint,
        // while --level 2 keeps the plain error.
        const int iNeeded = e.Status() == KOVR_E_REFUSED
                                ? HighestLevelIn(pContext, ResolveDir(pContext, selector))
                                : 0;
        if (iNeeded <= iLevel)
            throw;
        throw CStatusError(e.Status(), "cannot remove " + selector.Describe() +
                                           LevelNeededHint("its files have levels up to " +
                                                               std::to_string(iNeeded),
                                                           std::to_string(iNeeded)));
    }
    out.Emit(CJson::Object().Set("id", int(bRemoved)).Set("removed", true));
    out.Line("Removed " + selector.Describe() + " with its files.");
}

// An iSize of 0 means that --size was not given, as the option itself takes 1 to 65535. For a key
// file it stays 0, since the parser refuses --key and --size together.
struct CREATE_OPTIONS {
    std::string strId;
    int iSize = 0;
    bool bKey = false;
    int iRead = 0;
    int iWrite = 0;
    int iLevel = 0;
    std::string strDir;
};

void RunCreate(const CREATE_OPTIONS &o, CSession &session, const COutput &out)
{
    FILE_INFO info{};
    info.bId = ParseFileId(o.strId);
    // Size and type of a key file are fixed here. The levels below are filled in for both kinds.
    if (o.bKey) {
        info.wSize = 16;
        info.bType = FILE_TYPE_KEY;
    } else {
        if (o.iSize == 0)
            throw CUsageError("a data file needs --size N (1 to 65535 bytes)");
        // The option's range keeps the value within 16 bits, so the cast loses nothing; widening
        // that range would need a wider field.
        info.wSize = std::uint16_t(o.iSize);
        info.bType = FILE_TYPE_DATA;
    }
    info.bReadLevel = std::uint8_t(o.iRead);
    info.bWriteLevel = std::uint8_t(o.iWrite);
    KOVR_CONTEXT pContext = session.Token();
    // Enters --dir for the length of the command, so the new file and the lookups for a room hint
    // refer to that directory.
    const CInDir inDir(pContext, o.strDir);
    session.PresentPinFor(o.iLevel);
    // Declared outside the block so that it outlives the progress display, which is gone before an
    // error or result is written.
    KOVR_STATUS status;
    {
        // The check, the security state, two blocks of area 1 and the eight
        // of each data area the file takes, and one rewrite (18 exchanges)
        // of each of those areas.
        const auto qwAreas = std::uint64_t(api::DataAreasOf(o.iSize));
        // A data file that takes one area counts 2 + 2 + 18 + 26 = 48 exchanges, and one that
        // takes two counts 74.
        CProgress progress("creating file " + IdText(info.bId), 2 + 2 + 18 + (8 + 18) * qwAreas);
        status = kovr_CreateFile(pContext, 0, &info, sizeof info);
    }
    // The higher of the two levels decides: read 1 and write 2 with --level 1 is refused, and the
    // hint then names 2. A refusal at a sufficient level falls through to the plain Check further
    // down.
    const int iNeeded = std::max(o.iRead, o.iWrite);
    if (status == KOVR_E_REFUSED && iNeeded > o.iLevel)
        throw CStatusError(status,
                           "cannot create file " + IdText(info.bId) +
                               LevelNeededHint("its levels are read " + std::to_string(o.iRead) +
                                                   ", write " + std::to_string(o.iWrite),
                                               std::to_string(iNeeded)));
    // The hint needs the kind, the size and the pool, because a key file and a data file run into
    // different limits. The pool test is the one made in Pool.
    if (status == KOVR_E_NO_ROOM)
        throw CStatusError(status,
                           "cannot create file " + IdText(info.bId) +
                               RoomHint(pContext, {.eKind = o.bKey ? ROOM_NEED::Kind::KeyFile
                                                                   : ROOM_NEED::Kind::DataFile,
                                                   .iSize = o.iSize,
                                                   .bProtected = o.iRead != 0 && o.iWrite != 0}));
    Check(status, "cannot create file " + IdText(info.bId));
    // The call names no file: it acts on whichever one the context holds open, so it has to come
    // before anything else is opened.
    kovr_CloseFile(pContext);

    CJson result = CJson::Object();
    result.Set("id", int(info.bId)).Set("type", TypeText(info.bType)).Set("size", int(info.wSize));
    // A key file's result stops at id, type and size, since read and write levels and a pool would
    // say nothing true about how its key is used.
    if (o.bKey) {
        out.Emit(result);
        out.Line("Key file " + IdText(info.bId) + " created (a zero key in a free key slot).");
        return;
    }
    result.Set("read_level", o.iRead)
        .Set("write_level", o.iWrite)
        .Set("pool", Pool(info.bReadLevel, info.bWriteLevel));
    out.Emit(result);
    out.Line("Data file " + IdText(info.bId) + " created: " + std::to_string(o.iSize) +
             " bytes, read level " + std::to_string(o.iRead) + ", write level " +
             std::to_string(o.iWrite) + " (" + Pool(info.bReadLevel, info.bWriteLevel) + " pool).");
}

// A command on one file: its id, --dir and --level.
struct FILE_OPTIONS {
    std::string strId;
    std::string strDir;
    int iLevel = 0;
};

// The id is parsed before the token is asked for, so a mistyped one fails without touching it. The
// PIN is presented after entering --dir and before the deletion that may need it.
void RunRm(const FILE_OPTIONS &o, CSession &session, const COutput &out)
{
    const std::uint8_t bId = ParseFileId(o.strId);
    KOVR_CONTEXT pContext = session.Token();
    const CInDir inDir(pContext, o.strDir);
    session.PresentPinFor(o.iLevel);
    Check(kovr_DeleteFile(pContext, 0, bId), "cannot remove file " + IdText(bId));
    out.Emit(CJson::Object().Set("id", int(bId)).Set("removed", true));
    out.Line("File " + IdText(bId) + " removed.");
}

void RunStat(const FILE_OPTIONS &o, CSession &session, const COutput &out)
{
    const std::uint8_t bId = ParseFileId(o.strId);
    KOVR_CONTEXT pContext = session.Token();
    const CInDir inDir(pContext, o.strDir);
    FILE_INFO info{};
    Check(kovr_GetFileInfo(pContext, 0, bId, 0, &info, 0), "cannot report file " + IdText(bId));
    kovr_CloseFile(pContext);
    CJson result = CJson::Object();
    result.Set("id", int(bId)).Set("type", TypeText(info.bType)).Set("size", int(info.wSize));
    std::vector<std::vector<std::string>> rows = {{"file", IdText(bId) + " " + SystemFileName(bId)},
                                                  {"type", TypeText(info.bType)},
                                                  {"size", std::to_string(info.wSize) + " bytes"}};
    // Levels and pool are given for data files. Key files get fixed wording in the text and no
    // levels in the JSON, and other types show just the rows common to all.
    if (info.bType == FILE_TYPE_DATA) {
        result.Set("read_level", int(info.bReadLevel)).Set("write_level", int(info.bWriteLevel));
        result.Set("pool", Pool(info.bReadLevel, info.bWriteLevel));
        rows.push_back({"read level", LevelText(info.bReadLevel)});
        rows.push_back({"write level", LevelText(info.bWriteLevel)});
        rows.push_back({"pool", Pool(info.bReadLevel, info.bWriteLevel)});
    } else if (info.bType == FILE_TYPE_KEY) {
        rows.push_back({"read level", "never (the key is never read back)"});
        rows.push_back(
            {"write level", "any (write and hmac-setup set the key at any security state)"});
        rows.push_back({"key", "held in a token key slot"});
    }
    out.Emit(result);
    out.Table({}, rows);
}

} // namespace

void RegisterFileCommands(CLI::App &app, COMMAND_SINK &sink)
{
    // The first string is the positional DIR, the second is --dir. CLI11 writes into these strings
    // when it parses, after this function has returned, so the lambda's copy of the pointer is
    // what keeps them alive; the option structs below rely on the same.
    auto lsDir = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App *pLs = AddCommand(app, sink, "ls", "list a directory (the current one by default)",
                               [lsDir](CSession &s, const COutput &o) {
                                   // Both options exist on their own for the parser, so giving
                                   // both is caught here, when the command runs.
                                   if (!lsDir->first.empty() && !lsDir->second.empty())
                                       throw CUsageError("give DIR or --dir, not both");
                                   RunLs(lsDir->first.empty() ? lsDir->second : lsDir->first, s, o);
                               });
    pLs->add_option("DIR", lsDir->first, "directory: id, name:TEXT or guid:TEXT");
    // As every command that names files takes it.
    pLs->add_option("--dir", lsDir->second, "the same as DIR")->type_name("DIR");

    // Registered for the shell only, where later commands go on with the same session and so with
    // the directory made current.
    if (sink.bShell) {
        auto cdDir = std::make_shared<std::string>();
        CLI::App *pCd =
            AddCommand(app, sink, "cd", "make a directory current ('cd /' or 'cd ..' for the root)",
                       [cdDir](CSession &s, const COutput &o) { RunCd(*cdDir, s, o); });
        pCd->add_option("DIR", *cdDir, "directory: id, name:TEXT or guid:TEXT")->required();
    }

    auto mkdir = std::make_shared<MKDIR_OPTIONS>();
    CLI::App *pMkdir =
        AddCommand(app, sink, "mkdir", "create a directory under the root",
                   [mkdir](CSession &s, const COutput &o) { RunMkdir(*mkdir, s, o); });
    // Not marked as required, because --auto can take its place; RunMkdir checks that exactly one
    // of them is there.
    pMkdir->add_option("ID", mkdir->strId, "directory id (1-255)");
    pMkdir->add_flag("--auto", mkdir->bAuto, "let the library choose the id");
    pMkdir->add_option("--name", mkdir->strName, "record a name for it");
    pMkdir->add_option("--guid", mkdir->strGuid, "record a GUID for it");
    AddLevelOption(pMkdir, mkdir->iLevel);

    auto rmdir = std::make_shared<std::pair<std::string, int>>();
    CLI::App *pRmdir = AddCommand(
        app, sink, "rmdir", "remove a directory with its files",
        [rmdir](CSession &s, const COutput &o) { RunRmdir(rmdir->first, rmdir->second, s, o); });
    pRmdir->add_option("DIR", rmdir->first, "directory: id, name:TEXT or guid:TEXT")->required();
    AddLevelOption(pRmdir, rmdir->second);

    auto create = std::make_shared<CREATE_OPTIONS>();
    CLI::App *pCreate =
        AddCommand(app, sink, "create",
                   "create a data file (--size) or a key file (--key) in the "
                   "current directory (or --dir)",
                   [create](CSession &s, const COutput &o) { RunCreate(*create, s, o); });
    pCreate->add_option("ID", create->strId, "file id (1-255)")->required();
    // The option is kept in a variable because --key has to name it as the one it excludes.
    // Leaving out both passes the parser and is refused in RunCreate.
    CLI::Option *pSize = pCreate->add_option("--size", create->iSize, "data size in bytes")
                             ->transform(NumberIn(1, 65535));
    pCreate->add_flag("--key", create->bKey, "a key file (16 bytes, bound to a token key slot)")
        ->excludes(pSize);
    pCreate->add_option("--read", create->iRead, "read level 0-2 (default 0)")
        ->transform(NumberIn(0, 2));
    pCreate->add_option("--write", create->iWrite, "write level 0-2 (default 0)")
        ->transform(NumberIn(0, 2));
    AddLevelOption(pCreate, create->iLevel);
    AddDirOption(pCreate, create->strDir);

    auto rm = std::make_shared<FILE_OPTIONS>();
    CLI::App *pRm = AddCommand(app, sink, "rm", "remove a file of the current directory (or --dir)",
                               [rm](CSession &s, const COutput &o) { RunRm(*rm, s, o); });
    pRm->add_option("ID", rm->strId, "file id")->required();
    AddLevelOption(pRm, rm->iLevel);
    AddDirOption(pRm, rm->strDir);

    auto stat = std::make_shared<FILE_OPTIONS>();
    CLI::App *pStat =
        AddCommand(app, sink, "stat", "report a file of the current directory (or --dir)",
                   [stat](CSession &s, const COutput &o) { RunStat(*stat, s, o); });
    pStat->add_option("ID", stat->strId, "file id")->required();
    AddDirOption(pStat, stat->strDir);
}

} // namespace kovrand::tool
