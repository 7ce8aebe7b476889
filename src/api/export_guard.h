// SPDX-License-Identifier: BSD-2-Clause
// Every export answers with a status code: nothing it calls may throw across
// the C boundary. Each export is written as Guarded (no context) or
// WithContext (a live, usable context first, 8 otherwise). An exception that
// escapes (no memory, a broken device table) is answered with the export's
// fallback status; a token that failed a cipher block refuses (4).
#pragma once

#include "api/context_registry.h"
#include "crypto/cipher_messages.h"
#include "device/token_context.h"
#include "kovrandapi.h"

namespace kovrand::api {

template <typename Body> KOVR_STATUS Guarded(KOVR_STATUS statusOnThrow, Body body) noexcept
{
    try {
        return body();
    } catch (const crypto::CTokenBlockError &) {
        return KOVR_E_REFUSED;
    } catch (...) {
        return statusOnThrow;
    }
}

// Runs an operation on a usable context. A handle that is no live context
// is refused before it is read.
template <typename Operation>
KOVR_STATUS WithContext(KOVR_CONTEXT pContext, Operation operation,
                        KOVR_STATUS statusOnThrow = KOVR_E_REFUSED) noexcept
{
    return Guarded(statusOnThrow, [&]() -> KOVR_STATUS {
        if (!IsLiveContext(pContext) || !ProbeContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        return operation(ContextOf(pContext));
    });
}

} // namespace kovrand::api
