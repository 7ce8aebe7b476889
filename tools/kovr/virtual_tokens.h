// SPDX-License-Identifier: BSD-2-Clause
// --virtual: virtual tokens backed by image files take the place of the
// hardware for the whole run of the tool.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emulator/image_tokens.h"
#include "emulator/virtual_hid_platform.h"

namespace kovrand::tool {

class CVirtualTokens {
public:
    // Loads each image, or creates a factory token for a missing file (and
    // says so on standard error). Throws CHostError for a file that is not a
    // sound token image; such a file is left as it was.
    // Every transfer to or from them takes dwLatencyMs milliseconds, as on
    // hardware (0: as fast as the host goes).
    CVirtualTokens(const std::vector<std::string> &images, std::uint32_t dwLatencyMs);

    // The image of the token with this serial, or "".
    std::string ImageOf(const std::string &strSerial) const;
    // Why an image could not be saved or held since the last call, or "".
    std::string TakeStoreError() { return m_Images.TakeStoreError(); }
    // True for a token whose image this run created.
    bool IsNew(const std::string &strSerial) const;

private:
    emulator::CVirtualHidPlatform m_Platform;
    emulator::CImageTokens m_Images{m_Platform};
    std::vector<std::string> m_vecNewSerials;
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
};

} // namespace kovrand::tool
