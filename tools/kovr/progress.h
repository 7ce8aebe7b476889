// SPDX-License-Identifier: BSD-2-Clause
// Progress of a long token operation on standard error, counted in token
// exchanges done and to do (the exchange meter reports each one as it
// ends, also inside one library call). Shown only on a terminal and only
// once the operation has run for a moment, then wiped away.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kovrand::tool {

class CProgress {
public:
    // qwTodo: the exchanges the operation is expected to take; 0 when only
    // its pieces can tell (PiecesDone).
    CProgress(std::string strWhat, std::uint64_t qwTodo);
    ~CProgress();
    CProgress(const CProgress &) = delete;
    CProgress &operator=(const CProgress &) = delete;

    // An operation made of like pieces: after iDone of iTotal pieces the
    // exchanges to do are those done so far, scaled to all pieces.
    void PiecesDone(std::size_t iDone, std::size_t iTotal);

    // The exchange meter's report of one more exchange.
    static void OnExchange();

private:
    void Draw(bool bForce);

    std::string m_strWhat;
    std::uint64_t m_qwStart; // the meter's count when the operation began
    std::uint64_t m_qwTodo;
    std::uint64_t m_qwPieceEnd = 0; // exchanges done when the last piece ended
    std::size_t m_iPiecesDone = 0;
    bool m_bTerminal;
    bool m_bShown = false;
    std::chrono::steady_clock::time_point m_Start;
    std::chrono::steady_clock::time_point m_LastDraw;
    CProgress *m_pOuter; // an operation this one is part of
};

} // namespace kovrand::tool
