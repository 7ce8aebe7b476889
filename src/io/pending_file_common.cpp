// SPDX-License-Identifier: BSD-2-Clause
// What the pending file does alike on every system.
#include <cerrno>

#include "io/pending_file.h"

namespace kovrand::io {

CPendingFile::~CPendingFile()
{
    Discard();
}

void CPendingFile::Fail(int iError)
{
    if (m_iError == 0)
        m_iError = iError != 0 ? iError : EIO;
}

} // namespace kovrand::io
