// SPDX-License-Identifier: BSD-2-Clause
#include "support/replayed_replies.h"

#include <cstring>

namespace kovrand::bench {

// Copies the records it keeps, so the trace need not outlive this object.
CReplayedReplies::CReplayedReplies(const std::vector<emulator::EXCHANGE_RECORD> &recording)
{
    for (const emulator::EXCHANGE_RECORD &record : recording)
        if (record.eFailed == emulator::Stage::None)
            m_vecRecording.push_back(record);
}

emulator::ReplyHook CReplayedReplies::Hook()
{
    return [this](const std::uint8_t *pRequest, std::uint8_t *pReply) {
        return Answer(pRequest, pReply);
    };
}

bool CReplayedReplies::Answer(const std::uint8_t *pRequest, std::uint8_t *pReply)
{
    // Without records there is nothing to index, so the request is left unanswered.
    if (m_vecRecording.empty())
        return false;
    const emulator::EXCHANGE_RECORD &record = m_vecRecording[m_iCursor];
    // A differing request is only counted; it still gets the recorded reply and moves the cursor
    // on.
    if (std::memcmp(pRequest, record.abRequest.data(), record.abRequest.size()) != 0)
        ++m_qwMismatches;
    std::memcpy(pReply, record.abReply.data(), record.abReply.size());
    // Wraps after the last record: three records are answered as 0, 1, 2, 0.
    if (++m_iCursor == m_vecRecording.size())
        m_iCursor = 0;
    return true;
}

} // namespace kovrand::bench
