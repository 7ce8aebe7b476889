// SPDX-License-Identifier: BSD-2-Clause
// Operations measured against the number of entries around them: a root
// holding 1 to 96 directories, and a root holding 1 to 30 data files. Each
// measured step leaves the rig as it found it (its undoing is unmeasured),
// so that every count is of one call among exactly that many entries.
#pragma once

#include <vector>

#include "device/operations.h"

namespace kovrand::bench {

// A step among iCount entries.
using EntryStep = bool (*)(CTokenRig &rig, int iCount);

struct ENTRY_OPERATION {
    const char *szName;
    const char *szWhat; // what the call does, for the report
    EntryStep pBefore;  // unmeasured; may be null
    EntryStep pMeasured;
    EntryStep pUndo; // unmeasured; may be null
};

struct ENTRY_FAMILY {
    const char *szName; // "Dirs" or "Files"
    const char *szWhat; // what the entries are, for the report
    std::vector<int> counts;
    EntryStep pFill; // unmeasured, on a fresh rig
    std::vector<ENTRY_OPERATION> operations;
};

const std::vector<ENTRY_FAMILY> &EntryFamilies();

} // namespace kovrand::bench
