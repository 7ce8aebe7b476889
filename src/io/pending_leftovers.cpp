// SPDX-License-Identifier: BSD-2-Clause
// Temporary files that a killed process left beside a target: removed when
// they are this user's, older than the caller and held by no writer.
#include "io/pending_file.h"

#include <string>
#include <string_view>

#include "io/pending_names.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kovrand::io {

#ifndef _WIN32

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
    std::string strPath = strTarget;
    char szReal[PATH_MAX];
    struct stat link;
    if (::lstat(strTarget.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
        ::realpath(strTarget.c_str(), szReal) != nullptr)
        strPath = szReal; // the pending files lie beside the link's destination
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

#else

namespace {

bool MadeBefore(const FILETIME &made, std::time_t tBefore, long lNanoseconds)
{
    // FILETIME counts 100 ns from 1601; the Unix epoch is 11644473600 s later.
    const unsigned long long qwMade =
        (static_cast<unsigned long long>(made.dwHighDateTime) << 32) | made.dwLowDateTime;
    const unsigned long long qwBefore =
        (static_cast<unsigned long long>(tBefore) + 11644473600ULL) * 10000000ULL +
        static_cast<unsigned long long>(lNanoseconds / 100);
    return qwMade < qwBefore;
}

} // namespace

int RemoveStalePendingFiles(const std::string &strTarget, std::time_t tStartedBefore,
                            long lNanoseconds)
{
    const TARGET_PARTS parts = SplitTarget(strTarget);
    const std::string strFolder = strTarget.substr(0, strTarget.size() - parts.strLeaf.size());
    WIN32_FIND_DATAA found;
    const HANDLE hFind =
        FindFirstFileA((strFolder + PendingPrefix(parts.strLeaf) + "*").c_str(), &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return 0;
    int iRemoved = 0;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            !MadeBefore(found.ftCreationTime, tStartedBefore, lNanoseconds))
            continue;
        // A living writer holds its file without sharing: the deletion
        // then fails and the file stays.
        if (DeleteFileA((strFolder + found.cFileName).c_str()))
            ++iRemoved;
    } while (FindNextFileA(hFind, &found));
    FindClose(hFind);
    return iRemoved;
}

#endif

} // namespace kovrand::io
