// SPDX-License-Identifier: BSD-2-Clause
#include "virtual_tokens.h"

#include <cstdio>
#include <stdexcept>

#include "emulator/image_list.h"
#include "emulator/token_image.h"
#include "errors.h"

namespace kovrand::tool {

CVirtualTokens::CVirtualTokens(const std::vector<std::string> &images, std::uint32_t dwLatencyMs)
{
    m_Platform.SetTransferLatency(dwLatencyMs * 1000);
    try {
        emulator::CheckImageCount(images.size());
    } catch (const std::length_error &e) {
        throw CUsageError(std::string("--virtual: ") + e.what());
    }
    for (const std::string &strPath : images) {
        try {
            if (m_Images.Add(strPath)) {
                m_vecNewSerials.push_back(m_Images.SerialOf(strPath));
                std::fprintf(stderr,
                             "kovr: %s did not exist: created a new factory token (serial %s)\n",
                             strPath.c_str(), m_vecNewSerials.back().c_str());
            }
        } catch (const emulator::CDuplicateImageError &e) {
            throw CUsageError(std::string("--virtual: ") + e.what());
        } catch (const emulator::CTokenImageError &e) {
            throw CHostError(e.what());
        }
    }
    m_pScope = m_Platform.Install();
}

std::string CVirtualTokens::ImageOf(const std::string &strSerial) const
{
    return m_Images.ImageOf(strSerial);
}

bool CVirtualTokens::IsNew(const std::string &strSerial) const
{
    const std::string strImage = m_Images.ImageOf(strSerial);
    for (const std::string &strNew : m_vecNewSerials)
        if (!strImage.empty() && m_Images.ImageOf(strNew) == strImage)
            return true;
    return false;
}

} // namespace kovrand::tool
