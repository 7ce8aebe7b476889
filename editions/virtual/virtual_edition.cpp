// SPDX-License-Identifier: BSD-2-Clause
// The virtual edition of the library: the same exports, with the virtual HID
// platform in place of the operating system's from the moment the library is
// loaded. Its tokens are the image files named by KOVRAND_VIRTUAL_TOKENS (a
// list separated by ':' on Linux and ';' on Windows); without the variable,
// one image in the user's data folder, created as a factory token on first
// use. The images are opened at the first enumeration, so loading the
// library touches no file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulator/image_list.h"
#include "emulator/image_tokens.h"
#include "emulator/token_image.h"
#include "emulator/virtual_hid_platform.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace kovrand::emulator {

namespace {

constexpr const char *kTokensVariable = "KOVRAND_VIRTUAL_TOKENS";
constexpr const char *kDefaultImageName = "virtual-token.tok";

std::string Variable(const char *szName)
{
    const char *szValue = std::getenv(szName);
    return szValue != nullptr ? szValue : "";
}

// The folder for this library's data: XDG data home on Linux, the local
// application-data folder on Windows. Empty when neither can be found.
std::filesystem::path DataFolder()
{
#ifdef _WIN32
    const std::string strBase = Variable("LOCALAPPDATA");
    if (strBase.empty())
        return {};
    return std::filesystem::path(strBase) / "kovrand";
#else
    const std::string strXdg = Variable("XDG_DATA_HOME");
    if (!strXdg.empty() && strXdg[0] == '/')
        return std::filesystem::path(strXdg) / "kovrand";
    std::string strHome = Variable("HOME");
    if (strHome.empty()) {
        const passwd *pUser = ::getpwuid(::getuid());
        if (pUser != nullptr && pUser->pw_dir != nullptr)
            strHome = pUser->pw_dir;
    }
    if (strHome.empty())
        return {};
    return std::filesystem::path(strHome) / ".local" / "share" / "kovrand";
#endif
}

std::vector<std::string> ImagePaths()
{
    const char *szList = std::getenv(kTokensVariable);
    if (szList != nullptr) {
        std::vector<std::string> vecPaths = SplitImageList(szList);
        try {
            CheckImageCount(vecPaths.size());
        } catch (const std::length_error &e) {
            throw std::length_error(std::string(kTokensVariable) + ": " + e.what());
        }
        return vecPaths;
    }
    const std::filesystem::path folder = DataFolder();
    if (folder.empty())
        throw CTokenImageError(std::string("no user data folder for the default token image; name "
                                           "images in ") +
                               kTokensVariable);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw CTokenImageError(folder.string() + ": cannot create the folder: " + error.message());
    return {(folder / kDefaultImageName).string()};
}

void Report(const std::string &strMessage)
{
    std::fprintf(stderr, "kovrandapi (virtual edition): %s\n", strMessage.c_str());
}

// The platform that the library finds in place of the operating system's;
// it fills itself with the images at its first enumeration.
class CVirtualEditionPlatform final : public CVirtualHidPlatform {
public:
    CVirtualEditionPlatform() : m_pScope(Install()) {}

    platform::HidList GetInterfaceList() override
    {
        std::call_once(m_Added, [this] { AddImages(); });
        return CVirtualHidPlatform::GetInterfaceList();
    }

    // The library can only answer an image that cannot be read when the
    // token is opened, or a save the host refused, with one of its statuses
    // (6, or 16 for a failed write); the file and the host's reason are told
    // on standard error. Only the token the call reached is asked, under its
    // lock: other threads may be working on other tokens meanwhile.
    platform::OpenOutcome OpenExclusive(const char *szPath, platform::HidHandle *phDevice) override
    {
        const platform::OpenOutcome eOutcome = CVirtualHidPlatform::OpenExclusive(szPath, phDevice);
        ReportImageError(TakeStoreError(szPath));
        return eOutcome;
    }
    bool SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                    std::size_t iLength) override
    {
        const bool bSent = CVirtualHidPlatform::SetFeature(hDevice, pReport, iLength);
        ReportImageError(TakeStoreError(hDevice));
        return bSent;
    }

private:
    static void ReportImageError(const std::string &strError)
    {
        if (!strError.empty())
            Report(strError);
    }

    void AddImages()
    {
        std::vector<std::string> vecPaths;
        try {
            vecPaths = ImagePaths();
        } catch (const std::exception &e) {
            Report(e.what());
        }
        for (const std::string &strPath : vecPaths) {
            try {
                if (m_Images.Add(strPath))
                    Report(strPath + " did not exist: created a new factory token (serial " +
                           m_Images.SerialOf(strPath) + ")");
            } catch (const std::exception &e) {
                Report(std::string(e.what()) + "; the token is not shown");
            }
        }
    }

    CImageTokens m_Images{*this};
    std::once_flag m_Added;
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
};

CVirtualEditionPlatform g_virtualEdition;

} // namespace

} // namespace kovrand::emulator
