// SPDX-License-Identifier: BSD-2-Clause
// The reliability tests' token: a token as a user has it after a little
// use, and snapshots of everything a token keeps, so that a test can show
// that a refused or failed call changed nothing, or only what it was
// changing.
//
// Populated token (current directory the root, no file open, state 0):
//   root:  name file 0xFF, label file 0xFE, data file 5 (20 bytes, levels
//          0/0, open pool), data file 9 (100 bytes, levels 1/1, protected
//          pool), key file 6 (levels 0/0, a zero key in slot 23)
//   0x20 "abc": data file 1 (40 bytes, levels 0/0)
//   0x21: empty, with a GUID record (kGuid)
//   key slot 3: a key installed by slot (no key file)
// Every data file holds a pattern of its own (FilePattern).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emulator/token_state.h"
#include "support/fs_check.h"
#include "support/token_fixture.h"

namespace kovrand::test {

constexpr std::uint8_t kGuid[16] = {0x40, 0xFC, 0x29, 0x6B, 0x47, 0xCA, 0x67, 0x10,
                                    0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
constexpr const char *kGuidText = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
constexpr const char *kSlotKey = "0123456789abcdef";

// The bytes a populated file holds: distinct per file, never all 0xFF.
std::vector<std::uint8_t> FilePattern(std::uint8_t bDirId, std::uint8_t bFileId, std::size_t iSize);

// Every data file on the token, by (directory, file id), with its bytes.
using FILE_CONTENTS = std::map<std::pair<int, int>, std::vector<std::uint8_t>>;
FILE_CONTENTS DataFilesOnToken(const emulator::CVirtualToken &token);

class ReliabilityTest : public TokenTest {
protected:
    // Builds the populated token described above through the library.
    void Populate();
    // Everything the token keeps across a power cycle, and its state.
    emulator::TOKEN_STATE Kept() const { return m_pToken->State(); }
};

} // namespace kovrand::test
