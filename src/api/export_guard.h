// Every export answers with a status code: nothing it calls may throw across
// the C boundary. A failure that escapes as an exception (no memory, a
// broken device table) is reported as a refusal.
#pragma once

#include "device/token_context.h"
#include "kovrandapi.h"

namespace kovrand::api {

template <typename Body>
KOVR_STATUS Guarded(Body body) noexcept
{
    try {
        return body();
    } catch (...) {
        return KOVR_E_REFUSED;
    }
}

// Runs an operation on a usable context (8 otherwise).
template <typename Operation>
KOVR_STATUS WithContext(KOVR_CONTEXT pContext, Operation operation) noexcept
{
    return Guarded([&]() -> KOVR_STATUS {
        if (IsBadContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        return operation(*static_cast<CTokenContext *>(pContext));
    });
}

} // namespace kovrand::api
