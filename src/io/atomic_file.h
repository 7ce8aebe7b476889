// SPDX-License-Identifier: BSD-2-Clause
// Whole-file reads and crash-safe replacement of a file: the bytes go to a
// temporary file in the same folder, are flushed to disk, and the temporary
// file is renamed over the target, which therefore always holds either the
// old contents or the new ones.
//
// A file can also be held: opened under an exclusive lock (flock on Linux,
// LockFileEx on Windows) that every other holder of the same path sees,
// another process or another holder in this one. On Linux the lock outlives
// replacements: the new file is locked before it is renamed over the old
// one, whose lock is let go only after, and a holder that locked a file that
// was replaced meanwhile takes the new one instead. Windows renames nothing
// over a file that is open, so there a held file is rewritten in place under
// the lock (one write, flushed; readers wait for it to end).
//
// Only regular files are read or written: a folder, a named pipe or a device
// is refused with a message saying what it is (a pipe is never waited on),
// and a file without write permission is never replaced.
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

// Writes strPath with data, owner-only (0600) where permissions exist.
// Returns false with strError set when it could not; the old file then stays.
bool WriteFileAtomically(const std::string &strPath, const std::vector<std::uint8_t> &data,
                         std::string &strError, WriteMode eMode = WriteMode::Replace);

// The file a chain of symbolic links ends at (the path itself when it is no
// link), so that writing replaces the target, not the link. A relative
// target counts from the link's folder. Throws std::runtime_error for a
// chain that does not end.
std::string FollowLinks(const std::string &strPath);

enum class HoldOutcome {
    Held,
    Busy,    // held by someone else
    Missing, // no such file
    Failed,  // anything else; strError says what
};

class CHeldFile {
public:
    CHeldFile() = default;
    ~CHeldFile() { Release(); }
    CHeldFile(const CHeldFile &) = delete;
    CHeldFile &operator=(const CHeldFile &) = delete;

    // Takes the lock on the file at strPath and reads its bytes (at most
    // iMaxSize; a larger file fails).
    HoldOutcome Hold(const std::string &strPath, std::size_t iMaxSize,
                     std::vector<std::uint8_t> &data, std::string &strError);
    bool IsHeld() const;
    // Replaces the held file by data as WriteFileAtomically does, keeping it
    // held. False with strError set when it could not; the old file then
    // stays, and stays held.
    bool Replace(const std::vector<std::uint8_t> &data, std::string &strError);
    void Release();

private:
    std::string m_strPath;
#ifdef _WIN32
    void *m_hFile = nullptr;
#else
    int m_iFd = -1;
#endif
};

} // namespace kovrand::io
