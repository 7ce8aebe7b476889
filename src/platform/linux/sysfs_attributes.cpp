// SPDX-License-Identifier: BSD-2-Clause
#include "platform/linux/sysfs_attributes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovrand::platform::hidraw {

// Reads sysfs attributes and takes their text apart. Raw reading happens here, and
// ReadTextAttribute builds on it; UeventValue picks one value out of uevent text, which ParseHidId
// can split into numbers through ParseHexField. The path helpers resolve links and find parent
// folders. Nothing is kept between calls, and failure shows as an empty optional, an empty string
// or false.
std::optional<std::string> ReadAttribute(const std::string &strPath, std::size_t iMaxSize)
{
    const int iFd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (iFd < 0)
        return std::nullopt;
    std::string strText;
    char acChunk[1024];
    bool bOk = true;
    for (;;) {
        const ssize_t iRead = ::read(iFd, acChunk, sizeof acChunk);
        if (iRead < 0) {
            if (errno == EINTR)
                continue;
            bOk = false;
            break;
        }
        if (iRead == 0)
            break;
        // Tested before appending: a file of exactly iMaxSize bytes passes, and a longer one fails
        // as a whole instead of being cut.
        if (strText.size() + std::size_t(iRead) > iMaxSize) {
            bOk = false;
            break;
        }
        strText.append(acChunk, std::size_t(iRead));
    }
    ::close(iFd);
    if (!bOk)
        return std::nullopt;
    return strText;
}

std::optional<std::string> ReadTextAttribute(const std::string &strPath)
{
    std::optional<std::string> strText = ReadAttribute(strPath);
    // Removes one newline at most; other trailing white space is part of the value.
    if (strText && !strText->empty() && strText->back() == '\n')
        strText->pop_back();
    return strText;
}

std::optional<std::string> UeventValue(std::string_view svUevent, std::string_view svKey)
{
    while (!svUevent.empty()) {
        const std::size_t iEol = svUevent.find('\n');
        const std::string_view svLine = svUevent.substr(0, iEol);
        // The '=' must follow the key directly, so HID_ID does not match a line starting
        // HID_ID_X=. The first match wins, and "KEY=" gives an empty string, not nullopt.
        if (svLine.size() > svKey.size() && svLine.substr(0, svKey.size()) == svKey &&
            svLine[svKey.size()] == '=')
            return std::string(svLine.substr(svKey.size() + 1));
        // The last line may lack a newline; substr has then already taken the rest of the text.
        if (iEol == std::string_view::npos)
            break;
        svUevent.remove_prefix(iEol + 1);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ParseHexField(std::string_view svText)
{
    // Eight digits fill 32 bits; a ninth would push the first one out.
    if (svText.empty() || svText.size() > 8)
        return std::nullopt;
    std::uint32_t dwValue = 0;
    for (const char c : svText) {
        std::uint32_t dwDigit;
        if (c >= '0' && c <= '9')
            dwDigit = std::uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            dwDigit = std::uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            dwDigit = std::uint32_t(c - 'A' + 10);
        else
            return std::nullopt;
        dwValue = dwValue << 4 | dwDigit;
    }
    return dwValue;
}

bool PathExists(const std::string &strPath)
{
    struct stat st;
    return ::stat(strPath.c_str(), &st) == 0;
}

// "/a/b" gives "/a", while "/a" gives an empty string because its only slash is the root's. A loop
// climbing the tree can stop on that.
std::string ParentFolder(const std::string &strPath)
{
    const std::size_t iSlash = strPath.find_last_of('/');
    if (iSlash == std::string::npos || iSlash == 0)
        return {};
    return strPath.substr(0, iSlash);
}

std::string ResolvePath(const std::string &strPath)
{
    // realpath requires a caller's buffer to hold PATH_MAX bytes.
    char szResolved[PATH_MAX];
    if (::realpath(strPath.c_str(), szResolved) == nullptr)
        return {};
    return szResolved;
}

bool ParseHidId(const std::string &strValue, std::uint32_t *pdwBus, std::uint16_t *pwVendor,
                std::uint16_t *pwProduct)
{
    const std::size_t iFirst = strValue.find(':');
    if (iFirst == std::string::npos)
        return false;
    const std::size_t iSecond = strValue.find(':', iFirst + 1);
    if (iSecond == std::string::npos)
        return false;
    const std::string_view svValue(strValue);
    const auto bus = ParseHexField(svValue.substr(0, iFirst));
    const auto vendor = ParseHexField(svValue.substr(iFirst + 1, iSecond - iFirst - 1));
    // Takes everything after the second colon, so a third colon makes ParseHexField fail.
    const auto product = ParseHexField(svValue.substr(iSecond + 1));
    // The fields are wider than the ids: 0003:00001234:0000ABCD gives vendor 0x1234 and product
    // 0xABCD, while vendor 00011234 is refused rather than cut to 16 bits. The outputs are written
    // only once all three fields pass.
    if (!bus || !vendor || !product || *vendor > 0xFFFF || *product > 0xFFFF)
        return false;
    *pdwBus = *bus;
    *pwVendor = std::uint16_t(*vendor);
    *pwProduct = std::uint16_t(*product);
    return true;
}

} // namespace kovrand::platform::hidraw
