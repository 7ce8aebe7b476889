// SPDX-License-Identifier: BSD-2-Clause
// How full a token is, limit by limit: the 100-entry directory table, the
// two pools of data units, the 128-byte name file and the 24 key slots; and
// which of them a creation that found no room ran into.
#pragma once

#include <cstdint>
#include <string>

#include "api/tool_access.h"
#include "kovrandapi.h"

namespace kovrand::tool {

// The token's limits, as the library holds them.
inline const int kTableEntries = api::TokenLimits().iTableEntries;
inline const int kNameFileBytes = api::TokenLimits().iNameFileBytes;
inline const int kKeySlots = api::TokenLimits().iKeySlots;

struct TOKEN_USAGE {
    int iEntries = 0;                                     // the root's entry included
    int iNameFileBytes = 0;                               // bytes of name and GUID records
    int iKeySlots = 0;                                    // slots holding a key
    std::int32_t iLargestOpen = 0, iLargestProtected = 0; // as the library would create them

    // The largest data file the pool can still take; 0 when none fits.
    std::int32_t LargestFile(bool bProtected) const
    {
        return bProtected ? iLargestProtected : iLargestOpen;
    }
};

// The library's figures; the current directory is kept.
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
