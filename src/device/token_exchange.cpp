// SPDX-License-Identifier: BSD-2-Clause
// The exchange with the open token: one feature report out, the input queue
// flushed, one feature report back, the status byte mapped.
#include "device/hid_token_device.h"

#include <cstring>

#include "crypto/secure_wipe.h"
#include "kovrandapi.h"

namespace kovrand::device {

using platform::HidHandle;

// Command builds the frame in m_Request and passes it to Transact, which sends it, receives the
// reply and stops at the first step that fails. Zero means success at each stage; any other value
// reaches the caller in COMMAND_RESULT. Request and reply live in members, so two commands on one
// object must not overlap.
std::uint32_t CHidTokenDevice::SendReport(HidHandle hDevice, const TOKEN_REPORT *pRequest)
{
    if (!m_services.SetFeature(hDevice, reinterpret_cast<const std::uint8_t *>(pRequest),
                               platform::kFeatureBufferSize))
        return TOKEN_E_SET_FEATURE;
    return 0;
}

std::uint32_t CHidTokenDevice::ReceiveReport(HidHandle hDevice, std::uint8_t *pReply)
{
    // Zeroed first, so that after a failed flush the buffer holds zeros and not an earlier reply.
    std::memset(pReply, 0, platform::kFeatureBufferSize);
    if (!m_services.FlushQueue(hDevice))
        return TOKEN_E_FLUSH;
    if (!m_services.GetFeature(hDevice, pReply, platform::kFeatureBufferSize))
        return TOKEN_E_GET_FEATURE;
    return 0;
}

std::uint32_t CHidTokenDevice::Transact(const TOKEN_REPORT *pRequest, std::uint8_t *pReply)
{
    const HidHandle hDevice = m_Entries[m_iCurrent].hDevice;
    if (const std::uint32_t dwResult = SendReport(hDevice, pRequest); dwResult != 0)
        return dwResult;
    if (const std::uint32_t dwResult = ReceiveReport(hDevice, pReply); dwResult != 0)
        return dwResult;
    return MapStatus(pReply[kReplyStatusOffset]);
}

COMMAND_RESULT CHidTokenDevice::Command(std::uint8_t bCommand, std::uint8_t bP1, std::uint8_t bP2,
                                        const std::uint8_t *pData, std::size_t iDataLen,
                                        std::uint8_t *pReplyData, std::size_t iReplyLen)
{
    m_Request = {};
    m_Request.bCommand = bCommand;
    m_Request.bParam1 = bP1;
    m_Request.bParam2 = bP2;
    if (iDataLen != 0)
        std::memcpy(m_Request.abData, pData, iDataLen);
    // Must follow the fields it covers; the zero padding behind short data leaves the XOR
    // unchanged.
    m_Request.bCheck = ComputeCheck(m_Request);
    std::memset(m_abReply, 0, sizeof m_abReply);

    const std::uint32_t dwResult = Transact(&m_Request, m_abReply);

    // Copied whatever the result: a failed send yields zeros, and an error status still hands over
    // the reply's bytes, so the result decides whether they count.
    if (iReplyLen != 0)
        std::memcpy(pReplyData, m_abReply + 4, iReplyLen);
    crypto::SecureWipe(&m_Request, sizeof m_Request);
    crypto::SecureWipe(m_abReply, sizeof m_abReply);
    return {dwResult};
}

} // namespace kovrand::device
