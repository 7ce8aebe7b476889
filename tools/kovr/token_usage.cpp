// SPDX-License-Identifier: BSD-2-Clause
#include "token_usage.h"

#include <algorithm>

#include "device/token_context.h"
#include "errors.h"
#include "fs/name_records.h"
#include "fs/operations.h"
#include "fs/fs_access.h"
#include "key_slots.h"
#include "directories.h"
#include "token_properties.h"

namespace kovrand::tool {

namespace {

constexpr int kUnitSize = 16;
constexpr int kStoredSizeBytes = 2;
constexpr int kOpenPoolUnits = 31, kProtectedPoolUnits = 62;

int UnitsOf(int iDataSize) { return (iDataSize + kStoredSizeBytes + kUnitSize - 1) / kUnitSize; }

void CountFile(const FILE_INFO &info, TOKEN_USAGE &usage)
{
    ++usage.iEntries;
    if (info.bType != FILE_TYPE_DATA)
        return;
    const bool bProtected = info.bReadLevel != 0 && info.bWriteLevel != 0;
    (bProtected ? usage.iProtectedUnits : usage.iOpenUnits) += UnitsOf(info.wSize);
}

// The name file cannot be opened through the C API (it is a system file),
// so its records are read as the library's own property code reads them.
int NameFileBytes(KOVR_CONTEXT pContext)
{
    CTokenContext &context = *static_cast<CTokenContext *>(pContext);
    CDirKeeper keeper(pContext);
    Check(kovr_ChangeDir(pContext, 0, 0, nullptr), "cannot enter the root");
    std::uint8_t abFile[kNameFileBytes] = {};
    std::uint16_t wRead = 0;
    if (!fs::SelectFileById(context, NAME_FILE_ID, nullptr))
        return 0;
    const KOVR_STATUS status = fs::ReadTokenFile(context, 0, 0, abFile, sizeof abFile, &wRead);
    fs::CloseTokenFile(context);
    Check(status, "cannot read the name file");
    return int(fs::NameRecordsEnd(abFile));
}

} // namespace

std::int32_t TOKEN_USAGE::LargestFile(bool bProtected) const
{
    // The library admits a size up to the pool's free figure, and the chain
    // must find its units.
    const int iFreeUnits = (bProtected ? kProtectedPoolUnits : kOpenPoolUnits) -
                           (bProtected ? iProtectedUnits : iOpenUnits);
    if (iEntries >= kTableEntries || iFreeUnits <= 0)
        return 0;
    return std::max(0, std::min(bProtected ? iFreeProtected : iFreeOpen,
                                std::int32_t(iFreeUnits * kUnitSize - kStoredSizeBytes)));
}

TOKEN_USAGE ReadUsage(KOVR_CONTEXT pContext)
{
    TOKEN_USAGE usage;
    {
        CDirKeeper keeper(pContext);
        Check(kovr_ChangeDir(pContext, 0, 0, nullptr), "cannot enter the root");
        std::vector<std::uint8_t> dirs;
        for (const FILE_INFO &info : ListCurrentDir(pContext)) {
            if (info.bType == FILE_TYPE_DIR)
                dirs.push_back(info.bId);
            CountFile(info, usage);
        }
        for (std::uint8_t bDir : dirs) {
            Check(kovr_ChangeDir(pContext, 0, bDir, nullptr), "cannot enter directory " + IdText(bDir));
            for (const FILE_INFO &info : ListCurrentDir(pContext))
                CountFile(info, usage);
        }
    }
    usage.iNameFileBytes = NameFileBytes(pContext);
    for (const KEY_SLOT &slot : ReadKeySlots(pContext))
        usage.iKeySlots += slot.bInUse ? 1 : 0;
    usage.iFreeOpen = GetPropertyInt(pContext, PROP_FREE_OPEN);
    usage.iFreeProtected = GetPropertyInt(pContext, PROP_FREE_PROTECTED);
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
                             : strPool + " can take a data file of at most " + std::to_string(iLargest) + " bytes";
    }
    case ROOM_NEED::Kind::KeyFile:
        if (usage.iKeySlots >= kKeySlots)
            return "every key slot holds a key: " + std::to_string(usage.iKeySlots) + " of " +
                   std::to_string(kKeySlots) + ", which 'kovr key list' shows";
        break;
    case ROOM_NEED::Kind::Directory:
        if (usage.iNameFileBytes + need.iRecordBytes > kNameFileBytes)
            return "the name file is full: " + std::to_string(usage.iNameFileBytes) + " of " +
                   std::to_string(kNameFileBytes) + " bytes used, and this directory's records need " +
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
