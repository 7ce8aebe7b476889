// SPDX-License-Identifier: BSD-2-Clause
// Whole host files in and out, with errors that name the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kovrand::tool {

// Throws CHostError when the file cannot be read (or is larger than iMax).
std::vector<std::uint8_t> ReadHostFile(const std::string &strPath, std::size_t iMax);
// Replaces the file whole; throws CHostError when it cannot, leaving the
// file as it was.
void WriteHostFile(const std::string &strPath, const std::vector<std::uint8_t> &data);

// Shortens a file at its end: cut is given the last bytes (at most iMaxTail)
// and returns how many of them to take off. Both go through one descriptor
// of the file itself, so a link swapped in for it meanwhile is refused, not
// followed. Returns the count taken off; throws CHostError.
std::size_t CutHostFileEnd(const std::string &strPath, std::size_t iMaxTail,
                           const std::function<std::size_t(const std::vector<std::uint8_t> &)> &cut);

} // namespace kovrand::tool
