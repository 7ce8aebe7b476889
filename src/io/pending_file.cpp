// SPDX-License-Identifier: BSD-2-Clause
// The pending file on POSIX systems: a private folder beside the target,
// the file created in it through descriptors only, renamed from that
// folder's descriptor to the target folder's.
#ifndef _WIN32

#include "io/pending_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/pending_names.h"
#include "io/pending_table.h"

namespace kovrand::io {

namespace {

constexpr int kTemporaryAttempts = 64;

// Writing through a symbolic link writes its destination; replacing the
// link itself by a regular file would not be what the caller asked for.
std::string ResolveLink(const std::string &strPath)
{
    struct stat info;
    if (::lstat(strPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char szReal[PATH_MAX];
        if (::realpath(strPath.c_str(), szReal) != nullptr)
            return szReal;
    }
    return strPath;
}

// The mode a newly created file gets: 0666 less the umask, read from the
// kernel where it says it, since setting the umask to read it would race
// with other threads; the owner alone when it cannot be told.
unsigned NewFileMode()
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

} // namespace

CPendingFile::CPendingFile(std::string strTarget) : m_strTarget(ResolveLink(strTarget)) {}

bool CPendingFile::Open()
{
    TARGET_PARTS parts = SplitTarget(m_strTarget);
    m_strLeaf = std::move(parts.strLeaf);
    struct stat target;
    if (::stat(m_strTarget.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode)) {
            Fail(EISDIR);
            return false;
        }
        if (!S_ISREG(target.st_mode)) {
            // A device or a pipe has no contents to protect and must not be
            // replaced by a regular file. Opened without truncation, so
            // that a regular file swapped in meanwhile is not harmed.
            m_iFd = ::open(m_strTarget.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            struct stat opened;
            if (m_iFd >= 0 && (::fstat(m_iFd, &opened) != 0 || S_ISREG(opened.st_mode))) {
                ::close(m_iFd);
                m_iFd = -1;
                errno = EAGAIN;
            }
            if (m_iFd < 0) {
                Fail(errno);
                return false;
            }
            m_bDirect = true;
            return true;
        }
        // The same right an ordinary open for writing would ask for,
        // without changing a byte of the file.
        if (::access(m_strTarget.c_str(), W_OK) != 0) {
            Fail(errno);
            return false;
        }
        m_bTargetExisted = true;
        m_uTargetMode = unsigned(target.st_mode & 07777);
    }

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
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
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
    }
}

bool CPendingFile::Commit()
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
    // Complete: the replaced file's permission bits (or a new file's), the
    // bytes on the disk, then the name.
    const unsigned uMode = m_bTargetExisted ? m_uTargetMode : NewFileMode();
    if (::fchmod(m_iFd, mode_t(uMode)) != 0 || ::fsync(m_iFd) != 0 ||
        ::renameat(m_iPendingFd, m_strLeaf.c_str(), m_iFolderFd, m_strLeaf.c_str()) != 0) {
        Fail(errno);
        Discard();
        return false;
    }
    // The rename itself reaches the disk with the folder; a file system
    // that cannot sync folders has nothing more to do.
    (void)::fsync(m_iFolderFd);
    m_strTemporary.clear();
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

#endif
