// SPDX-License-Identifier: BSD-2-Clause
// The names of pending files: ".NAME.kovrand-incomplete-PID-N" beside the
// target NAME, and the split of a target path into its folder and name.
#pragma once

#include <string>
#include <string_view>

namespace kovrand::io {

// A name longer than this is shortened in the temporary name, which must
// stay within the 255 bytes a folder entry may have.
constexpr std::size_t kPendingLeafKept = 160;

struct TARGET_PARTS {
    std::string strFolder; // "." for a bare name
    std::string strLeaf;
};

TARGET_PARTS SplitTarget(const std::string &strTarget);

// The prefix every temporary name of the target NAME begins with.
std::string PendingPrefix(std::string_view svLeaf);
std::string PendingName(std::string_view svLeaf, long lProcess, unsigned uCounter);

} // namespace kovrand::io
