#include "crypto/tea_block.h"

namespace kovrand::crypto {

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;
constexpr std::uint32_t kDecryptSum = 0xC6EF3720u; // 32 * kDelta mod 2^32

inline std::uint32_t Load32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void Store32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

inline std::uint32_t Mix(std::uint32_t v, std::uint32_t a, std::uint32_t b, std::uint32_t s)
{
    return (v << 4) + (a ^ v) + b + ((v >> 5) ^ s);
}

} // namespace

void TeaKeyWords(const std::uint8_t *pKey, std::uint32_t *pdwKey)
{
    for (int j = 0; j < 4; ++j)
        pdwKey[j] = Load32(pKey + 4 * j);
}

void TeaEncryptBlock(const std::uint32_t *pdwKey, const std::uint8_t *pSrc, std::uint8_t *pDst)
{
    std::uint32_t v0 = Load32(pSrc), v1 = Load32(pSrc + 4), sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += kDelta;
        v0 += Mix(v1, pdwKey[0], pdwKey[1], sum);
        v1 += Mix(v0, pdwKey[2], pdwKey[3], sum);
    }
    Store32(pDst, v0);
    Store32(pDst + 4, v1);
}

void TeaDecryptBlock(const std::uint32_t *pdwKey, const std::uint8_t *pSrc, std::uint8_t *pDst)
{
    std::uint32_t v0 = Load32(pSrc), v1 = Load32(pSrc + 4), sum = kDecryptSum;
    for (int i = 0; i < 32; ++i) {
        v1 -= Mix(v0, pdwKey[2], pdwKey[3], sum);
        v0 -= Mix(v1, pdwKey[0], pdwKey[1], sum);
        sum -= kDelta;
    }
    Store32(pDst, v0);
    Store32(pDst + 4, v1);
}

} // namespace kovrand::crypto
