#include "virtual_tokens.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "errors.h"

namespace kovrand::tool {

namespace {

// A new image gets a serial of its own, so that several images can be used
// side by side. The library tells tokens apart by the last 8 digits, which
// must not all be zero.
std::string NewSerial(const std::vector<std::pair<std::string, std::string>> &taken)
{
    std::random_device random;
    for (;;) {
        const unsigned uHigh = random(), uLow = random();
        char szSerial[20];
        std::snprintf(szSerial, sizeof szSerial, "%08X%08X", uHigh, uLow);
        bool bClash = uLow == 0;
        for (const auto &image : taken)
            bClash = bClash || image.first.substr(8) == std::string(szSerial + 8);
        if (!bClash)
            return szSerial;
    }
}

std::string Upper(std::string szText)
{
    for (char &c : szText)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return szText;
}

} // namespace

CVirtualTokens::CVirtualTokens(const std::vector<std::string> &images)
{
    for (const std::string &szPath : images) {
        std::error_code error;
        const auto absolute = std::filesystem::weakly_canonical(szPath, error);
        for (const auto &image : m_images)
            if (std::filesystem::weakly_canonical(image.second, error) == absolute)
                throw CUsageError("--virtual: " + szPath + " is given twice");

        const bool bExists = std::filesystem::exists(std::filesystem::symlink_status(szPath, error));
        emulator::TokenPtr pToken;
        try {
            if (bExists) {
                pToken = m_platform.AddToken({.szImagePath = szPath});
            } else {
                const std::string szSerial = NewSerial(m_images);
                pToken = m_platform.AddToken({.szSerial = szSerial, .szImagePath = szPath});
                std::fprintf(stderr, "kovr: %s did not exist: created a new factory token (serial %s)\n",
                             szPath.c_str(), szSerial.c_str());
            }
        } catch (const std::exception &e) {
            throw CHostError(szPath + ": " + e.what() +
                             (bExists ? "; the file was left unchanged" : ""));
        }
        const std::string szSerial = Upper(pToken->Identity().szSerial);
        for (const auto &image : m_images)
            if (image.first.size() >= 8 && szSerial.size() >= 8 &&
                image.first.substr(image.first.size() - 8) == szSerial.substr(szSerial.size() - 8))
                throw CHostError(szPath + " and " + image.second + " hold tokens with serials " +
                                 (szSerial == image.first ? "both " + szSerial
                                                          : szSerial + " and " + image.first) +
                                 ", which the library cannot tell apart (the same last 8 digits)");
        m_images.emplace_back(szSerial, szPath);
        if (!bExists)
            m_vecNewSerials.push_back(szSerial);
    }
    m_pScope = m_platform.Install();
}

std::string CVirtualTokens::ImageOf(const std::string &szSerial) const
{
    for (const auto &image : m_images)
        if (image.first == Upper(szSerial))
            return image.second;
    return {};
}

bool CVirtualTokens::IsNew(const std::string &szSerial) const
{
    for (const std::string &strSerial : m_vecNewSerials)
        if (strSerial == Upper(szSerial))
            return true;
    return false;
}

} // namespace kovrand::tool
