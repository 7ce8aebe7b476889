/*
 * Answers the HID calls from constants and the token's identity, and splits each exchange over two
 * calls: SetFeature obtains the reply, from the token or from the recording, and leaves it in
 * m_reply, from which GetFeature copies it. Requests and replies are appended in pairs, so one
 * cursor indexes both. Replay needs an earlier Record pass and leaves the recording intact, so it
 * can be started again.
 */
#include "support/canned_platform.h"

#include <cstring>
#include <string>

namespace kovrand::bench {

namespace {

// The methods below ignore whichever of these values is passed back to them.
constexpr platform::HidList kList = 0x100;
constexpr platform::HidHandle kHandle = 0x200;
constexpr platform::HidPreparsed kPreparsed = 0x300;
constexpr const char *kPath = "canned-hid:0";

// Widens each byte to a little-endian 16-bit unit with a zero high byte. iSize counts bytes and
// must cover the terminator: 4 characters need 2 * (4 + 1) = 10, and a smaller buffer is left
// untouched.
bool PutUtf16(const std::string &szText, void *pBuffer, std::size_t iSize)
{
    if (2 * (szText.size() + 1) > iSize)
        return false;
    auto *p = static_cast<std::uint8_t *>(pBuffer);
    for (char c : szText) {
        *p++ = std::uint8_t(c);
        *p++ = 0;
    }
    p[0] = p[1] = 0;
    return true;
}

} // namespace

CCannedHidPlatform::CCannedHidPlatform(std::shared_ptr<emulator::CVirtualToken> pToken)
    : m_pToken(std::move(pToken))
{
}

std::unique_ptr<platform::ScopedHidServices> CCannedHidPlatform::Install()
{
    return std::make_unique<platform::ScopedHidServices>(*this);
}

void CCannedHidPlatform::PassThrough()
{
    m_eMode = Mode::PassThrough;
}

void CCannedHidPlatform::Record()
{
    m_eMode = Mode::Record;
    m_requests.clear();
    m_replies.clear();
}

// Rewinds to the first recorded exchange. m_qwExchanges runs on through every mode change, so the
// count of one run is the difference of two readings.
void CCannedHidPlatform::Replay()
{
    m_eMode = Mode::Replay;
    m_iCursor = 0;
    m_qwMismatches = 0;
}

platform::HidList CCannedHidPlatform::GetInterfaceList()
{
    return kList;
}

bool CCannedHidPlatform::EnumInterface(platform::HidList, std::uint32_t iIndex)
{
    return iIndex == 0;
}

// Counts the terminating null, as the check in GetInterfacePath does: 12 characters give 13.
bool CCannedHidPlatform::GetInterfacePathSize(platform::HidList, std::uint32_t, std::size_t *pSize)
{
    *pSize = std::strlen(kPath) + 1;
    return true;
}

bool CCannedHidPlatform::GetInterfacePath(platform::HidList, std::uint32_t, char *pBuffer,
                                          std::size_t iSize)
{
    if (std::strlen(kPath) + 1 > iSize)
        return false;
    std::strcpy(pBuffer, kPath);
    return true;
}

void CCannedHidPlatform::DestroyInterfaceList(platform::HidList) {}

platform::OpenOutcome CCannedHidPlatform::OpenExclusive(const char *, platform::HidHandle *phDevice)
{
    *phDevice = kHandle;
    return platform::OpenOutcome::Opened;
}

void CCannedHidPlatform::Close(platform::HidHandle) {}

bool CCannedHidPlatform::GetAttributes(platform::HidHandle, platform::HidAttributes *pAttributes)
{
    const emulator::TOKEN_IDENTITY &identity = m_pToken->Identity();
    pAttributes->wVendorId = identity.wVendorId;
    pAttributes->wProductId = identity.wProductId;
    pAttributes->wVersion = identity.wVersion;
    return true;
}

bool CCannedHidPlatform::GetPreparsedData(platform::HidHandle, platform::HidPreparsed *pData)
{
    *pData = kPreparsed;
    return true;
}

bool CCannedHidPlatform::GetFeatureReportLength(platform::HidPreparsed, std::uint16_t *pLength)
{
    *pLength = m_pToken->Identity().wFeatureLength;
    return true;
}

bool CCannedHidPlatform::FreePreparsedData(platform::HidPreparsed)
{
    return true;
}

bool CCannedHidPlatform::GetProductString(platform::HidHandle, void *pBuffer, std::size_t iSize)
{
    return PutUtf16(m_pToken->Identity().szProduct, pBuffer, iSize);
}

bool CCannedHidPlatform::GetSerialNumberString(platform::HidHandle, void *pBuffer,
                                               std::size_t iSize)
{
    return PutUtf16(m_pToken->Identity().szSerial, pBuffer, iSize);
}

bool CCannedHidPlatform::SetFeature(platform::HidHandle, const std::uint8_t *pReport,
                                    std::size_t iLength)
{
    if (iLength != platform::kFeatureBufferSize)
        return false;
    // Calls refused for their length are not counted.
    ++m_qwExchanges;
    switch (m_eMode) {
    case Mode::Replay:
        // Without a recording the cursor would index an empty vector.
        if (m_requests.empty())
            return false;
        // A differing request is only counted; it still gets the recorded reply at this position.
        if (std::memcmp(pReport, m_requests[m_iCursor].data(), platform::kFeatureBufferSize) != 0)
            ++m_qwMismatches;
        m_reply = m_replies[m_iCursor];
        // After three recorded exchanges the cursor runs 0, 1, 2, 0, so repeated runs stay aligned
        // only while each makes as many exchanges as were recorded.
        if (++m_iCursor == m_requests.size())
            m_iCursor = 0;
        return true;
    case Mode::Record:
        // The token must fill m_reply before it is copied into the recording.
        m_pToken->Process(pReport, m_reply.data());
        m_requests.emplace_back();
        std::memcpy(m_requests.back().data(), pReport, platform::kFeatureBufferSize);
        m_replies.push_back(m_reply);
        return true;
    case Mode::PassThrough:
        m_pToken->Process(pReport, m_reply.data());
        return true;
    }
    return false;
}

bool CCannedHidPlatform::FlushQueue(platform::HidHandle)
{
    return true;
}

bool CCannedHidPlatform::GetFeature(platform::HidHandle, std::uint8_t *pReport, std::size_t iLength)
{
    if (iLength != platform::kFeatureBufferSize)
        return false;
    // The reply stays in place, so reading again before the next SetFeature gives the same bytes.
    std::memcpy(pReport, m_reply.data(), platform::kFeatureBufferSize);
    return true;
}

} // namespace kovrand::bench
