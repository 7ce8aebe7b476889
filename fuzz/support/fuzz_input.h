// SPDX-License-Identifier: BSD-2-Clause
// The fuzzer's bytes, taken from the front a piece at a time. Past the end
// every read gives zeros, so a harness never has to check the length before
// it asks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kovrand::fuzz {

class CFuzzInput {
public:
    CFuzzInput(const std::uint8_t *pData, std::size_t iSize) : m_pData(pData), m_iSize(iSize) {}

    bool Empty() const { return m_iPos >= m_iSize; }
    std::size_t Remaining() const { return m_iSize - m_iPos; }

    std::uint8_t Byte() { return m_iPos < m_iSize ? m_pData[m_iPos++] : 0; }
    std::uint16_t Word()
    {
        const std::uint16_t wLow = Byte();
        return std::uint16_t(wLow | Byte() << 8);
    }
    bool Bit() { return (Byte() & 1) != 0; }

    // Up to iCount bytes (fewer at the end).
    std::vector<std::uint8_t> Bytes(std::size_t iCount)
    {
        const std::size_t n = std::min(iCount, Remaining());
        std::vector<std::uint8_t> bytes(m_pData + m_iPos, m_pData + m_iPos + n);
        m_iPos += n;
        return bytes;
    }
    // Copies up to iCount bytes into pOut and returns how many there were.
    std::size_t CopyTo(std::uint8_t *pOut, std::size_t iCount)
    {
        const std::size_t n = std::min(iCount, Remaining());
        if (n > 0)
            std::memcpy(pOut, m_pData + m_iPos, n);
        m_iPos += n;
        return n;
    }
    // A string whose length comes first (one byte).
    std::string ShortString()
    {
        const std::vector<std::uint8_t> bytes = Bytes(Byte());
        return std::string(bytes.begin(), bytes.end());
    }
    std::vector<std::uint8_t> Rest() { return Bytes(Remaining()); }

private:
    const std::uint8_t *m_pData;
    std::size_t m_iSize;
    std::size_t m_iPos = 0;
};

} // namespace kovrand::fuzz
