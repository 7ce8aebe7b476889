// SPDX-License-Identifier: BSD-2-Clause
// The fixture of the backend's tests: a mounted CFakeHidrawTree and the
// backend pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "fake_hidraw_tree.h"
#include "platform/linux/hidraw_services.h"

namespace kovrand::test {

class HidrawTreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string strReason;
        bool bSkip = false;
        if (!m_Tree.Mount(&strReason, &bSkip)) {
            if (bSkip)
                GTEST_SKIP() << strReason;
            FAIL() << strReason;
        }
        m_pServices = std::make_unique<platform::hidraw::CHidrawServices>(m_Tree.ClassRoot(),
                                                                          m_Tree.DevRoot());
    }

    CFakeHidrawTree m_Tree;
    std::unique_ptr<platform::hidraw::CHidrawServices> m_pServices;
};

// A node that answers a feature read with the last feature write, every
// byte after the id inverted, and records every write. A non-zero result
// replaces what the next ioctl of that kind returns.
class CEchoNode final : public CFakeHidNode {
public:
    int SetFeature(std::uint8_t *pData, std::size_t iLength) override
    {
        std::lock_guard guard(m_Mutex);
        if (m_iSetResult != 0)
            return m_iSetResult;
        m_vecLast.assign(pData, pData + iLength);
        m_vecWrites.push_back(m_vecLast);
        return int(iLength);
    }
    int GetFeature(std::uint8_t *pData, std::size_t iLength) override
    {
        std::lock_guard guard(m_Mutex);
        if (m_iGetResult != 0)
            return m_iGetResult;
        for (std::size_t i = 1; i < iLength; ++i)
            pData[i] = i < m_vecLast.size() ? std::uint8_t(~m_vecLast[i]) : 0;
        return int(iLength);
    }
    void SetResults(int iSet, int iGet)
    {
        std::lock_guard guard(m_Mutex);
        m_iSetResult = iSet;
        m_iGetResult = iGet;
    }
    std::vector<std::vector<std::uint8_t>> Writes()
    {
        std::lock_guard guard(m_Mutex);
        return m_vecWrites;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::uint8_t> m_vecLast;
    std::vector<std::vector<std::uint8_t>> m_vecWrites;
    int m_iSetResult = 0, m_iGetResult = 0;
};

} // namespace kovrand::test
