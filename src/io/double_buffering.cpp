// SPDX-License-Identifier: BSD-2-Clause
#include "io/double_buffering.h"

#include <cstring>
#include <stdexcept>

namespace kovrand::io {

CDoubleBuffering::CDoubleBuffering(std::ifstream &file, std::uint8_t *pBuffer, std::int32_t iSize,
                                   std::int32_t iDataLen)
    : m_pFile(&file), m_iSize(iSize), m_iHalfSize(iSize / 2), m_iDataLen(iDataLen),
      m_pBuffer(pBuffer)
{
    if (iSize % 2 != 0)
        throw std::runtime_error(kMsgBufferOdd);
    if (!file.is_open() || file.bad())
        throw std::runtime_error(kMsgBufferStream);
    if (iDataLen < 1 || iDataLen > m_iHalfSize)
        throw std::runtime_error(kMsgBufferConstruction);
    m_iPos = 0;
    m_iEnd = ReadHalf(m_pBuffer);
    m_bSecondHalf = false;
}

std::int32_t CDoubleBuffering::ReadHalf(std::uint8_t *pAt)
{
    m_pFile->read(reinterpret_cast<char *>(pAt), m_iHalfSize);
    return std::int32_t(m_pFile->gcount());
}

// The end of the data: what remains of the newest half, and nothing after.
std::int32_t CDoubleBuffering::Finish(std::uint8_t *pData)
{
    m_bEof = true;
    const std::int32_t iRest = m_iEnd - m_iPos;
    std::memcpy(pData, m_pBuffer + m_iPos, std::size_t(iRest));
    m_iPos = m_iEnd;
    return iRest;
}

std::int32_t CDoubleBuffering::GetData(std::uint8_t *pData, std::int32_t iDataLen)
{
    const std::int32_t n = iDataLen == -1 ? m_iDataLen : iDataLen;
    if (n < 1 || n > m_iHalfSize)
        throw std::runtime_error(kMsgBufferDataLen);
    if (m_bEof)
        return 0;

    std::int32_t p = m_iPos + n;
    if (p < m_iEnd) {
        std::memcpy(pData, m_pBuffer + m_iPos, std::size_t(n));
        m_iPos = p;
        return n;
    }

    // The request reaches the end of the valid data: refill the other half.
    // A stream that failed (a read error) has no more data either; the
    // caller tells the two apart by the stream's bad state.
    if (m_pFile->eof() || m_pFile->fail())
        return Finish(pData);
    if (!m_bSecondHalf) {
        m_iEnd += ReadHalf(m_pBuffer + m_iEnd);
        if (p > m_iEnd)
            return Finish(pData);
        std::memcpy(pData, m_pBuffer + m_iPos, std::size_t(n));
        m_iPos = p;
        m_bSecondHalf = true;
        return n;
    }

    // The second half was filled completely (a short read ends the stream),
    // so the newest data ends the buffer and the first half is free again.
    const std::int32_t iTail = m_iSize - m_iPos;
    m_iEnd = ReadHalf(m_pBuffer);
    p %= m_iSize;
    std::memcpy(pData, m_pBuffer + m_iPos, std::size_t(iTail));
    if (p > m_iEnd) {
        m_bEof = true;
        std::memcpy(pData + iTail, m_pBuffer, std::size_t(m_iEnd));
        m_iPos = m_iEnd;
        return iTail + m_iEnd;
    }
    std::memcpy(pData + iTail, m_pBuffer, std::size_t(n - iTail));
    m_iPos = p;
    m_bSecondHalf = false;
    return n;
}

} // namespace kovrand::io
