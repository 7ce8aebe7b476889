// SPDX-License-Identifier: BSD-2-Clause
// The token's 24 key slots and the key files bound to them. The C API tells
// neither (a key file's record carries no slot number and no export reads
// the slot table), so this one file asks the library's door for its tools
// (api/tool_access.h) for both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kovrandapi.h"

namespace kovrand::tool {

struct KEY_FILE_REF {
    std::uint8_t bDirId = 0;
    std::uint8_t bFileId = 0;
};

struct KEY_SLOT {
    int iSlot = 0;
    bool bInUse = false;                   // the token's slot table holds a key
    std::vector<KEY_FILE_REF> vecKeyFiles; // the key files naming this slot
};

// All 24 slots, in order. Throws CStatusError when the slot table cannot be read.
std::vector<KEY_SLOT> ReadKeySlots(KOVR_CONTEXT pContext);

// "key file 0x10 in / (the root)", "key file 0x10 in directory 0x40 'docs'".
std::string KeyFileText(KOVR_CONTEXT pContext, const KEY_FILE_REF &ref);
// The key files of a slot as one phrase ("key file 0x10 in ... and key file ...").
std::string KeyFilesText(KOVR_CONTEXT pContext, const std::vector<KEY_FILE_REF> &refs);
// What initialisation erases and what it keeps: the files' data go, and so
// do the keys of the slots that key files name; a key installed by slot
// number is kept, since its owner may have put it there on purpose.
struct INIT_ERASURE {
    std::vector<int> vecErasedSlots;
    std::vector<int> vecKeptSlots;
    std::string strErased; // "every file and directory, ..."
    std::string strKept;   // "the keys in slots 3 and 5, which no key file uses ..."
};
INIT_ERASURE DescribeInitErasure(KOVR_CONTEXT pContext);

// "3", "3 and 7", "3, 7 and 9".
std::string SlotListText(const std::vector<int> &slots);

} // namespace kovrand::tool
