// SPDX-License-Identifier: BSD-2-Clause
// HMAC-MD5 computed by the token with two keys it holds. The keys are named
// by key files of the current directory: the first holds the key's inner
// MD5 state, the second its outer state, so the token's result is that
// key's HMAC-MD5 of the message.
#pragma once

#include <cstdint>

#include "device/token_context.h"

namespace kovrand::security {

constexpr std::uint32_t kHmacDigestSize = 16;

// kovr_MD5_HMAC after the context check: 0, 4, 10 or 17. The lookups are
// the context's file selection: afterwards the second file is selected.
std::uint32_t HashWithKeyFiles(CTokenContext &context, std::uint32_t bFirstKeyFileId,
                               std::uint32_t bSecondKeyFileId, const void *pMessage,
                               std::uint32_t iMessageLen, void *pDigest);

// kovr_HashToken after the context check: the selected file is the first
// key file. 0, 3, 4, 10 or 17; *pDigestLen receives 16 on success.
std::uint32_t HashWithSelectedKeyFile(CTokenContext &context, std::int32_t iAlgorithm,
                                      std::uint32_t bKeyFileId, const void *pMessage,
                                      std::uint32_t iMessageLen, void *pDigest,
                                      std::uint32_t *pDigestLen);

} // namespace kovrand::security
