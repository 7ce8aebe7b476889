// SPDX-License-Identifier: BSD-2-Clause
// Whole host files in and out, with errors that name the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovrand::tool {

// Throws CHostError when the file cannot be read (or is larger than iMax).
std::vector<std::uint8_t> ReadHostFile(const std::string &strPath, std::size_t iMax);
// Replaces the file whole; throws CHostError when it cannot, leaving the
// file as it was.
void WriteHostFile(const std::string &strPath, const std::vector<std::uint8_t> &data);

} // namespace kovrand::tool
