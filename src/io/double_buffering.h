// SPDX-License-Identifier: BSD-2-Clause
// Reads a file stream in fixed-size chunks through one buffer of two
// halves: while one half is being handed out the other is refilled, so a
// chunk never needs more than one read. Only the last chunk is short.
#pragma once

#include <cstdint>
#include <fstream>

namespace kovrand::io {

// The fixed texts of its errors; callers match them exactly.
inline constexpr const char *kMsgBufferOdd = "CDoubleBuffering: m_iSize should be Even Number!";
inline constexpr const char *kMsgBufferStream =
    "CDoubleBuffering: Referenced File not Opened or in Bad State!";
inline constexpr const char *kMsgBufferConstruction =
    "CDoubleBuffering: Illegal Construction Data!";
inline constexpr const char *kMsgBufferDataLen = "CDoubleBuffering::GetData(): Illegal iDataLen!";

class CDoubleBuffering {
public:
    // The stream (open, binary) and the buffer of iSize bytes stay the
    // caller's; iDataLen is the chunk length that GetData(-1) hands out.
    // Reads the first half.
    CDoubleBuffering(std::ifstream &file, std::uint8_t *pBuffer, std::int32_t iSize,
                     std::int32_t iDataLen);

    // Copies the next iDataLen bytes (-1: the default length) to pData; the
    // number copied: the full length while data lasts, then the remainder,
    // then 0.
    std::int32_t GetData(std::uint8_t *pData, std::int32_t iDataLen);

private:
    std::int32_t ReadHalf(std::uint8_t *pAt);
    std::int32_t Finish(std::uint8_t *pData);

    std::ifstream *m_pFile;
    std::int32_t m_iSize;
    std::int32_t m_iHalfSize;
    std::int32_t m_iDataLen;
    std::int32_t m_iPos = 0;    // next byte to hand out
    std::int32_t m_iEnd = 0;    // behind the last valid byte
    bool m_bSecondHalf = false; // the newest data lies in the second half
    std::uint8_t *m_pBuffer;
    bool m_bEof = false;
};

} // namespace kovrand::io
