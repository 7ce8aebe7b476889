// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/image_list.h"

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

} // namespace kovrand::emulator
