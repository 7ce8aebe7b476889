// SPDX-License-Identifier: BSD-2-Clause
// Properties on the fixture's virtual token: initialising it through
// kovr_SetProperty, reading and setting properties into byte buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kovrandapi.h"
#include "support/token_fixture.h"

namespace kovrand::test {

constexpr std::uint8_t kCanary = 0xA7;

class AdminTest : public TokenTest {
protected:
    KOVR_STATUS Initialise(const char *szCode1 = "1111", const char *szCode2 = "2222",
                           std::int32_t iCount1 = 5, std::int32_t iCount2 = 7)
    {
        TOKEN_INIT_PARAMS params{szCode1, szCode2, iCount1, iCount2};
        return kovr_SetProperty(m_pContext, PROP_INITIALIZE, 0, &params, sizeof params);
    }

    // Property iProperty read into a canary-filled buffer of uSize bytes.
    KOVR_STATUS Get(std::int32_t iProperty, std::uint32_t uSize, std::vector<std::uint8_t> *pOut)
    {
        pOut->assign(uSize, kCanary);
        return kovr_GetProperty(m_pContext, iProperty, 0, pOut->data(), uSize);
    }

    std::int32_t GetInt(std::int32_t iProperty)
    {
        std::int32_t iValue = -1;
        EXPECT_EQ(kovr_GetProperty(m_pContext, iProperty, 0, &iValue, sizeof iValue), KOVR_OK)
            << "property " << iProperty;
        return iValue;
    }

    std::uint8_t CurrentDir()
    {
        std::uint8_t bDir = 0xEE;
        EXPECT_EQ(kovr_GetCurrentDir(m_pContext, 0, &bDir, 0, 0), KOVR_OK);
        return bDir;
    }

    // A directory under the root by id, with an optional name and GUID
    // (binary); it becomes current.
    KOVR_STATUS MakeDir(std::uint8_t bId, const char *szName = nullptr,
                        const std::uint8_t *pGuid = nullptr)
    {
        FILE_INFO info{};
        info.bId = bId;
        EXPECT_EQ(kovr_ChangeDir(m_pContext, 0, 0, nullptr), KOVR_OK);
        return kovr_CreateDir(m_pContext, pGuid != nullptr ? DIR_BY_GUID : 0, szName, pGuid, &info,
                              sizeof info);
    }

    static std::vector<std::uint8_t> Bytes(const std::string &strText, std::size_t iSize)
    {
        std::vector<std::uint8_t> bytes(iSize, 0);
        std::copy(strText.begin(), strText.end(), bytes.begin());
        return bytes;
    }
};

} // namespace kovrand::test
