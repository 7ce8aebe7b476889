// SPDX-License-Identifier: BSD-2-Clause
#include "replay_platform.h"

#include <cstdio>
#include <cstring>

namespace kovrand::test {

using Kind = CAPTURE_RECORD::Kind;

// Answers HID exchanges from a recorded capture and checks the requests against it. The
// constructor puts the recorded interfaces on the bus; after that SetFeature, FlushQueue and
// GetFeature move one shared position, m_iNext, through the records. Next and Fails take no lock
// themselves, so their callers must hold m_Mutex.
std::string FrameText(const CAPTURED_FRAME &frame)
{
    std::string strText;
    for (std::size_t i = 0; i < frame.abBytes.size(); ++i) {
        char sz[4];
        std::snprintf(sz, sizeof sz, "%02X", unsigned(frame.abBytes[i]));
        strText += (i == 0 ? "" : " ") + std::string(frame.abBlanked[i] ? "__" : sz);
    }
    return strText;
}

CReplayPlatform::CReplayPlatform(emulator::CVirtualHidPlatform &bus, CAPTURE capture)
    : CForwardingHidServices(static_cast<platform::IHidServices &>(bus)),
      m_Capture(std::move(capture))
{
    // Reads the member, because the parameter has already been moved from.
    for (const CAPTURED_INTERFACE &item : m_Capture.vecInterfaces) {
        emulator::INTERFACE_SETUP setup;
        setup.wVendorId = item.wVendorId;
        setup.wProductId = item.wProductId;
        setup.wVersion = item.wVersion;
        setup.wFeatureLength = item.wFeatureLength;
        setup.strProduct = item.strProduct;
        setup.strSerial = item.strSerial;
        bus.AddInterface(setup);
    }
}

std::string CReplayPlatform::Mismatch() const
{
    std::lock_guard guard(m_Mutex);
    return m_strMismatch;
}

std::size_t CReplayPlatform::Unplayed() const
{
    std::lock_guard guard(m_Mutex);
    // Cannot wrap below zero: m_iNext moves on only after Next has returned a record. A record
    // that failed to match stays counted as unplayed.
    return m_Capture.vecRecords.size() - m_iNext;
}

// Returns null at the end of the records and also once a mismatch is set, which is what makes
// later exchanges fail.
const CAPTURE_RECORD *CReplayPlatform::Next() const
{
    return m_strMismatch.empty() && m_iNext < m_Capture.vecRecords.size()
               ? &m_Capture.vecRecords[m_iNext]
               : nullptr;
}

// Keeps the first message only, since later failures just follow from it. The result is false so
// that callers can return it directly.
bool CReplayPlatform::Fails(const std::string &strWhat)
{
    if (m_strMismatch.empty()) {
        const CAPTURE_RECORD *pNext =
            m_iNext < m_Capture.vecRecords.size() ? &m_Capture.vecRecords[m_iNext] : nullptr;
        m_strMismatch = strWhat + (pNext != nullptr ? " (the capture's line " +
                                                          std::to_string(pNext->iLine) + ")"
                                                    : " (past the capture's end)");
    }
    return false;
}

bool CReplayPlatform::SetFeature(platform::HidHandle, const std::uint8_t *pReport,
                                 std::size_t iLength)
{
    std::lock_guard guard(m_Mutex);
    const CAPTURE_RECORD *pNext = Next();
    CAPTURED_FRAME sent;
    // With any other length nothing is copied, and the loop below then fails at the first byte
    // that is not blanked.
    if (iLength == sent.abBytes.size())
        std::memcpy(sent.abBytes.data(), pReport, iLength);
    if (pNext == nullptr || pNext->eKind != Kind::Request)
        return Fails("a request the capture does not have: " + FrameText(sent));
    for (std::size_t i = 0; i < sent.abBytes.size(); ++i)
        if (!pNext->frame.abBlanked[i] &&
            (iLength != sent.abBytes.size() || sent.abBytes[i] != pNext->frame.abBytes[i]))
            return Fails("request byte " + std::to_string(i) + " differs:\n  sent     " +
                         FrameText(sent) + "\n  recorded " + FrameText(pNext->frame));
    ++m_iNext;
    // A failed write is recorded after its request, so one call plays both: with the request at 4
    // and WriteFails at 5, m_iNext ends at 6.
    if (const CAPTURE_RECORD *pFault = Next();
        pFault != nullptr && pFault->eKind == Kind::WriteFails) {
        ++m_iNext;
        return false;
    }
    return true;
}

bool CReplayPlatform::FlushQueue(platform::HidHandle)
{
    std::lock_guard guard(m_Mutex);
    // A flush that works has no record, so a record is used up only when it says the flush fails.
    if (const CAPTURE_RECORD *pNext = Next();
        pNext != nullptr && pNext->eKind == Kind::FlushFails) {
        ++m_iNext;
        return false;
    }
    return m_strMismatch.empty();
}

bool CReplayPlatform::GetFeature(platform::HidHandle, std::uint8_t *pReport, std::size_t iLength)
{
    std::lock_guard guard(m_Mutex);
    const CAPTURE_RECORD *pNext = Next();
    if (pNext != nullptr && pNext->eKind == Kind::ReadFails) {
        ++m_iNext;
        return false;
    }
    if (pNext == nullptr || pNext->eKind != Kind::Reply || iLength != pNext->frame.abBytes.size())
        return Fails("a read where the capture has no reply");
    // Bytes blanked in the capture reach the caller as 0, the value ReadFrame stores for them.
    std::memcpy(pReport, pNext->frame.abBytes.data(), iLength);
    ++m_iNext;
    return true;
}

} // namespace kovrand::test
