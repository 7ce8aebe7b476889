// SPDX-License-Identifier: BSD-2-Clause
// The replies of a recorded run answered again without any token: a reply
// hook for the virtual HID platform that answers each request with the
// recorded reply, in order and over again from the start. Replaying leaves
// only the library's own work to measure. Each request is compared with the
// recorded one, so that a replay that went another way is noticed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "emulator/virtual_hid_platform.h"

namespace kovrand::bench {

class CReplayedReplies {
public:
    // The exchanges of a trace; those whose reply was lost are left out.
    explicit CReplayedReplies(const std::vector<emulator::EXCHANGE_RECORD> &recording);

    // The hook refers to this object, which must outlive its use.
    emulator::ReplyHook Hook();
    std::uint64_t Mismatches() const { return m_qwMismatches; }

private:
    bool Answer(const std::uint8_t *pRequest, std::uint8_t *pReply);

    std::vector<emulator::EXCHANGE_RECORD> m_vecRecording;
    std::size_t m_iCursor = 0;
    std::uint64_t m_qwMismatches = 0;
};

} // namespace kovrand::bench
