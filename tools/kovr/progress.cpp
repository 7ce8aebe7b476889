// SPDX-License-Identifier: BSD-2-Clause
#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "exchange_meter.h"
#include "stdin_reader.h"

namespace kovrand::tool {

namespace {
// Short operations finish before anyone would miss a progress line, and a
// line redrawn more often than this only flickers.
constexpr auto kQuietTime = std::chrono::milliseconds(300);
constexpr auto kRedrawTime = std::chrono::milliseconds(50);

CProgress *g_pCurrent = nullptr;
} // namespace

CProgress::CProgress(std::string strWhat, std::uint64_t qwTodo)
    : m_strWhat(std::move(strWhat)), m_qwStart(CExchangeMeter::Exchanges()), m_qwTodo(qwTodo),
      m_bTerminal(StderrIsTerminal()), m_Start(std::chrono::steady_clock::now()),
      m_LastDraw(m_Start), m_pOuter(g_pCurrent)
{
    g_pCurrent = this;
}

CProgress::~CProgress()
{
    g_pCurrent = m_pOuter;
    if (m_bShown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void CProgress::PiecesDone(std::size_t iDone, std::size_t iTotal)
{
    // What is left costs what the last piece cost, piece for piece.
    const std::uint64_t qwDone = CExchangeMeter::Exchanges() - m_qwStart;
    if (iDone > m_iPiecesDone && iTotal >= iDone)
        m_qwTodo = qwDone + (qwDone - m_qwPieceEnd) * (iTotal - iDone) / (iDone - m_iPiecesDone);
    m_qwPieceEnd = qwDone;
    m_iPiecesDone = iDone;
    Draw(true);
}

void CProgress::OnExchange()
{
    // The outermost operation speaks for the whole.
    CProgress *pProgress = g_pCurrent;
    while (pProgress != nullptr && pProgress->m_pOuter != nullptr)
        pProgress = pProgress->m_pOuter;
    if (pProgress != nullptr)
        pProgress->Draw(false);
}

void CProgress::Draw(bool bForce)
{
    if (!m_bTerminal)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_Start < kQuietTime || (!bForce && now - m_LastDraw < kRedrawTime))
        return;
    m_LastDraw = now;
    m_bShown = true;
    const std::uint64_t qwDone = CExchangeMeter::Exchanges() - m_qwStart;
    // An estimate that falls short grows with the work.
    const std::uint64_t qwTodo = std::max(m_qwTodo, qwDone);
    if (qwTodo == 0)
        std::fprintf(stderr, "\r%s: %llu exchanges\033[K", m_strWhat.c_str(),
                     static_cast<unsigned long long>(qwDone));
    else
        std::fprintf(stderr, "\r%s: %llu of %llu exchanges (%llu%%)\033[K", m_strWhat.c_str(),
                     static_cast<unsigned long long>(qwDone),
                     static_cast<unsigned long long>(qwTodo),
                     static_cast<unsigned long long>(qwDone * 100 / qwTodo));
    std::fflush(stderr);
}

} // namespace kovrand::tool
