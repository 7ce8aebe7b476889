// Progress of a token transfer on standard error, shown only on a terminal
// and only once the transfer has run for a moment, then wiped away.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace kovrand::tool {

class CProgress {
public:
    CProgress(std::string szWhat, std::size_t iTotal);
    ~CProgress();
    CProgress(const CProgress &) = delete;
    CProgress &operator=(const CProgress &) = delete;

    void Update(std::size_t iDone);

private:
    std::string m_szWhat;
    std::size_t m_iTotal;
    bool m_bTerminal;
    bool m_bShown = false;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace kovrand::tool
