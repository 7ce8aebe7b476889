// SPDX-License-Identifier: BSD-2-Clause
// The pending file on POSIX systems: a private folder beside the target,
// the file created in it through descriptors only, renamed from that
// folder's descriptor to the target folder's.
#include "io/pending_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_calls.h"
#include "io/links.h"
#include "io/pending_names.h"
#include "io/pending_table.h"

namespace kovrand::io {

namespace {

constexpr int kTemporaryAttempts = 64;

// The mode a newly created file gets: 0666 less the umask, read from the
// kernel where it says it, since setting the umask to read it would race
// with other threads; the owner alone when it cannot be told.
unsigned UmaskMode()
{
    std::FILE *pStatus = std::fopen("/proc/self/status", "re");
    if (pStatus == nullptr)
        return 0600;
    unsigned uMask = 077;
    char szLine[128];
    while (std::fgets(szLine, sizeof szLine, pStatus) != nullptr) {
        if (std::strncmp(szLine, "Umask:", 6) == 0) {
            uMask = unsigned(std::strtoul(szLine + 6, nullptr, 8));
            break;
        }
    }
    std::fclose(pStatus);
    return 0666u & ~uMask;
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The private folder is ours only if this user made it and nobody else may
// enter it; a folder put in its place by another user fails the test.
bool IsPrivateFolder(int iFd)
{
    struct stat info;
    return ::fstat(iFd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

// What a file of this kind is called in a refusal.
const char *KindName(const struct stat &info)
{
    const mode_t mode = info.st_mode;
    if (S_ISFIFO(mode))
        return info.st_uid == ::geteuid() ? "a named pipe, not a regular file"
                                          : "a named pipe of another user, not a regular file";
    if (S_ISSOCK(mode))
        return "a socket, not a regular file";
    if (S_ISBLK(mode))
        return "a block device, not a regular file";
    return "a device, not a regular file";
}

// Blocks the signals that end a process for a few steps, so that a handler
// never sees a private folder that the removal table does not know yet.
class CSignalsHeld {
public:
    CSignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &m_Previous);
    }
    ~CSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_Previous, nullptr); }
    CSignalsHeld(const CSignalsHeld &) = delete;
    CSignalsHeld &operator=(const CSignalsHeld &) = delete;

private:
    sigset_t m_Previous;
};

int FlushFile(int iFd, FileCall eCall)
{
    const int iResult = ::fsync(iFd);
    if (iResult == 0)
        NoteFileCall(eCall);
    return iResult;
}

// The complete file takes the target's name: replacing it, or only where
// the name is free.
int Publish(int iFromFd, const std::string &strLeaf, int iToFd, bool bCreateOnly)
{
    const int iResult = bCreateOnly ? ::linkat(iFromFd, strLeaf.c_str(), iToFd, strLeaf.c_str(), 0)
                                    : ::renameat(iFromFd, strLeaf.c_str(), iToFd, strLeaf.c_str());
    if (iResult == 0)
        NoteFileCall(FileCall::Publish);
    return iResult;
}

} // namespace

CPendingFile::CPendingFile(std::string strTarget, PENDING_OPTIONS options)
    : m_strTarget(std::move(strTarget)), m_Options(options)
{
}

// An existing target: refused, checked, or (a stream) opened to be written
// directly. True to go on with a temporary file (or with the stream).
bool CPendingFile::OpenTarget()
{
    struct stat target, out;
    if (m_Options.bStream && ::stat(m_strTarget.c_str(), &target) == 0 &&
        ::fstat(STDOUT_FILENO, &out) == 0 && SameFile(target, out)) {
        // Standard output itself (/dev/stdout, /proc/self/fd/1): its
        // descriptor, which the caller's shell set up.
        m_iFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (m_iFd < 0) {
            Fail(errno);
            return false;
        }
        m_bDirect = true;
        return true;
    }
    std::string strResolved, strWhy;
    if (!ResolveLinks(m_strTarget, strResolved, strWhy)) {
        Fail(EACCES, strWhy);
        return false;
    }
    m_strTarget = std::move(strResolved);
    if (::lstat(m_strTarget.c_str(), &target) != 0)
        return true; // a new file
    if (m_Options.bCreateOnly) {
        Fail(EEXIST);
        return false;
    }
    if (S_ISDIR(target.st_mode)) {
        Fail(EISDIR);
        return false;
    }
    if (!S_ISREG(target.st_mode)) {
        const bool bStreamable =
            S_ISCHR(target.st_mode) || (S_ISFIFO(target.st_mode) && target.st_uid == ::geteuid());
        if (!m_Options.bStream || !bStreamable) {
            Fail(EACCES, KindName(target));
            return false;
        }
        // A device or one's own pipe has no contents to protect and must
        // not be replaced by a regular file. Opened without truncation and
        // without waiting for a reader; whatever sits there by then must
        // still be such a file.
        m_iFd =
            ::open(m_strTarget.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        struct stat opened;
        if (m_iFd >= 0 && (::fstat(m_iFd, &opened) != 0 || !SameFile(opened, target))) {
            ::close(m_iFd);
            m_iFd = -1;
            errno = EAGAIN;
        }
        if (m_iFd < 0) {
            Fail(errno, errno == ENXIO ? "a named pipe that nobody reads" : std::string());
            return false;
        }
        (void)::fcntl(m_iFd, F_SETFL, ::fcntl(m_iFd, F_GETFL) & ~O_NONBLOCK);
        m_bDirect = true;
        return true;
    }
    if (m_Options.bRefuseReadOnly && (target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        char szMode[8];
        std::snprintf(szMode, sizeof szMode, "%04o", unsigned(target.st_mode & 07777));
        Fail(EROFS, std::string("the file is read-only (mode ") + szMode + ")");
        return false;
    }
    // The same right an ordinary open for writing would ask for, without
    // changing a byte of the file.
    if (::access(m_strTarget.c_str(), W_OK) != 0) {
        Fail(errno);
        return false;
    }
    m_bTargetExisted = true;
    m_uTargetMode = unsigned(target.st_mode & 07777);
    m_lTargetOwner = long(target.st_uid);
    m_lTargetGroup = long(target.st_gid);
    return true;
}

bool CPendingFile::Open()
{
    if (!OpenTarget())
        return false;
    if (m_bDirect)
        return true;
    TARGET_PARTS parts = SplitTarget(m_strTarget);
    m_strLeaf = std::move(parts.strLeaf);
    m_iFolderFd = ::open(parts.strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_iFolderFd < 0) {
        Fail(errno);
        return false;
    }
    static std::atomic<unsigned> s_uCounter{0};
    for (int i = 0; i < kTemporaryAttempts; ++i) {
        std::string strName = PendingName(m_strLeaf, long(::getpid()), s_uCounter.fetch_add(1));
        CSignalsHeld held;
        if (::mkdirat(m_iFolderFd, strName.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue; // a name clash, perhaps planted: another name
            Fail(errno);
            return false;
        }
        m_iPendingFd =
            ::openat(m_iFolderFd, strName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_iPendingFd < 0 || !IsPrivateFolder(m_iPendingFd)) {
            // Replaced between its making and its opening: not ours to
            // remove, and nothing of ours is in it.
            if (m_iPendingFd >= 0)
                ::close(m_iPendingFd);
            m_iPendingFd = -1;
            continue;
        }
        m_strPending = std::move(strName);
        m_iSlot = pending::Register(m_iFolderFd, m_iPendingFd, m_strPending, m_strLeaf);
        break;
    }
    if (m_iPendingFd < 0) {
        Fail(EEXIST);
        return false;
    }
    m_iFd = ::openat(m_iPendingFd, m_strLeaf.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (m_iFd < 0) {
        Fail(errno);
        Discard();
        return false;
    }
    // Held while this writer lives: a later run that finds the file can
    // tell that it is not a leftover.
    (void)::flock(m_iFd, LOCK_EX | LOCK_NB);
    m_strTemporary = parts.strFolder + "/" + m_strPending + "/" + m_strLeaf;
    return true;
}

void CPendingFile::Write(const std::uint8_t *pData, std::size_t iLength)
{
    if (m_iFd < 0 || m_iError != 0)
        return;
    // A write beyond the file size limit would end the process by SIGXFSZ
    // (in a program that did not ignore it) before anything is cleaned up.
    struct rlimit limit;
    if (!m_bDirect && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        m_qwWritten + iLength > std::uint64_t(limit.rlim_cur)) {
        Fail(EFBIG);
        return;
    }
    while (iLength > 0) {
        const ssize_t iWritten = ::write(m_iFd, pData, iLength);
        if (iWritten < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
            return;
        }
        if (iWritten == 0) {
            Fail(ENOSPC);
            return;
        }
        pData += iWritten;
        iLength -= std::size_t(iWritten);
        m_qwWritten += std::uint64_t(iWritten);
    }
}

bool CPendingFile::Commit(std::intptr_t *pKeptFile)
{
    if (m_iFd < 0 || m_iError != 0) {
        Fail(EBADF);
        Discard();
        return false;
    }
    if (m_bDirect) {
        const int iClosed = ::close(m_iFd);
        m_iFd = -1;
        m_bDirect = false;
        if (iClosed != 0 && errno != EINTR) {
            Fail(errno);
            return false;
        }
        return true;
    }
    // Complete: the replaced file's owner, group and permission bits (or a
    // new file's), the bytes on the disk, then the name.
    if (m_bTargetExisted &&
        (uid_t(m_lTargetOwner) != ::geteuid() || gid_t(m_lTargetGroup) != ::getegid()) &&
        ::fchown(m_iFd, uid_t(m_lTargetOwner), gid_t(m_lTargetGroup)) != 0) {
        // A user may give a file any group of its own, not another owner.
        (void)::fchown(m_iFd, uid_t(-1), gid_t(m_lTargetGroup));
        if (m_Options.bKeepOwner) {
            Fail(EPERM, "it belongs to user " + std::to_string(m_lTargetOwner) +
                            ", whose ownership this user cannot keep in a new file");
            Discard();
            return false;
        }
    }
    const unsigned uMode = m_bTargetExisted                   ? m_uTargetMode
                           : m_Options.uNewMode == kUmaskMode ? UmaskMode()
                                                              : m_Options.uNewMode;
    if (::fchmod(m_iFd, mode_t(uMode)) != 0 || FlushFile(m_iFd, FileCall::Flush) != 0 ||
        Publish(m_iPendingFd, m_strLeaf, m_iFolderFd, m_Options.bCreateOnly) != 0) {
        Fail(errno);
        Discard();
        return false;
    }
    // The rename itself reaches the disk with the folder; a file system
    // that cannot sync folders has nothing more to do.
    (void)FlushFile(m_iFolderFd, FileCall::FlushFolder);
    if (!m_Options.bCreateOnly)
        m_strTemporary.clear();
    if (pKeptFile != nullptr) {
        *pKeptFile = m_iFd;
        m_iFd = -1;
    }
    Discard();
    return true;
}

void CPendingFile::Discard()
{
    if (m_iFd >= 0 && m_bDirect) {
        ::close(m_iFd);
        m_iFd = -1;
        return;
    }
    if (m_iPendingFd >= 0) {
        // The file (if it was not renamed away) and the private folder;
        // the folder is removed by name only while the name is still it.
        (void)::unlinkat(m_iPendingFd, m_strLeaf.c_str(), 0);
        struct stat own, named;
        if (::fstat(m_iPendingFd, &own) == 0 &&
            ::fstatat(m_iFolderFd, m_strPending.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(own, named))
            (void)::unlinkat(m_iFolderFd, m_strPending.c_str(), AT_REMOVEDIR);
    }
    {
        CSignalsHeld held;
        pending::Unregister(m_iSlot);
        m_iSlot = -1;
    }
    for (int *pFd : {&m_iFd, &m_iPendingFd, &m_iFolderFd}) {
        if (*pFd >= 0)
            ::close(*pFd);
        *pFd = -1;
    }
    m_strTemporary.clear();
    m_strPending.clear();
}

} // namespace kovrand::io
