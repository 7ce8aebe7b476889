// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/tea_block.h"

#include <cstring>

#include "crypto/byte_order.h"
#include "crypto/simd.h"

namespace kovrand::crypto {

namespace {

// Enciphers and deciphers 8-byte blocks in 32 rounds, singly or eight at a time. The multi-block
// functions hand full groups to the vector code when SimdAvailable allows it and pass what is left
// to the one-block functions. Both paths must produce identical bytes, so the round formula,
// spelled out again in the group functions, has to change together with Mix. Callers first turn
// the key bytes into four words with TeaKeyWords; nothing here keeps state between calls.
constexpr std::uint32_t kDelta = 0x9E3779B9u;
constexpr std::uint32_t kDecryptSum = 0xC6EF3720u; // 32 * kDelta mod 2^32

// The group functions move whole words: on a little-endian host a word's
// bytes are already in block order, and byte-wise access would undo the
// vector code's gain.
inline std::uint32_t LoadWord(const std::uint8_t *p)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Copying through memcpy puts no alignment demand on p, which may point anywhere in a caller's
    // buffer.
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
#else
    return LoadLittle32(p);
#endif
}

inline void StoreWord(std::uint8_t *p, std::uint32_t v)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(p, &v, sizeof v);
#else
    StoreLittle32(p, v);
#endif
}

// Unsigned arithmetic wraps modulo 2^32, which lets decryption subtract exactly what encryption
// added. With v = 32 and a, b and s all zero, the result is 512 + 32 + 0 + 1 = 545.
inline std::uint32_t Mix(std::uint32_t v, std::uint32_t a, std::uint32_t b, std::uint32_t s)
{
    return (v << 4) + (a ^ v) + b + ((v >> 5) ^ s);
}

// Four 32-bit lanes in one SIMD register (crypto/simd.h). Two of them side
// by side keep two independent dependency chains in flight, which is what
// fills the processor; kTeaParallelBlocks is their lane count.
typedef std::uint32_t LANES __attribute__((vector_size(16)));
constexpr std::size_t kLanes = 4;
constexpr std::size_t kGroups = kTeaParallelBlocks / kLanes;
// If the block count were not a multiple of four, the group functions would skip the remainder
// while their callers still advanced past it.
static_assert(kGroups * kLanes == kTeaParallelBlocks);

// Reads and writes exactly 64 bytes. On 32-bit x86 it may be built for SSE2, so it must be reached
// only after SimdAvailable returned true.
KOVRAND_SIMD_FUNCTION void EncryptGroup(const std::uint32_t *pdwKey, const std::uint8_t *pSrc,
                                        std::uint8_t *pDst)
{
    // Adding a scalar to a zero vector copies it into all four lanes.
    const LANES k0 = LANES{} + pdwKey[0], k1 = LANES{} + pdwKey[1];
    const LANES k2 = LANES{} + pdwKey[2], k3 = LANES{} + pdwKey[3];
    LANES v0[kGroups], v1[kGroups];
    for (std::size_t g = 0; g < kGroups; ++g)
        for (std::size_t l = 0; l < kLanes; ++l) {
            // Lane l of group g holds block 4g + l: group 1, lane 2 is block 6, at byte 48.
            const std::uint8_t *p = pSrc + kTeaBlockSize * (g * kLanes + l);
            v0[g][l] = LoadWord(p);
            v1[g][l] = LoadWord(p + 4);
        }
    std::uint32_t sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += kDelta;
        const LANES s = LANES{} + sum;
        // Every v0 is updated before any v1, because the second half-round reads the new v0 of its
        // own group.
        for (std::size_t g = 0; g < kGroups; ++g)
            v0[g] += (v1[g] << 4) + (k0 ^ v1[g]) + k1 + ((v1[g] >> 5) ^ s);
        for (std::size_t g = 0; g < kGroups; ++g)
            v1[g] += (v0[g] << 4) + (k2 ^ v0[g]) + k3 + ((v0[g] >> 5) ^ s);
    }
    for (std::size_t g = 0; g < kGroups; ++g)
        for (std::size_t l = 0; l < kLanes; ++l) {
            std::uint8_t *p = pDst + kTeaBlockSize * (g * kLanes + l);
            StoreWord(p, v0[g][l]);
            StoreWord(p + 4, v1[g][l]);
        }
}

KOVRAND_SIMD_FUNCTION void DecryptGroup(const std::uint32_t *pdwKey, const std::uint8_t *pSrc,
                                        std::uint8_t *pDst)
{
    const LANES k0 = LANES{} + pdwKey[0], k1 = LANES{} + pdwKey[1];
    const LANES k2 = LANES{} + pdwKey[2], k3 = LANES{} + pdwKey[3];
    LANES v0[kGroups], v1[kGroups];
    for (std::size_t g = 0; g < kGroups; ++g)
        for (std::size_t l = 0; l < kLanes; ++l) {
            const std::uint8_t *p = pSrc + kTeaBlockSize * (g * kLanes + l);
            v0[g][l] = LoadWord(p);
            v1[g][l] = LoadWord(p + 4);
        }
    // Decryption starts from the sum of the last encryption round and lowers it after use, so its
    // final round works with kDelta.
    std::uint32_t sum = kDecryptSum;
    for (int i = 0; i < 32; ++i) {
        const LANES s = LANES{} + sum;
        // The half-rounds run in reverse: v1 is restored first, since its mix was computed from
        // the v0 still at hand.
        for (std::size_t g = 0; g < kGroups; ++g)
            v1[g] -= (v0[g] << 4) + (k2 ^ v0[g]) + k3 + ((v0[g] >> 5) ^ s);
        for (std::size_t g = 0; g < kGroups; ++g)
            v0[g] -= (v1[g] << 4) + (k0 ^ v1[g]) + k1 + ((v1[g] >> 5) ^ s);
        sum -= kDelta;
    }
    for (std::size_t g = 0; g < kGroups; ++g)
        for (std::size_t l = 0; l < kLanes; ++l) {
            std::uint8_t *p = pDst + kTeaBlockSize * (g * kLanes + l);
            StoreWord(p, v0[g][l]);
            StoreWord(p + 4, v1[g][l]);
        }
}

} // namespace

void TeaKeyWords(const std::uint8_t *pKey, std::uint32_t *pdwKey)
{
    for (int j = 0; j < 4; ++j)
        pdwKey[j] = LoadLittle32(pKey + 4 * j);
}

void TeaEncryptBlock(const std::uint32_t *pdwKey, const std::uint8_t *pSrc, std::uint8_t *pDst)
{
    // Both words are loaded before anything is stored, so pSrc and pDst may be the same block, as
    // CBC and CFB encryption use it on their chain register.
    std::uint32_t v0 = LoadLittle32(pSrc), v1 = LoadLittle32(pSrc + 4), sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += kDelta;
        v0 += Mix(v1, pdwKey[0], pdwKey[1], sum);
        v1 += Mix(v0, pdwKey[2], pdwKey[3], sum);
    }
    StoreLittle32(pDst, v0);
    StoreLittle32(pDst + 4, v1);
}

void TeaDecryptBlock(const std::uint32_t *pdwKey, const std::uint8_t *pSrc, std::uint8_t *pDst)
{
    std::uint32_t v0 = LoadLittle32(pSrc), v1 = LoadLittle32(pSrc + 4), sum = kDecryptSum;
    for (int i = 0; i < 32; ++i) {
        // v1 must be undone before v0, whose mix depends on the restored v1.
        v1 -= Mix(v0, pdwKey[2], pdwKey[3], sum);
        v0 -= Mix(v1, pdwKey[0], pdwKey[1], sum);
        sum -= kDelta;
    }
    StoreLittle32(pDst, v0);
    StoreLittle32(pDst + 4, v1);
}

// A group is read whole before any of it is written, so pSrc may be pDst.
// Without SIMD registers every block goes alone: lanes of plain words would
// spill and run slower than the one-block function.
void TeaEncryptBlocks(const std::uint32_t *pdwKey, const std::uint8_t *pSrc, std::uint8_t *pDst,
                      std::size_t iBlocks)
{
    constexpr std::size_t kGroupBytes = kTeaParallelBlocks * kTeaBlockSize;
    // With SIMD, 20 blocks go as two groups of eight and then four single blocks; a count of zero
    // touches neither buffer.
    if (SimdAvailable())
        for (; iBlocks >= kTeaParallelBlocks;
             iBlocks -= kTeaParallelBlocks, pSrc += kGroupBytes, pDst += kGroupBytes)
            EncryptGroup(pdwKey, pSrc, pDst);
    for (; iBlocks != 0; --iBlocks, pSrc += kTeaBlockSize, pDst += kTeaBlockSize)
        TeaEncryptBlock(pdwKey, pSrc, pDst);
}

void TeaDecryptBlocks(const std::uint32_t *pdwKey, const std::uint8_t *pSrc, std::uint8_t *pDst,
                      std::size_t iBlocks)
{
    constexpr std::size_t kGroupBytes = kTeaParallelBlocks * kTeaBlockSize;
    if (SimdAvailable())
        for (; iBlocks >= kTeaParallelBlocks;
             iBlocks -= kTeaParallelBlocks, pSrc += kGroupBytes, pDst += kGroupBytes)
            DecryptGroup(pdwKey, pSrc, pDst);
    // Takes the tail of fewer than eight blocks, or the whole input when there are no SIMD
    // registers.
    for (; iBlocks != 0; --iBlocks, pSrc += kTeaBlockSize, pDst += kTeaBlockSize)
        TeaDecryptBlock(pdwKey, pSrc, pDst);
}

} // namespace kovrand::crypto
