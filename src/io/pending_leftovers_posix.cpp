// SPDX-License-Identifier: BSD-2-Clause
// Temporary files that a killed process left beside a target: removed when
// they are this user's, older than the caller and held by no writer.
#include "io/pending_file.h"

#include <string>
#include <string_view>

#include "io/links.h"
#include "io/pending_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovrand::io {

namespace {

bool MadeBefore(const struct stat &info, std::time_t tBefore, long lNanoseconds)
{
    return info.st_mtim.tv_sec < tBefore ||
           (info.st_mtim.tv_sec == tBefore && info.st_mtim.tv_nsec < lNanoseconds);
}

// One private folder: its file is removed only when no writer holds its
// lock; a folder whose file was never made is empty and goes as it is.
bool RemoveLeftover(int iFolderFd, const char *szPending, const std::string &strLeaf)
{
    const int iPendingFd =
        ::openat(iFolderFd, szPending, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (iPendingFd < 0)
        return false;
    bool bFree = true;
    const int iFd =
        ::openat(iPendingFd, strLeaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (iFd >= 0) {
        bFree = ::flock(iFd, LOCK_EX | LOCK_NB) == 0;
        if (bFree)
            (void)::unlinkat(iPendingFd, strLeaf.c_str(), 0);
        ::close(iFd); // also lets go of the lock just taken
    }
    ::close(iPendingFd);
    return bFree && ::unlinkat(iFolderFd, szPending, AT_REMOVEDIR) == 0;
}

} // namespace

int RemoveStalePendingFiles(const std::string &strTarget, std::time_t tStartedBefore,
                            long lNanoseconds)
{
    // The pending files lie beside the link's destination.
    std::string strPath, strWhy;
    if (!ResolveLinks(strTarget, strPath, strWhy))
        return 0;
    const TARGET_PARTS parts = SplitTarget(strPath);
    const std::string strPrefix = PendingPrefix(parts.strLeaf);

    const int iFolderFd = ::open(parts.strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iFolderFd < 0)
        return 0;
    const int iListFd = ::dup(iFolderFd);
    DIR *pDir = iListFd >= 0 ? ::fdopendir(iListFd) : nullptr;
    if (pDir == nullptr) {
        if (iListFd >= 0)
            ::close(iListFd);
        ::close(iFolderFd);
        return 0;
    }
    int iRemoved = 0;
    while (const dirent *pEntry = ::readdir(pDir)) {
        if (std::string_view(pEntry->d_name).substr(0, strPrefix.size()) != strPrefix)
            continue;
        struct stat info;
        if (::fstatat(iFolderFd, pEntry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
            !MadeBefore(info, tStartedBefore, lNanoseconds))
            continue;
        if (RemoveLeftover(iFolderFd, pEntry->d_name, parts.strLeaf))
            ++iRemoved;
    }
    ::closedir(pDir);
    ::close(iFolderFd);
    return iRemoved;
}

} // namespace kovrand::io
