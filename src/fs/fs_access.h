// SPDX-License-Identifier: BSD-2-Clause
// What the other rooms may ask of the file system beyond the file and directory operations:
// the open-time load, formatting, the figures the properties report, and the
// file selection that keyed hashing and the system files work through.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "device/token_context.h"
#include "fs/fs_layout.h"
#include "kovrandapi.h"

namespace kovrand::fs {

// A context's file system emptied for a token being opened; block transfers
// go to the context's device table.
void ResetFileSystem(CTokenContext &context);
// The open-time load: 0, 7 when the header cannot be read or is not ours,
// 11 when the tables cannot be read.
KOVR_STATUS LoadFileSystem(CTokenContext &context);
// An empty file system in area 1; the selection ends. False when a block
// transfer failed.
bool FormatTokenFileSystem(CTokenContext &context);
// Every byte of the data areas becomes 0xFF: 0, or 4 when a transfer failed.
KOVR_STATUS EraseDataAreas(CTokenContext &context);

// Runs body as one file-system transaction: each block is read at most once
// and each changed area is committed in one rewrite when body returns 0.
// With bEndSystemSelection, a name or label file left selected is closed.
KOVR_STATUS InTransaction(CTokenContext &context, bool bEndSystemSelection,
                          const std::function<KOVR_STATUS()> &body);

std::int32_t CapacityOf(const CTokenContext &context);
std::int32_t PoolFreeOf(const CTokenContext &context, bool bProtected);
// Entries of the directory table in use, the root's included; 0 when no
// file system is loaded.
int TableEntriesUsed(const CTokenContext &context);
// The largest data file that a creation in the pool would take now, by the
// creation's own rules (a table entry, the pool's free figure, the header's
// free count and the pool's free units); 0 when none fits.
std::int32_t LargestDataFileOf(const CTokenContext &context, bool bProtected);

// Makes file bFileId of the current directory the selected one (mode 0);
// pEntry may be null. False when there is no such file.
bool SelectFileById(CTokenContext &context, std::uint8_t bFileId, DIR_ENTRY *pEntry);
// The selected file's id; 0 when none is selected.
std::uint8_t SelectedFileId(const CTokenContext &context);

// The entries of every key file in every directory, ordered by file id, then
// directory id; none when no file system is loaded.
std::vector<DIR_ENTRY> KeyFileEntries(const CTokenContext &context);

} // namespace kovrand::fs
