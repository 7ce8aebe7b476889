// Whole-file reads and crash-safe replacement of a file: the bytes go to a
// temporary file in the same folder, are flushed to disk, and the temporary
// file is renamed over the target, which therefore always holds either the
// old contents or the new ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovrand::emulator {

enum class ReadOutcome {
    Read,
    Missing,  // no such file
    TooLarge, // more than iMaxSize bytes
    Failed,   // anything else; szError says what
};

// Reads at most iMaxSize bytes of a regular file.
ReadOutcome ReadWholeFile(const std::string &szPath, std::size_t iMaxSize,
                          std::vector<std::uint8_t> &data, std::string &szError);

// Replaces szPath by data, owner-only (0600) where permissions exist.
// Returns false with szError set when it could not; the old file then stays.
bool WriteFileAtomically(const std::string &szPath, const std::vector<std::uint8_t> &data,
                         std::string &szError);

} // namespace kovrand::emulator
