#include "progress.h"

#include <cstdio>

#include "stdin_reader.h"

namespace kovrand::tool {

namespace {
// Short transfers finish before anyone would miss a progress line.
constexpr auto kQuietTime = std::chrono::milliseconds(300);
} // namespace

CProgress::CProgress(std::string szWhat, std::size_t iTotal)
    : m_szWhat(std::move(szWhat)), m_iTotal(iTotal), m_bTerminal(StderrIsTerminal()),
      m_start(std::chrono::steady_clock::now())
{
}

CProgress::~CProgress()
{
    if (m_bShown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void CProgress::Update(std::size_t iDone)
{
    if (!m_bTerminal || m_iTotal == 0)
        return;
    if (!m_bShown && std::chrono::steady_clock::now() - m_start < kQuietTime)
        return;
    m_bShown = true;
    std::fprintf(stderr, "\r%s: %3zu%% (%zu of %zu bytes)", m_szWhat.c_str(),
                 iDone * 100 / m_iTotal, iDone, m_iTotal);
    std::fflush(stderr);
}

} // namespace kovrand::tool
