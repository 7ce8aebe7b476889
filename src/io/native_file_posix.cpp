// SPDX-License-Identifier: BSD-2-Clause
#include "io/native_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/pending_file.h"

namespace kovrand::io::native {

namespace {

// Opens, locks, identifies, reads and replaces files through POSIX descriptors. OpenToRead yields
// the descriptor that the other calls take; a holder locks it, checks with SameFile that the path
// still names it, and only then reads it. ReplaceHeld exchanges it for the descriptor of the newly
// written file. Error texts come from errno, so they must be built before another call can change
// it.
std::string ErrnoText(const char *szWhat)
{
    return std::string(szWhat) + ": " + std::strerror(errno);
}

std::string KindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder, not a regular file";
    if (S_ISFIFO(mode))
        return "a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a regular file";
    if (S_ISSOCK(mode))
        return "a socket, not a regular file";
    return "not a regular file";
}

int Fd(File file) { return static_cast<int>(file); }

} // namespace

ReadOutcome OpenToRead(const std::string &strPath, bool, File &file, std::string &strError)
{
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) {
        // Kept first, since building the text may change errno.
        const bool bMissing = errno == ENOENT;
        strError = ErrnoText("cannot open");
        return bMissing ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        strError = KindText(st.st_mode);
        return ReadOutcome::Failed;
    }
    // O_NONBLOCK keeps the open from waiting for a writer if a pipe took the name after the stat.
    const int iFd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (iFd < 0) {
        const bool bMissing = errno == ENOENT;
        strError = ErrnoText("cannot open");
        return bMissing ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    // The name may have changed hands between stat and open, so the kind is tested again on the
    // descriptor itself.
    if (::fstat(iFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(iFd);
        strError = KindText(st.st_mode);
        return ReadOutcome::Failed;
    }
    file = iFd;
    return ReadOutcome::Read;
}

ReadOutcome ReadAll(File file, std::size_t iMaxSize, std::vector<std::uint8_t> &data,
                    std::string &strError)
{
    data.clear();
    std::uint8_t abChunk[4096];
    for (;;) {
        // Reading at data.size() leaves the descriptor's own position alone, so every call starts
        // at byte 0 and an interrupted read is repeated at the same offset.
        const ssize_t n =
            ::pread(Fd(file), abChunk, sizeof abChunk, static_cast<off_t>(data.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            strError = ErrnoText("cannot read");
            return ReadOutcome::Failed;
        }
        if (n == 0)
            return ReadOutcome::Read;
        // Tested before the chunk is added, so data never outgrows iMaxSize: with a limit of 5000,
        // a 6000-byte file stops at 4096 + 1904. A file of exactly iMaxSize bytes passes. strError
        // is left alone here; CHeldFile::Hold words this case.
        if (data.size() + static_cast<std::size_t>(n) > iMaxSize)
            return ReadOutcome::TooLarge;
        data.insert(data.end(), abChunk, abChunk + n);
    }
}

void Close(File file) { ::close(Fd(file)); }

LockOutcome LockToHold(File file, std::string &strError)
{
    // A flock lock belongs to the open file, not to the process, so a second open of the same file
    // in this process gets Busy too.
    if (::flock(Fd(file), LOCK_EX | LOCK_NB) == 0)
        return LockOutcome::Locked;
    if (errno == EWOULDBLOCK)
        return LockOutcome::Busy;
    strError = ErrnoText("cannot lock");
    return LockOutcome::Failed;
}

bool SameFile(File file, const std::string &strPath)
{
    struct stat held {
    }, now{};
    // An inode number is unique only within its device, so both must match; a path that is gone
    // counts as not the same.
    return ::fstat(Fd(file), &held) == 0 && ::stat(strPath.c_str(), &now) == 0 &&
           held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

FILE_STAMP StampOf(File file)
{
    FILE_STAMP stamp;
    struct stat st {};
    // If fstat fails, all four parts stay zero. The time is folded into nanoseconds: 2 s and 5 ns
    // give 2000000005.
    if (::fstat(Fd(file), &st) == 0)
        stamp.aqwParts = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
                          std::uint64_t(st.st_mtim.tv_sec) * 1000000000u +
                              std::uint64_t(st.st_mtim.tv_nsec),
                          std::uint64_t(st.st_size)};
    return stamp;
}

// The new file is locked from its creation, so that nobody who opens the
// path once it takes the image's place can take it; the old one's lock
// goes with its descriptor after the rename.
bool ReplaceHeld(File &file, const std::string &strPath, const std::vector<std::uint8_t> &data,
                 std::string &strError)
{
    PENDING_OPTIONS options;
    options.uNewMode = 0600;
    options.bKeepOwner = true;
    options.bRefuseReadOnly = true;
    options.bStream = false;
    CPendingFile pending(strPath, options);
    std::intptr_t iKept = kNoFile;
    if (pending.Open()) {
        pending.Write(data.data(), data.size());
        if (pending.Commit(&iKept)) {
            // Closed only once Commit has succeeded; on any failure file keeps its old descriptor,
            // still locked.
            Close(file);
            file = iKept;
            return true;
        }
    }
    strError = pending.ErrorText();
    return false;
}

} // namespace kovrand::io::native
