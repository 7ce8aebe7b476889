// SPDX-License-Identifier: BSD-2-Clause
#include "directories.h"

#include <set>

#include "errors.h"
#include "factory_state.h"

namespace kovrand::tool {

namespace {

// An id that no directory carries, so that a name or GUID lookup without a
// match ends in "no such directory" instead of falling back on a real one.
std::uint8_t UnusedDirId(KOVR_CONTEXT pContext)
{
    CDirKeeper keeper(pContext);
    Check(kovr_ChangeDir(pContext, 0, 0, nullptr), "cannot enter the root");
    std::set<int> used;
    for (const FILE_INFO &info : ListCurrentDir(pContext))
        if (info.bType == FILE_TYPE_DIR || info.bType == FILE_TYPE_ROOT)
            used.insert(info.bId);
    for (int iId = 1; iId <= 255; ++iId)
        if (used.count(iId) == 0)
            return std::uint8_t(iId);
    return 0; // cannot happen: the table holds at most 100 entries
}

std::uint32_t SelectorFlags(const DIR_SELECTOR &selector)
{
    switch (selector.eKind) {
    case DIR_SELECTOR::Kind::Name:
        return DIR_BY_NAME;
    case DIR_SELECTOR::Kind::Guid:
        return DIR_BY_GUID_TEXT;
    case DIR_SELECTOR::Kind::Id:
        break;
    }
    return 0;
}

} // namespace

std::uint8_t CurrentDir(KOVR_CONTEXT pContext)
{
    std::uint8_t bDirId = 0;
    Check(kovr_GetCurrentDir(pContext, 0, &bDirId, 0, 0), "cannot read the current directory");
    return bDirId;
}

CDirKeeper::CDirKeeper(KOVR_CONTEXT pContext) : m_pContext(pContext)
{
    m_bActive = kovr_GetCurrentDir(pContext, 0, &m_bDirId, 0, 0) == KOVR_OK;
}

CDirKeeper::~CDirKeeper()
{
    if (m_bActive)
        kovr_ChangeDir(m_pContext, 0, m_bDirId, nullptr);
}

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
    std::uint8_t abName[129] = {};
    const KOVR_STATUS status = kovr_GetProperty(pContext, PROP_DIR_NAME, 0, abName, 128);
    // Without a name file (a token in factory state) no directory has a name.
    if (status == KOVR_E_NO_NAME_RECORD || status == KOVR_E_NO_FILE)
        return naming;
    Check(status, "cannot read the name of directory " + IdText(bDirId));
    naming.strName = reinterpret_cast<const char *>(abName);
    if (!naming.strName.empty())
        return naming;
    // A record without a name is a GUID record.
    Check(kovr_ChangeDir(pContext, 0, bDirId, nullptr), "cannot enter directory " + IdText(bDirId));
    std::uint8_t abGuid[16] = {};
    Check(kovr_GetProperty(pContext, PROP_DIR_GUID, 0, abGuid, sizeof abGuid),
          "cannot read the GUID of directory " + IdText(bDirId));
    naming.strGuid = GuidText(abGuid);
    return naming;
}

std::uint8_t ResolveDir(KOVR_CONTEXT pContext, const DIR_SELECTOR &selector)
{
    if (selector.eKind == DIR_SELECTOR::Kind::Id)
        return selector.bId;
    const std::string strWhat = "cannot find the " + selector.Describe();
    CDirKeeper keeper(pContext);
    const std::uint8_t bFallback = UnusedDirId(pContext);
    const KOVR_STATUS status =
        kovr_ChangeDir(pContext, SelectorFlags(selector), bFallback, selector.strKey.c_str());
    if (selector.eKind == DIR_SELECTOR::Kind::Guid) {
        CheckInitialised(pContext, status, strWhat);
        return CurrentDir(pContext);
    }
    if (status != KOVR_E_NO_DIRECTORY)
        CheckInitialised(pContext, status, strWhat);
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

std::string TypeText(std::uint8_t bType)
{
    switch (bType) {
    case FILE_TYPE_ROOT:
        return "root";
    case FILE_TYPE_DIR:
        return "dir";
    case FILE_TYPE_DATA:
        return "data";
    case FILE_TYPE_KEY:
        return "key";
    default:
        return "type " + std::to_string(bType);
    }
}

} // namespace kovrand::tool
