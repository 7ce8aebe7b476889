// SPDX-License-Identifier: BSD-2-Clause
// The live contexts: every context kovr_CreateContext handed out and
// kovr_DeleteContext has not yet taken back. An export reads a handle only
// once it has found it here, so a deleted handle, one deleted twice or a
// pointer that was never a context is refused without being touched. One
// lookup under one lock per call; safe from any thread.
#pragma once

namespace kovrand::api {

// Adds a new context; false (and nothing added) when memory ran out.
bool AdmitContext(const void *pContext) noexcept;
// True while pContext is a context of the library's that was not deleted.
bool IsLiveContext(const void *pContext) noexcept;
// Takes pContext out of the live contexts; false when it was not live. Of
// two threads that delete the same handle at once, exactly one succeeds.
bool RetireContext(const void *pContext) noexcept;

} // namespace kovrand::api
