// SPDX-License-Identifier: BSD-2-Clause
// How full a token is, limit by limit: the 100-entry directory table, the
// two pools of data units, the 128-byte name file and the 24 key slots; and
// which of them a creation that found no room ran into.
#pragma once

#include <cstdint>
#include <string>

#include "kovrandapi.h"

namespace kovrand::tool {

constexpr int kTableEntries = 100;
constexpr int kNameFileBytes = 128;
constexpr int kKeySlots = 24;

struct TOKEN_USAGE {
    int iEntries = 0;        // the root's entry included
    int iOpenUnits = 0;      // units held by data files of the open pool
    int iProtectedUnits = 0; // and of the protected pool
    int iNameFileBytes = 0;  // bytes of name and GUID records
    int iKeySlots = 0;       // slots holding a key
    std::int32_t iFreeOpen = 0, iFreeProtected = 0; // as the library counts them

    // The largest data file the pool can still take (its stored size carries
    // 2 bytes more than its data); 0 when none fits.
    std::int32_t LargestFile(bool bProtected) const;
};

// Walks every directory; the current directory is kept.
TOKEN_USAGE ReadUsage(KOVR_CONTEXT pContext);

// What a creation that found no room needs.
struct ROOM_NEED {
    enum class Kind { DataFile, KeyFile, Directory } eKind = Kind::DataFile;
    int iSize = 0;           // a data file's size
    bool bProtected = false; // a data file's pool
    int iRecordBytes = 0;    // a directory's name and GUID records
};
// The limit it met, as a phrase ("the open pool can take a data file of at
// most 14 bytes"), or "" when none of them explains the refusal.
std::string NoRoomReason(KOVR_CONTEXT pContext, const ROOM_NEED &need);
// The reason as the hint of a refusal, " (...)", or "".
std::string RoomHint(KOVR_CONTEXT pContext, const ROOM_NEED &need);

} // namespace kovrand::tool
