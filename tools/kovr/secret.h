// SPDX-License-Identifier: BSD-2-Clause
// A PIN or a key while the tool holds it: kept in one buffer that never
// moves (its room is taken up front) and is wiped when the secret goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kovrand::tool {

// Clears key bytes held outside a CSecret, in a way the compiler keeps.
inline void WipeBytes(void *pData, std::size_t iLength)
{
    volatile std::uint8_t *p = static_cast<volatile std::uint8_t *>(pData);
    while (iLength-- != 0)
        *p++ = 0;
}

class CSecret {
public:
    static constexpr std::size_t kMaxLength = 1024;

    CSecret() { m_abData.reserve(kMaxLength); }
    ~CSecret() { Wipe(); }
    CSecret(const CSecret &) = delete;
    CSecret &operator=(const CSecret &) = delete;
    CSecret(CSecret &&other) noexcept : CSecret() { Take(other); }
    CSecret &operator=(CSecret &&other) noexcept
    {
        if (this != &other) {
            Wipe();
            Take(other);
        }
        return *this;
    }

    // False when the secret is full.
    bool Append(std::uint8_t b)
    {
        if (m_abData.size() >= kMaxLength)
            return false;
        m_abData.push_back(b);
        return true;
    }
    void PopBack()
    {
        if (!m_abData.empty()) {
            m_abData.back() = 0;
            m_abData.pop_back();
        }
    }
    void Wipe()
    {
        WipeBytes(m_abData.data(), m_abData.capacity());
        m_abData.clear();
    }

    const std::uint8_t *Data() const { return m_abData.data(); }
    std::size_t Size() const { return m_abData.size(); }
    bool Empty() const { return m_abData.empty(); }
    std::string_view View() const
    {
        return {reinterpret_cast<const char *>(m_abData.data()), m_abData.size()};
    }
    // The secret as zero-terminated text (a zero byte stays after the data).
    const char *Text()
    {
        m_abData.push_back(0);
        m_abData.pop_back();
        return reinterpret_cast<const char *>(m_abData.data());
    }
    bool Contains(std::uint8_t b) const
    {
        for (std::uint8_t c : m_abData)
            if (c == b)
                return true;
        return false;
    }
    bool operator==(const CSecret &other) const { return View() == other.View(); }

private:
    void Take(CSecret &other)
    {
        for (std::uint8_t b : other.m_abData)
            m_abData.push_back(b);
        other.Wipe();
    }

    std::vector<std::uint8_t> m_abData;
};

} // namespace kovrand::tool
