// SPDX-License-Identifier: BSD-2-Clause
#include "token_usage.h"

#include "errors.h"
#include "key_slots.h"

namespace kovrand::tool {

TOKEN_USAGE ReadUsage(KOVR_CONTEXT pContext)
{
    api::SPACE_USE space;
    Check(api::ReadSpaceUse(pContext, &space), "cannot read how full the token is");
    TOKEN_USAGE usage;
    usage.iEntries = space.iTableEntries;
    usage.iNameFileBytes = space.iNameFileBytes;
    usage.iLargestOpen = space.iLargestOpen;
    usage.iLargestProtected = space.iLargestProtected;
    for (const KEY_SLOT &slot : ReadKeySlots(pContext))
        usage.iKeySlots += slot.bInUse ? 1 : 0;
    return usage;
}

std::string NoRoomReason(KOVR_CONTEXT pContext, const ROOM_NEED &need)
{
    TOKEN_USAGE usage;
    try {
        usage = ReadUsage(pContext);
    } catch (const CToolError &) {
        return {};
    }
    if (usage.iEntries >= kTableEntries)
        return "the directory table is full: " + std::to_string(usage.iEntries) + " of " +
               std::to_string(kTableEntries) + " entries, the root's included";
    switch (need.eKind) {
    case ROOM_NEED::Kind::DataFile: {
        const std::int32_t iLargest = usage.LargestFile(need.bProtected);
        if (need.iSize <= iLargest)
            break;
        const std::string strPool = need.bProtected ? "the protected pool" : "the open pool";
        return iLargest == 0 ? strPool + " is full"
                             : strPool + " can take a data file of at most " +
                                   std::to_string(iLargest) + " bytes";
    }
    case ROOM_NEED::Kind::KeyFile:
        if (usage.iKeySlots >= kKeySlots)
            return "every key slot holds a key: " + std::to_string(usage.iKeySlots) + " of " +
                   std::to_string(kKeySlots) + ", which 'kovr key list' shows";
        break;
    case ROOM_NEED::Kind::Directory:
        if (usage.iNameFileBytes + need.iRecordBytes > kNameFileBytes)
            return "the name file is full: " + std::to_string(usage.iNameFileBytes) + " of " +
                   std::to_string(kNameFileBytes) +
                   " bytes used, and this directory's records need " +
                   std::to_string(need.iRecordBytes);
        break;
    }
    return {};
}

std::string RoomHint(KOVR_CONTEXT pContext, const ROOM_NEED &need)
{
    const std::string strReason = NoRoomReason(pContext, need);
    return strReason.empty() ? std::string() : " (" + strReason + ")";
}

} // namespace kovrand::tool
