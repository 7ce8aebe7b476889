// SPDX-License-Identifier: BSD-2-Clause
#include "io/links.h"

#include <stdexcept>
#include <system_error>

namespace kovrand::io {

// Walks a chain of symbolic links one hop at a time, asking MayFollowLink before each link is
// read, and stops at the first path that is no link. FollowLinks wraps the walk and turns a
// refusal into an exception.
bool ResolveLinks(const std::string &strPath, std::string &strTarget, std::string &strWhy)
{
    constexpr int kMaxLinks = 40;
    std::filesystem::path path = strPath;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code error;
        // A name that does not exist is no link either, so a file yet to be created resolves to
        // itself.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
            strTarget = path.string();
            return true;
        }
        if (!MayFollowLink(path, strWhy))
            return false;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) {
            strWhy = "cannot read the symbolic link " + path.string() + ": " + error.message();
            return false;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    // Each pass follows at most one link, so a chain of 39 still resolves, while one of 40, or a
    // loop, ends here.
    strWhy = "too many levels of symbolic links";
    return false;
}

std::string FollowLinks(const std::string &strPath)
{
    std::string strTarget, strWhy;
    if (!ResolveLinks(strPath, strTarget, strWhy))
        throw std::runtime_error(strPath + ": " + strWhy);
    return strTarget;
}

} // namespace kovrand::io
