// SPDX-License-Identifier: BSD-2-Clause
// What a fault left behind on a token, judged against what the token held
// before the failing call and what it would have held after it: damage is
// acceptable only inside the call's target (the file or directory it was
// changing). Everything else - another file's entry, chain, units or bytes,
// another directory's entry or name record, another key slot, the header -
// must be exactly as it was.
//
//   const FS_PICTURE before = Picture(token);
//   ... the call, failing part way ...
//   EXPECT_EQ(DamageBeyond(token, before, after, TARGET::File(0, 5)), {});
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "emulator/virtual_token.h"
#include "reliability/reliability_fixture.h"
#include "support/fs_check.h"

namespace kovrand::test {

// Everything of the file system a token holds, in comparable form.
struct FS_PICTURE {
    TOKEN_FS_VIEW view;
    FILE_CONTENTS mapFiles; // data files' bytes
    std::array<std::uint8_t, 24> abKeyTable{};
    // Name records (head and data bytes) by directory id, in list order;
    // bNameFile false when the root has no readable name file.
    bool bNameFile = false;
    std::map<int, std::vector<std::vector<std::uint8_t>>> mapRecords;
};

FS_PICTURE Picture(const emulator::CVirtualToken &token);

// What a call changes.
struct TARGET {
    std::set<std::pair<int, int>> setFiles; // (directory, file id)
    std::set<int> setDirs;                  // a directory with its files and records
    bool bWholeFileSystem = false;          // formatting: any consistent result will do
    bool bNothing = false;                  // the call changes no file (reads, checks)

    static TARGET File(int iDir, int iFile) { return TARGET{{{iDir, iFile}}, {}, false, false}; }
    static TARGET Dir(int iDir) { return TARGET{{}, {iDir}, false, false}; }
    static TARGET Everything() { return TARGET{{}, {}, true, false}; }
    static TARGET None() { return TARGET{{}, {}, false, true}; }
    bool Holds(int iDir, int iFile) const;
};

// Every piece of damage outside the target, one line each; empty when the
// token is consistent and every other file is as it was, or when whatever
// is inconsistent lies inside the target.
std::vector<std::string> DamageBeyond(const emulator::CVirtualToken &token,
                                      const FS_PICTURE &before, const FS_PICTURE &after,
                                      const TARGET &target);

// Where the file system the token now holds differs from a
// picture: "the header", "the allocation table", "entry (d, f, a, u)",
// "the bytes of file d/f", "key slot n", "the name records of directory d".
// Empty when the token holds exactly that file system.
std::vector<std::string> DifferencesFrom(const emulator::CVirtualToken &token,
                                         const FS_PICTURE &picture);

} // namespace kovrand::test
