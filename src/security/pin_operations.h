// SPDX-License-Identifier: BSD-2-Clause
// Presenting a PIN, replacing a level's code and resetting the token's
// security state. The host keeps no security state: the token does.
// Every function expects a context that passed ProbeContext and returns a
// KOVR_STATUS.
#pragma once

#include <cstdint>

#include "device/token_context.h"

namespace kovrand::security {

// iLevel 0 presents the code for token level 1, iLevel 1 for level 2.
std::uint32_t VerifyPin(CTokenContext &context, std::int32_t iLevel, const void *pPin,
                        std::int32_t iPinLen);

// iType 0 sets the level-1 code, 2 the level-2 code, 1 the level-1 code
// while the token's security state is 2. An empty PIN is allowed.
std::uint32_t ChangePin(CTokenContext &context, std::int32_t iType, const void *pNewPin,
                        std::int32_t iNewPinLen);

// The exchange result of the reset, unchanged.
std::uint32_t ResetSecurityState(CTokenContext &context, std::int32_t iReserved);

} // namespace kovrand::security
