// SPDX-License-Identifier: BSD-2-Clause
#include "io/file_calls.h"

#include <atomic>

namespace kovrand::io {

namespace {

// Hands each noted call to one process-wide observer, or drops it while none is set.
std::atomic<FileCallObserver> g_pfnObserver{nullptr};
std::atomic<void *> g_pContext{nullptr};

} // namespace

void ObserveFileCalls(FileCallObserver pfnObserver, void *pContext)
{
    // Stored first: whoever loads the new function then finds its context already in place.
    g_pContext.store(pContext);
    g_pfnObserver.store(pfnObserver);
}

void NoteFileCall(FileCall eCall)
{
    if (const FileCallObserver pfn = g_pfnObserver.load())
        pfn(eCall, g_pContext.load());
}

} // namespace kovrand::io
