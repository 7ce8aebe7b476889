// SPDX-License-Identifier: BSD-2-Clause
#include "token_properties.h"

#include <algorithm>
#include <cstdio>

#include "directories.h"
#include "errors.h"
#include "factory_state.h"

namespace kovrand::tool {

namespace {

std::uint32_t LittleEndian32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

} // namespace

std::vector<std::uint8_t> GetPropertyBytes(KOVR_CONTEXT pContext, std::int32_t iProperty,
                                           std::uint32_t uSize)
{
    CDirKeeper keeper(pContext);
    std::vector<std::uint8_t> data(uSize, 0);
    CheckInitialised(pContext, kovr_GetProperty(pContext, iProperty, 0, data.data(), uSize),
                     "cannot read property " + std::to_string(iProperty));
    return data;
}

std::int32_t GetPropertyInt(KOVR_CONTEXT pContext, std::int32_t iProperty)
{
    const std::vector<std::uint8_t> data = GetPropertyBytes(pContext, iProperty, 4);
    return std::int32_t(LittleEndian32(data.data()));
}

std::string ReadLabel(KOVR_CONTEXT pContext)
{
    const std::vector<std::uint8_t> data = GetPropertyBytes(pContext, PROP_LABEL, LABEL_SIZE);
    const auto itEnd = std::find(data.begin(), data.end(), std::uint8_t(0));
    return std::string(data.begin(), itEnd);
}

void WriteLabel(KOVR_CONTEXT pContext, const std::string &strLabel)
{
    if (strLabel.size() > LABEL_SIZE)
        throw CUsageError("the label '" + strLabel + "' is longer than " +
                          std::to_string(LABEL_SIZE) + " bytes");
    if (strLabel.find('\0') != std::string::npos)
        throw CUsageError("a label cannot hold a zero byte");
    // The label file is written whole: the rest of the 32 bytes is zeros.
    std::uint8_t abLabel[LABEL_SIZE] = {};
    std::copy(strLabel.begin(), strLabel.end(), abLabel);
    CDirKeeper keeper(pContext);
    CheckInitialised(pContext, kovr_SetProperty(pContext, PROP_LABEL, 0, abLabel, LABEL_SIZE),
                     "cannot write the label");
}

int SecurityState(KOVR_CONTEXT pContext)
{
    return GetPropertyBytes(pContext, PROP_TOKEN_STATUS, 15)[4];
}

std::string SerialText(KOVR_CONTEXT pContext)
{
    CDirKeeper keeper(pContext);
    std::uint8_t abSerial[8] = {};
    const KOVR_STATUS status =
        kovr_GetProperty(pContext, PROP_SERIAL, 0, abSerial, sizeof abSerial);
    // The serial is stored before the move to the root, which fails on a
    // token whose directory could not be loaded; the serial is good then.
    const bool bStored = std::any_of(std::begin(abSerial), std::end(abSerial),
                                     [](std::uint8_t b) { return b != 0; });
    if (status != KOVR_OK && !(status == KOVR_E_NO_DIRECTORY && bStored))
        Check(status, "cannot read the serial number");
    const std::uint32_t dwLow = LittleEndian32(abSerial);
    const std::uint32_t dwHigh = LittleEndian32(abSerial + 4) ^ dwLow;
    char szText[20];
    std::snprintf(szText, sizeof szText, "%08X%08X", unsigned(dwHigh), unsigned(dwLow));
    return szText;
}

std::string VersionText(const std::uint8_t *pBytes)
{
    char szText[24];
    std::snprintf(szText, sizeof szText, "%u.%u.%u.%u", unsigned(pBytes[0]), unsigned(pBytes[1]),
                  unsigned(pBytes[2]), unsigned(pBytes[3]));
    return szText;
}

std::string VersionText(KOVR_CONTEXT pContext)
{
    const std::vector<std::uint8_t> data = GetPropertyBytes(pContext, PROP_VERSION, 4);
    return VersionText(data.data());
}

} // namespace kovrand::tool
