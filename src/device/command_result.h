// SPDX-License-Identifier: BSD-2-Clause
// What one token command gave. Every command function returns it, so that
// the caller decides what the token's answer means for its export.
#pragma once

#include <cstdint>

namespace kovrand::device {

struct [[nodiscard]] COMMAND_RESULT {
    // 0 on success; otherwise the exchange's failure (TOKEN_E_SET_FEATURE,
    // TOKEN_E_FLUSH, TOKEN_E_GET_FEATURE, TOKEN_E_NOT_OPEN), the token's
    // status mapped (TOKEN_E_STATUS_61 ...), KOVR_E_INVALID_ARG for an
    // argument the command cannot carry or KOVR_E_NO_ROOM for no free key
    // slot (then nothing was sent).
    std::uint32_t dwStatus = 0;

    bool Ok() const { return dwStatus == 0; }
};

} // namespace kovrand::device
