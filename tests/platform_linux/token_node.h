// SPDX-License-Identifier: BSD-2-Clause
// A device node with a virtual token behind it: feature writes are the
// token's requests, feature reads its replies, as on a real hidraw node of
// an unnumbered 68-byte report (byte 0 is report id 0 both ways).
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "emulator/virtual_token.h"
#include "fake_hidraw_tree.h"

namespace kovrand::test {

class CTokenNode final : public CFakeHidNode {
public:
    explicit CTokenNode(std::shared_ptr<emulator::CVirtualToken> pToken)
        : m_pToken(std::move(pToken))
    {
    }
    int SetFeature(std::uint8_t *pData, std::size_t iLength) override
    {
        if (iLength != platform::kFeatureBufferSize)
            return -EINVAL;
        std::lock_guard guard(m_Mutex);
        m_pToken->Process(pData, m_abReply.data());
        m_vecCommands.push_back(pData[1]);
        return int(iLength);
    }
    int GetFeature(std::uint8_t *pData, std::size_t iLength) override
    {
        if (iLength != platform::kFeatureBufferSize || pData[0] != 0)
            return -EINVAL;
        std::lock_guard guard(m_Mutex);
        std::memcpy(pData, m_abReply.data(), iLength);
        return int(iLength);
    }
    // Command bytes of the requests so far.
    std::vector<std::uint8_t> Commands()
    {
        std::lock_guard guard(m_Mutex);
        return m_vecCommands;
    }
    void ClearCommands()
    {
        std::lock_guard guard(m_Mutex);
        m_vecCommands.clear();
    }

private:
    std::shared_ptr<emulator::CVirtualToken> m_pToken;
    std::mutex m_Mutex;
    emulator::TokenFrame m_abReply{};
    std::vector<std::uint8_t> m_vecCommands;
};

// The tree entry of a token: its identity as sysfs shows it.
inline FAKE_HIDRAW TokenHidraw(int iNumber, const std::shared_ptr<CTokenNode> &pNode,
                               const emulator::TOKEN_IDENTITY &identity)
{
    FAKE_HIDRAW hidraw;
    hidraw.iNumber = iNumber;
    hidraw.wVendorId = identity.wVendorId;
    hidraw.wProductId = identity.wProductId;
    char szVersion[8];
    std::snprintf(szVersion, sizeof szVersion, "%04x", identity.wVersion);
    hidraw.strBcdDevice = szVersion;
    hidraw.strProduct = identity.strProduct;
    hidraw.strHidName = "kovrand " + identity.strProduct;
    hidraw.strHidUniq = identity.strSerial;
    hidraw.vecDescriptor = FeatureDescriptor(identity.wFeatureLength);
    hidraw.pNode = pNode;
    return hidraw;
}

} // namespace kovrand::test
