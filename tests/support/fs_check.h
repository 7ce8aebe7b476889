// SPDX-License-Identifier: BSD-2-Clause
// The file system as it lies in a virtual token's memory, read without the
// library, and the consistency check that every file-system scenario ends
// with.
//
//   EXPECT_TRUE(FileSystemConsistent(*pToken));          // the token alone
//   EXPECT_TRUE(CacheMatchesToken(context, *pToken));    // the context's copies too
//
// FileSystemConsistent checks, from the token's memory only:
// - the header: marker 1, 1, 0, unit size 16, reserved bytes 0;
// - the directory table up to its end (an entry whose bytes 0..2 are 0, or
//   whose byte 2 is 0xFF): at most 100 entries, the root entry first, keys
//   strictly ascending (sorted and unique), well-formed entry kinds;
// - every data file's chain: it ends (0xFF) within 100 steps, every unit lies
//   in the file's pool (open 1..31, protected 33..63 and 65..95: never a
//   reserved unit 0, 32, 64 or 96..99), no unit is in two chains, and the
//   stored size in the first unit (>= 3) needs exactly the chain's units;
// - the allocation table: every unit outside the chains is free (0xFE), and
//   the header's bFreeUnits is 96 minus the units that data files hold;
// - key files: a used key slot 0..23 each, no slot shared;
// - the name file 0xFF of the root, when there is one of 128 bytes: its
//   records end inside the file, each names a directory that exists, no GUID
//   or name is recorded twice, and the bytes after the list are all 0x00 (or
//   the file is untouched: all 0xFF).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "device/token_context.h"
#include "fs/file_system.h"
#include "emulator/virtual_token.h"
#include "fs/fs_layout.h"

namespace kovrand::fs {
// How gtest shows an entry: (dir, file, attr, unit) in hexadecimal.
void PrintTo(const DIR_ENTRY &entry, std::ostream *pOut);
} // namespace kovrand::fs

namespace kovrand::test {

// Area 1 of a token, parsed.
struct TOKEN_FS_VIEW {
    fs::FS_HEADER header{};
    std::uint8_t abAllocTable[fs::kAllocEntries] = {};
    std::vector<fs::DIR_ENTRY> vecEntries; // up to the table's end, as stored
};

TOKEN_FS_VIEW ReadTokenFs(const emulator::CVirtualToken &token);

// The units of the chain from bFirst, following the token's table for at
// most 100 steps (a chain that does not end stops there).
std::vector<int> ChainOnToken(const TOKEN_FS_VIEW &view, std::uint8_t bFirst);

// The entry of a file or directory in the token's table; false when absent.
bool FindEntryOnToken(const TOKEN_FS_VIEW &view, std::uint8_t bDirId, std::uint8_t bFileId,
                      fs::DIR_ENTRY *pEntry);

// A data file's stored size and its data bytes, read from the token's memory.
std::uint16_t StoredSizeOnToken(const emulator::CVirtualToken &token, std::uint8_t bUnit);
std::vector<std::uint8_t> FileDataOnToken(const emulator::CVirtualToken &token, std::uint8_t bDirId,
                                          std::uint8_t bFileId);

// Every inconsistency found, one line each; empty when there is none.
std::vector<std::string> FileSystemProblems(const emulator::CVirtualToken &token);
::testing::AssertionResult FileSystemConsistent(const emulator::CVirtualToken &token);

// The context's header, allocation table and cache equal the token's (a
// cache without the root entry, as right after formatting, counts as holding it).
::testing::AssertionResult CacheMatchesToken(const CTokenContext &context,
                                             const emulator::CVirtualToken &token);

} // namespace kovrand::test
