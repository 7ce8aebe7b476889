// SPDX-License-Identifier: BSD-2-Clause
// An independent statement of the TEA-family block function, written from
// its formula for the tests alone: the library's engine is checked against
// it, never against itself.
#pragma once

#include <array>
#include <cstdint>

namespace kovrand::test {

using Block = std::array<std::uint8_t, 8>;
using Key = std::array<std::uint8_t, 16>;

struct TeaReference {
    std::uint32_t k[4];

    explicit TeaReference(const Key &key)
    {
        for (int j = 0; j < 4; ++j)
            k[j] = Word(&key[4 * j]);
    }

    static std::uint32_t Word(const std::uint8_t *p)
    {
        std::uint32_t w = 0;
        for (int i = 3; i >= 0; --i)
            w = w << 8 | p[i];
        return w;
    }

    static void Put(std::uint8_t *p, std::uint32_t w)
    {
        for (int i = 0; i < 4; ++i, w >>= 8)
            p[i] = std::uint8_t(w & 0xFF);
    }

    // F(v, a, b, s) = (v << 4) + (a ^ v) + b + ((v >> 5) ^ s), all mod 2^32.
    static std::uint32_t F(std::uint32_t v, std::uint32_t a, std::uint32_t b, std::uint32_t s)
    {
        return std::uint32_t(v * 16u) + (a ^ v) + b + ((v / 32u) ^ s);
    }

    Block Encrypt(const Block &in) const
    {
        std::uint32_t v0 = Word(&in[0]), v1 = Word(&in[4]), sum = 0;
        for (int round = 1; round <= 32; ++round) {
            sum = std::uint32_t(round * 0x9E3779B9ull);
            v0 += F(v1, k[0], k[1], sum);
            v1 += F(v0, k[2], k[3], sum);
        }
        Block out;
        Put(&out[0], v0);
        Put(&out[4], v1);
        return out;
    }

    Block Decrypt(const Block &in) const
    {
        std::uint32_t v0 = Word(&in[0]), v1 = Word(&in[4]);
        for (int round = 32; round >= 1; --round) {
            const std::uint32_t sum = std::uint32_t(round * 0x9E3779B9ull);
            v1 -= F(v0, k[2], k[3], sum);
            v0 -= F(v1, k[0], k[1], sum);
        }
        Block out;
        Put(&out[0], v0);
        Put(&out[4], v1);
        return out;
    }
};

inline Key KeyFromText(const char *szText)
{
    Key key{};
    for (int i = 0; i < 16 && szText[i] != 0; ++i)
        key[i] = std::uint8_t(szText[i]);
    return key;
}

inline Block BlockAt(const std::uint8_t *p)
{
    Block b;
    for (int i = 0; i < 8; ++i)
        b[i] = p[i];
    return b;
}

} // namespace kovrand::test
