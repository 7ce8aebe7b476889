// SPDX-License-Identifier: BSD-2-Clause
// The pending files of this process, kept where a signal handler can reach
// them: fixed slots of descriptors and names, nothing allocated.
#pragma once

#include <string>

namespace kovrand::io::pending {

constexpr int kSlots = 16;

// The slot now holding the private folder iPendingFd (named strPending in
// iFolderFd) and its file strLeaf; -1 when all are taken.
int Register(int iFolderFd, int iPendingFd, const std::string &strPending,
             const std::string &strLeaf);
void Unregister(int iSlot);

} // namespace kovrand::io::pending
