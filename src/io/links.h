// SPDX-License-Identifier: BSD-2-Clause
// Where a file name ends up once its symbolic links are followed. Writing
// through a link writes its destination (replacing the link itself by a
// regular file is not what the caller asked for), but a link is followed
// only where the kernel's protected-link rule would follow it: in a folder
// that is sticky and writable by everyone (/tmp), only a link that belongs
// to the follower or to the folder's owner. Another user's link there may
// name any file of the follower's, so it is refused, not followed.
#pragma once

#include <filesystem>
#include <string>

namespace kovrand::io {

// The file a chain of symbolic links ends at (the path itself when it is
// no link); a relative link counts from its own folder. False with strWhy
// set for a link the rule refuses or a chain that does not end.
bool ResolveLinks(const std::string &strPath, std::string &strTarget, std::string &strWhy);

// The same, throwing std::runtime_error with the path and the reason.
std::string FollowLinks(const std::string &strPath);

// One link under the rule above; true where links are no one else's to
// plant (Windows). strWhy says why not.
bool MayFollowLink(const std::filesystem::path &link, std::string &strWhy);

} // namespace kovrand::io
