// SPDX-License-Identifier: BSD-2-Clause
// What the pending file does alike on every system.
#include <cerrno>
#include <cstring>

#include "io/pending_file.h"

namespace kovrand::io {

CPendingFile::~CPendingFile() { Discard(); }

void CPendingFile::Fail(int iError, std::string strWhy)
{
    if (m_iError != 0)
        return;
    m_iError = iError != 0 ? iError : EIO;
    m_strWhy = std::move(strWhy);
}

std::string CPendingFile::ErrorText() const
{
    return m_strWhy.empty() ? std::string(std::strerror(m_iError)) : m_strWhy;
}

} // namespace kovrand::io
