// SPDX-License-Identifier: BSD-2-Clause
#include "device/token_context.h"

namespace kovrand {

// Releases a context's device table and tests whether a context still has a token that answers.
std::int32_t g_iTokenCursor = 1;

CTokenContext::~CTokenContext() { ReleaseDevice(); }

void CTokenContext::ReleaseDevice()
{
    if (m_pDevice != nullptr) {
        m_pDevice->CloseAll(); // closes handles only: no token traffic
        delete m_pDevice;
    }
    // Cleared so that a second call, such as the destructor's after an explicit release, deletes
    // nothing twice.
    m_pDevice = nullptr;
    m_hDevice = 0;
}

bool ProbeContext(void *pContext)
{
    auto *pTokenContext = static_cast<CTokenContext *>(pContext);
    if (pTokenContext == nullptr || pTokenContext->m_hDevice == 0 ||
        pTokenContext->m_pDevice == nullptr)
        return false;
    // An exception counts as no answer.
    try {
        std::int32_t aiValues[8];
        return pTokenContext->m_pDevice->GetRandom(aiValues).Ok();
    } catch (...) {
        return false;
    }
}

} // namespace kovrand
