// SPDX-License-Identifier: BSD-2-Clause
#include "io/links.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kovrand::io {

// Takes the link's owner from lstat, which does not follow it, and the folder's owner and mode
// from stat. It refuses only if the folder is both sticky and world-writable and the link belongs
// to neither the effective user nor the folder's owner.
bool MayFollowLink(const std::filesystem::path &link, std::string &strWhy)
{
    // A bare name has no parent part; its folder is the current one.
    const std::filesystem::path folder = link.has_parent_path() ? link.parent_path() : ".";
    struct stat linkInfo, folderInfo;
    if (::lstat(link.c_str(), &linkInfo) != 0 || ::stat(folder.c_str(), &folderInfo) != 0)
        return true; // gone meanwhile: the open that follows finds out
    const bool bShared = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    if (!bShared || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folderInfo.st_uid)
        return true;
    strWhy = "a symbolic link of another user (uid " + std::to_string(linkInfo.st_uid) +
             ") in the shared folder " + folder.string() + ", not followed";
    return false;
}

} // namespace kovrand::io
