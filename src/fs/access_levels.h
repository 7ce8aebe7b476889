// SPDX-License-Identifier: BSD-2-Clause
// Access levels of files and the kinds of directory entries, as the
// attribute byte encodes them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "device/token_device.h"
#include "fs/fs_layout.h"

namespace kovrand::fs {

constexpr std::uint8_t kLevelNever = 7; // how a stored 3 is reported

constexpr std::uint8_t ReadLevelOf(std::uint8_t bAttr) { return bAttr & kAttrReadMask; }

constexpr std::uint8_t WriteLevelOf(std::uint8_t bAttr)
{
    return std::uint8_t((bAttr & kAttrWriteMask) >> 2);
}

constexpr std::uint8_t HigherLevelOf(std::uint8_t bAttr)
{
    return std::max(ReadLevelOf(bAttr), WriteLevelOf(bAttr));
}

constexpr std::uint8_t ReportedLevel(std::uint8_t bLevel)
{
    return bLevel == 3 ? kLevelNever : bLevel;
}

// Level 0 is open to all, 1 and 2 only at exactly that security state, 3 to
// nobody. Levels 1 and 2 need the state; callers ask for it only then.
constexpr bool LevelNeedsState(std::uint8_t bLevel) { return bLevel == 1 || bLevel == 2; }

constexpr bool TransferAllowed(std::uint8_t bLevel, int iSecurityState)
{
    return bLevel == 0 || (LevelNeedsState(bLevel) && iSecurityState == bLevel);
}

// The rule for reading or writing a file at a level, asking the token for its
// security state only when the level needs it.
inline bool LevelAllowsTransfer(device::CTokenDevice &device, std::uint8_t bLevel)
{
    if (!LevelNeedsState(bLevel))
        return bLevel == 0;
    return TransferAllowed(bLevel, device.GetSecurityState());
}

constexpr bool IsRootEntry(const DIR_ENTRY &entry) { return (entry.bAttr & kAttrRoot) != 0; }

constexpr bool IsKeyFile(const DIR_ENTRY &entry)
{
    return entry.bFileId != 0 && (entry.bAttr & kAttrKeyFile) != 0;
}

constexpr bool IsDataFile(const DIR_ENTRY &entry)
{
    return entry.bFileId != 0 && (entry.bAttr & (kAttrKeyFile | kAttrDirectory | kAttrRoot)) == 0;
}

constexpr bool IsSystemFileId(std::uint8_t bFileId) { return bFileId == 0xFE || bFileId == 0xFF; }

} // namespace kovrand::fs
