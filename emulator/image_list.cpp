// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/image_list.h"

#include <stdexcept>

#include "device/hid_token_device.h"

namespace kovrand::emulator {

std::vector<std::string> SplitImageList(std::string_view svList)
{
    std::vector<std::string> vecPaths;
    std::size_t iStart = 0;
    while (iStart <= svList.size()) {
        std::size_t iEnd = svList.find(kImageListSeparator, iStart);
        if (iEnd == std::string_view::npos)
            iEnd = svList.size();
        if (iEnd > iStart)
            vecPaths.emplace_back(svList.substr(iStart, iEnd - iStart));
        iStart = iEnd + 1;
    }
    return vecPaths;
}

void CheckImageCount(std::size_t iCount)
{
    const auto iLimit = static_cast<std::size_t>(device::kMaxTokens);
    if (iCount > iLimit)
        throw std::length_error(std::to_string(iCount) + " token images named, more than the " +
                                std::to_string(iLimit) +
                                " tokens the library lists; none was opened or created");
}

} // namespace kovrand::emulator
