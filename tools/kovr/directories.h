// SPDX-License-Identifier: BSD-2-Clause
// The token's directories through the C API: which one is current, what
// they hold, how a selector (id, name, GUID) finds one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kovrandapi.h"
#include "parse_args.h"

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

// "root", "dir", "data", "key".
std::string TypeText(std::uint8_t bType);

} // namespace kovrand::tool
