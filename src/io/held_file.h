// SPDX-License-Identifier: BSD-2-Clause
// A file held: opened under an exclusive lock (flock on Linux, LockFileEx
// on Windows) that every other holder of the same path sees, another
// process or another holder in this one. On Linux the lock outlives
// replacements: the new file is locked before it is renamed over the old
// one, whose lock is let go only after, and a holder that locked a file
// that was replaced meanwhile takes the new one instead. Windows renames
// nothing over a file that is open, so there a held file is rewritten in
// place under the lock (one write, flushed; readers wait for it to end).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovrand::io {

enum class HoldOutcome {
    Held,
    Busy,    // held by someone else
    Missing, // no such file
    Failed,  // anything else; strError says what
};

// Which file a name held and when it was last written: two stamps differ
// once anyone replaced or rewrote the file.
struct FILE_STAMP {
    std::array<std::uint64_t, 4> aqwParts{};
    bool operator==(const FILE_STAMP &) const = default;
};

class CHeldFile {
public:
    CHeldFile() = default;
    ~CHeldFile() { Release(); }
    CHeldFile(const CHeldFile &) = delete;
    CHeldFile &operator=(const CHeldFile &) = delete;

    // Takes the lock on the file at strPath and reads its bytes (at most
    // iMaxSize; a larger file fails). The temporary files that killed
    // writers left beside it go.
    HoldOutcome Hold(const std::string &strPath, std::size_t iMaxSize,
                     std::vector<std::uint8_t> &data, std::string &strError);
    bool IsHeld() const { return m_iFile != -1; }
    // Replaces the held file by data as WriteFileAtomically does, keeping it
    // held. False with strError set when it could not; the old file then
    // stays, and stays held.
    bool Replace(const std::vector<std::uint8_t> &data, std::string &strError);
    // The stamp of the file held (of the last one held once released).
    const FILE_STAMP &Stamp() const { return m_Stamp; }
    void Release();

private:
    std::string m_strPath;
    std::intptr_t m_iFile = -1; // the descriptor or handle
    FILE_STAMP m_Stamp;
};

} // namespace kovrand::io
