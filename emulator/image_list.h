// SPDX-License-Identifier: BSD-2-Clause
// The list of token images in KOVRAND_VIRTUAL_TOKENS, the way PATH lists
// folders: paths separated by ':' on Linux and ';' on Windows (where ':'
// belongs to a drive). Empty entries are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kovrand::emulator {

#ifdef _WIN32
constexpr char kImageListSeparator = ';';
#else
constexpr char kImageListSeparator = ':';
#endif

// The paths of the list, in its order.
std::vector<std::string> SplitImageList(std::string_view svList);

// Throws std::length_error, naming the limit, for more images than the
// library lists tokens: the ones past it would be made and never reached,
// so a caller uses none of them.
void CheckImageCount(std::size_t iCount);

} // namespace kovrand::emulator
