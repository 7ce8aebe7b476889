// SPDX-License-Identifier: BSD-2-Clause
// Virtual tokens backed by image files, as the kovr tool (--virtual) and the
// virtual edition of the library show them: each image one token, a missing
// image created as a factory token with a serial of its own, and no two
// images that the library could not tell apart.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "emulator/virtual_hid_platform.h"

namespace kovrand::emulator {

// An image named twice in one list.
class CDuplicateImageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class CImageTokens {
public:
    explicit CImageTokens(CVirtualHidPlatform &platform) : m_Platform(platform) {}

    // Adds the token of one image and says whether the image was created.
    // Throws CDuplicateImageError for a path given before, and
    // CTokenImageError (naming the file) for a file that is not a sound
    // token image, that is not a regular file, or that holds a token whose
    // serial ends like one added before; such a file is left as it was.
    bool Add(const std::string &strPath);

    // The image of the token with this serial (any case), or "".
    std::string ImageOf(const std::string &strSerial) const;
    const std::string &SerialOf(const std::string &strPath) const;
    // Why an image was not saved or could not be held since the last call
    // (naming the file), or "": a command that failed so failed on the host.
    // Each token is asked under its own lock.
    std::string TakeStoreError();

private:
    CVirtualHidPlatform &m_Platform;
    std::vector<TokenPtr> m_vecTokens;
    std::vector<std::pair<std::string, std::string>> m_vecImages; // serial, path
};

// A serial for a new image: 16 random upper-case hex digits whose last 8
// (the part the library tells tokens apart by) are not all zero and differ
// from those of every serial in vecTaken.
std::string NewTokenSerial(const std::vector<std::string> &vecTaken);

} // namespace kovrand::emulator
