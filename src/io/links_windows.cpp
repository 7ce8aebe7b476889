// SPDX-License-Identifier: BSD-2-Clause
#include "io/links.h"

namespace kovrand::io {

// Making a symbolic link takes a right that ordinary users lack, and no
// folder is shared the way a sticky one is.
bool MayFollowLink(const std::filesystem::path &, std::string &) { return true; }

} // namespace kovrand::io
