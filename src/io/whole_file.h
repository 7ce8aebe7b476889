// SPDX-License-Identifier: BSD-2-Clause
// Whole small files in and out: a read of a regular file (anything else is
// refused with a message saying what it is, and a pipe is never waited on),
// and its replacement through the pending file, which always leaves either
// the old contents or the new ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovrand::io {

enum class ReadOutcome {
    Read,
    Missing,  // no such file
    TooLarge, // more than iMaxSize bytes
    Failed,   // anything else; strError says what
};

// Reads at most iMaxSize bytes of a regular file.
ReadOutcome ReadWholeFile(const std::string &strPath, std::size_t iMaxSize,
                          std::vector<std::uint8_t> &data, std::string &strError);

enum class WriteMode {
    Replace,    // the file is made or replaced
    CreateOnly, // the file is made; one that exists by then is left alone (an error)
};

// Writes strPath with data: a new file owner-only (0600 where permissions
// exist), a replaced one with its owner, group and mode; a file without
// write permission is never replaced. Returns false with strError set when
// it could not; the old file then stays.
bool WriteFileAtomically(const std::string &strPath, const std::vector<std::uint8_t> &data,
                         std::string &strError, WriteMode eMode = WriteMode::Replace);

} // namespace kovrand::io
