// SPDX-License-Identifier: BSD-2-Clause
// The steps of reading and holding a file that each system does its own
// way (native_file_posix.cpp, native_file_windows.cpp); the whole-file
// read and the hold are written once over them. A file is a descriptor or
// a handle, -1 for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/held_file.h"
#include "io/whole_file.h"

namespace kovrand::io::native {

using File = std::intptr_t;
constexpr File kNoFile = -1;

// Opens a regular file to read it (bToHold: to hold it, for writing too
// where the system rewrites held files in place); anything else is refused
// before it is opened, and a pipe put in its place is not waited on.
ReadOutcome OpenToRead(const std::string &strPath, bool bToHold, File &file, std::string &strError);
// The file's bytes from its start, never half of a holder's rewrite.
ReadOutcome ReadAll(File file, std::size_t iMaxSize, std::vector<std::uint8_t> &data,
                    std::string &strError);
void Close(File file);

enum class LockOutcome { Locked, Busy, Failed };
LockOutcome LockToHold(File file, std::string &strError);
// Whether the name still names the file.
bool SameFile(File file, const std::string &strPath);
FILE_STAMP StampOf(File file);
// Puts data in the held file's place, keeping it held: file may become
// another descriptor.
bool ReplaceHeld(File &file, const std::string &strPath, const std::vector<std::uint8_t> &data,
                 std::string &strError);

} // namespace kovrand::io::native
