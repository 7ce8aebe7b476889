// SPDX-License-Identifier: BSD-2-Clause
// The one way a file is replaced whole: the cipher's outputs, kovr's --out
// files and the virtual token's images. The bytes go to a temporary file
// beside the target, written only through the descriptor (on Windows the
// handle) that created it; Commit gives it its final owner and permissions,
// flushes it to the disk and renames it over the target. A pending file
// that is never committed removes its temporary file, so a failed operation
// leaves an existing target exactly as it was. A character device, a named
// pipe of this user or standard output itself, named on purpose, is
// written directly; any other target that is not a regular file is refused
// before the first byte.
//
// On POSIX systems the temporary file lives in a folder of its own, mode
// 0700, beside the target: ".NAME.kovrand-incomplete-PID-N/NAME". Nobody
// else can add, replace or remove anything in that folder, and the rename
// goes from that folder's descriptor to the target folder's, so a name
// swapped in the shared folder never takes the file's place. The file is
// mode 0600 until it is complete and holds an exclusive flock while its
// writer lives, which tells a live one from one left by a killed process.
// A symbolic link at the target is followed only where the kernel's
// protected-link rule would follow it (see links.h).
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

// The permissions of a new file: 0666 less the umask.
constexpr unsigned kUmaskMode = 0x10000;

struct PENDING_OPTIONS {
    unsigned uNewMode = kUmaskMode; // a new file's permission bits
    // The replaced file's owner and group are kept where the writer may set
    // them; with bKeepOwner a file whose owner cannot be kept is not
    // replaced (Commit fails with EPERM).
    bool bKeepOwner = false;
    bool bCreateOnly = false;     // an existing target is left alone (EEXIST)
    bool bRefuseReadOnly = false; // a target without any write bit is refused (EROFS)
    bool bStream = true;          // a device, own pipe or standard output is written directly
};

class CPendingFile {
public:
    explicit CPendingFile(std::string strTarget, PENDING_OPTIONS options = {});
    ~CPendingFile();
    CPendingFile(const CPendingFile &) = delete;
    CPendingFile &operator=(const CPendingFile &) = delete;

    // False when the target could not be written: it is a directory or a
    // file we may not write, or no temporary file can be made beside it.
    bool Open();
    // A failed write is remembered and makes Commit fail.
    void Write(const std::uint8_t *pData, std::size_t iLength);
    // Flushes, closes and renames into place; false when any write, the
    // flush or the rename failed (the temporary file is then removed). With
    // pKeptFile the descriptor (handle) of the file now at the target stays
    // open, still locked, and is handed over instead of closed.
    bool Commit(std::intptr_t *pKeptFile = nullptr);

    // True when the target is written directly (a device, a pipe).
    bool IsStream() const { return m_bDirect; }
    // The temporary file while one exists, else empty.
    const std::string &TemporaryName() const { return m_strTemporary; }
    // The system's error number of the first failure (0 if none).
    int ErrorNumber() const { return m_iError; }
    // What went wrong, for a message after the file's name.
    std::string ErrorText() const;
    // A reason more exact than the error number (a link, a pipe, a
    // read-only file), or empty.
    const std::string &Reason() const { return m_strWhy; }

private:
    void Fail(int iError, std::string strWhy = {});
    void Discard();
    bool OpenTarget(); // the checks of an existing target, and a stream opened

    std::string m_strTarget;    // where the file ends up (a link's destination)
    std::string m_strLeaf;      // the target's own name in its folder
    std::string m_strPending;   // the temporary entry in the target's folder
    std::string m_strTemporary; // the temporary file's path
    PENDING_OPTIONS m_Options;
    std::string m_strWhy; // a reason more exact than the error number
    int m_iError = 0;
    std::uint64_t m_qwWritten = 0; // bytes written so far
    bool m_bTargetExisted = false;
    bool m_bDirect = false; // writing the target itself
    unsigned m_uTargetMode = 0;
    long m_lTargetOwner = -1, m_lTargetGroup = -1;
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
