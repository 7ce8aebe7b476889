// SPDX-License-Identifier: BSD-2-Clause
// Token randomness mixed into a caller's buffer: every byte is XORed with a
// token random byte, so what the buffer held before is kept in the mix.
#pragma once

#include <cstdint>

#include "device/token_context.h"

namespace kovrand::security {

// One random command per 8 bytes plus one for the tail (sent even when
// there is no tail). Returns 0, 17, or the exchange result of the random
// command that failed. Expects a context that passed ProbeContext.
std::uint32_t MixTokenRandom(CTokenContext &context, void *pRandomBuf, std::uint32_t uRandomLen);

} // namespace kovrand::security
