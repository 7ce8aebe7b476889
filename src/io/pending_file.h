// SPDX-License-Identifier: BSD-2-Clause
// An output file that appears only once it is complete. The bytes go to a
// temporary file beside the target, written only through the descriptor
// (on Windows the handle) that created it; Commit gives it its final
// permissions, flushes it to the disk and renames it over the target. A
// pending file that is never committed removes its temporary file, so a
// failed operation leaves an existing target exactly as it was. A target
// that is neither a regular file nor a folder (a device, a pipe) is
// written directly.
//
// On POSIX systems the temporary file lives in a folder of its own, mode
// 0700, beside the target: ".NAME.kovrand-incomplete-PID-N/NAME". Nobody
// else can add, replace or remove anything in that folder, and the rename
// goes from that folder's descriptor to the target folder's, so a name
// swapped in the shared folder never takes the file's place. The file is
// mode 0600 until it is complete and holds an exclusive flock while its
// writer lives, which tells a live one from one left by a killed process.
// On Windows the temporary file is ".NAME.kovrand-incomplete-PID-N" itself,
// opened without sharing, renamed through its handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace kovrand::io {

// What every temporary name carries after the target's name.
constexpr const char *kPendingMarker = ".kovrand-incomplete-";

class CPendingFile {
public:
    explicit CPendingFile(std::string strTarget);
    ~CPendingFile();
    CPendingFile(const CPendingFile &) = delete;
    CPendingFile &operator=(const CPendingFile &) = delete;

    // False when the target could not be written: it is a directory or a
    // file we may not write, or no temporary file can be made beside it.
    bool Open();
    // A failed write is remembered and makes Commit fail.
    void Write(const std::uint8_t *pData, std::size_t iLength);
    // Flushes, closes and renames into place; false when any write, the
    // flush or the rename failed (the temporary file is then removed).
    bool Commit();

    // The temporary file while one exists, else empty.
    const std::string &TemporaryName() const { return m_strTemporary; }
    // The system's error number of the first failure (0 if none).
    int ErrorNumber() const { return m_iError; }

private:
    void Fail(int iError);
    void Discard();

    std::string m_strTarget;    // where the file ends up (a link's destination)
    std::string m_strLeaf;      // the target's own name in its folder
    std::string m_strPending;   // the temporary entry in the target's folder
    std::string m_strTemporary; // the temporary file's path
    int m_iError = 0;
    bool m_bTargetExisted = false;
    bool m_bDirect = false; // writing the target itself
    unsigned m_uTargetMode = 0;
    int m_iSlot = -1; // the entry of the removal table below
#ifdef _WIN32
    void *m_hFile = nullptr;
#else
    int m_iFolderFd = -1;
    int m_iPendingFd = -1; // the private folder
    int m_iFd = -1;
#endif
};

// Removes every temporary file of this process's pending files; for a
// process about to end by a signal. Safe in a signal handler.
void RemovePendingFilesNow() noexcept;

// Removes the temporary files of the pattern above that lie beside
// strTarget, belong to this user, were made before tStartedBefore and are
// held by no living writer. Returns how many it removed.
int RemoveStalePendingFiles(const std::string &strTarget, std::time_t tStartedBefore,
                            long lNanoseconds = 0);

} // namespace kovrand::io
