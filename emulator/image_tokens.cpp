// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/image_tokens.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "emulator/token_image.h"

namespace kovrand::emulator {

namespace {

std::string Upper(std::string strText)
{
    for (char &c : strText)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return strText;
}

std::string LastEight(const std::string &strSerial)
{
    return strSerial.size() >= 8 ? Upper(strSerial.substr(strSerial.size() - 8)) : Upper(strSerial);
}

} // namespace

std::string NewTokenSerial(const std::vector<std::string> &vecTaken)
{
    std::random_device random;
    for (;;) {
        const unsigned uHigh = random(), uLow = random();
        char szSerial[20];
        std::snprintf(szSerial, sizeof szSerial, "%08X%08X", uHigh, uLow);
        bool bClash = uLow == 0;
        for (const std::string &strTaken : vecTaken)
            bClash = bClash || LastEight(strTaken) == szSerial + 8;
        if (!bClash)
            return szSerial;
    }
}

bool CImageTokens::Add(const std::string &strPath)
{
    std::error_code error;
    const auto absolute = std::filesystem::weakly_canonical(strPath, error);
    for (const auto &image : m_vecImages)
        if (std::filesystem::weakly_canonical(image.second, error) == absolute)
            throw CDuplicateImageError(strPath + " is given twice");

    const bool bExists = std::filesystem::exists(std::filesystem::symlink_status(strPath, error));
    TOKEN_IDENTITY identity;
    std::vector<std::string> vecTaken;
    for (const auto &image : m_vecImages)
        vecTaken.push_back(image.first);
    identity.strSerial = NewTokenSerial(vecTaken);
    TokenPtr pToken;
    try {
        pToken = CVirtualToken::FromImage(strPath, FactoryTokenState(identity));
    } catch (const std::exception &e) {
        throw CTokenImageError(e.what() +
                               std::string(bExists ? "; the file was left unchanged" : ""));
    }
    const std::string strSerial = Upper(pToken->Identity().strSerial);
    for (const auto &image : m_vecImages)
        if (LastEight(image.first) == LastEight(strSerial))
            throw CTokenImageError(
                strPath + " and " + image.second + " hold tokens with serials " +
                (strSerial == image.first ? "both " + strSerial
                                          : strSerial + " and " + image.first) +
                ", which the library cannot tell apart (the same last 8 digits)");
    m_Platform.AddToken(pToken);
    m_vecTokens.push_back(pToken);
    m_vecImages.emplace_back(strSerial, strPath);
    return !bExists;
}

std::string CImageTokens::ImageOf(const std::string &strSerial) const
{
    for (const auto &image : m_vecImages)
        if (image.first == Upper(strSerial))
            return image.second;
    return {};
}

std::string CImageTokens::TakeStoreError()
{
    std::string strFirst;
    for (const TokenPtr &pToken : m_vecTokens) {
        const std::string strPath = m_Platform.PathOf(m_Platform.InterfaceOf(pToken));
        std::string strError = m_Platform.TakeStoreError(strPath.c_str());
        if (strFirst.empty())
            strFirst = std::move(strError);
    }
    return strFirst;
}

const std::string &CImageTokens::SerialOf(const std::string &strPath) const
{
    for (const auto &image : m_vecImages)
        if (image.second == strPath)
            return image.first;
    static const std::string strNone;
    return strNone;
}

} // namespace kovrand::emulator
