// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/md5.h"

#include <cstring>

#include "crypto/byte_order.h"
#include "crypto/secure_wipe.h"

namespace kovrand::crypto {

namespace {

// The count s must lie in 1 to 31, since a shift by 32 is undefined; the steps use 4 to 23.
// Rotl(0x80000001, 4) gives 0x00000018.
inline std::uint32_t Rotl(std::uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

// Round functions F, H and I in the forms that compile to the fewest
// operations. Each step is bound by its chain through b: the message word
// and the constant are added to a first, off that chain, so that only the
// round function, one addition, the rotation and the last addition wait
// for the new b.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The parity of three bits: 1, 1, 0 gives 0 and 1, 1, 1 gives 1.
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Computes a = b + Rotl(a + f(b, c, d) + x + t, s), modulo 2^32. It expands to three statements
// and names its arguments more than once, so it must not be the body of an if without braces, nor
// be given arguments with side effects.
#define MD5_STEP(f, a, b, c, d, x, t, s)                                                           \
    (a) += (x) + std::uint32_t(t);                                                                 \
    (a) += f((b), (c), (d));                                                                       \
    (a) = Rotl((a), (s)) + (b)
// G(b, c, d) = (b & d) | (c & ~d): the two halves share no bit, so the OR is
// an addition, and the half without b joins the early sum.
#define MD5_STEP_G(a, b, c, d, x, t, s)                                                            \
    (a) += (x) + std::uint32_t(t) + ((c) & ~(d));                                                  \
    (a) += (b) & (d);                                                                              \
    (a) = Rotl((a), (s)) + (b)

// Folds iBlocks consecutive 64-byte blocks into pState; with 0 blocks the state is unchanged. The
// words are loaded byte by byte, so pBlock needs no alignment.
void Compress(std::uint32_t *pState, const std::uint8_t *pBlock, std::size_t iBlocks)
{
    // The state stays in locals across all blocks and is written back once, after the loop.
    std::uint32_t a = pState[0], b = pState[1], c = pState[2], d = pState[3];
    for (; iBlocks != 0; --iBlocks, pBlock += kMd5BlockSize) {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = LoadLittle32(pBlock + 4 * i);
        // Kept for the additions at the end of the block.
        const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        // The four values are never moved between variables; the argument order turns by one place
        // per step instead, and is back at a, b, c, d after four steps. This round takes the words
        // in order, 0 to 15.
        MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

        // The word index starts at 1 and grows by 5 modulo 16: 1, 6, 11, 0, 5 and so on, so each
        // word is used once.
        MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5);
        MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9);
        MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14);
        MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20);
        MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5);
        MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9);
        MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14);
        MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20);
        MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5);
        MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9);
        MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14);
        MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20);
        MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5);
        MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9);
        MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14);
        MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20);

        // Here the index starts at 5 and grows by 3 modulo 16: 5, 8, 11, 14, 1.
        MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

        // Here the index starts at 0 and grows by 7 modulo 16: 0, 7, 14, 5, 12.
        MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

        // Adding the state from before the block keeps the steps from simply being run backwards;
        // the sums are the input state of the next block.
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    pState[0] = a;
    pState[1] = b;
    pState[2] = c;
    pState[3] = d;
}

#undef MD5_STEP
#undef MD5_STEP_G
#undef MD5_F
#undef MD5_H
#undef MD5_I

// The low word comes first: counts of 8 and 1 mean 2^32 + 8 bits.
std::uint64_t BitCount(const MD5_CONTEXT &context)
{
    return std::uint64_t(context.adwCount[1]) << 32 | context.adwCount[0];
}

void SetBitCount(MD5_CONTEXT &context, std::uint64_t iBits)
{
    context.adwCount[0] = std::uint32_t(iBits);
    context.adwCount[1] = std::uint32_t(iBits >> 32);
}

} // namespace

// The buffer needs no clearing, because a count of 0 says that none of its bytes are in use.
void Md5Init(MD5_CONTEXT &context)
{
    context.adwCount[0] = context.adwCount[1] = 0;
    context.adwState[0] = 0x67452301;
    context.adwState[1] = 0xefcdab89;
    context.adwState[2] = 0x98badcfe;
    context.adwState[3] = 0x10325476;
}

void Md5Update(MD5_CONTEXT &context, const void *pInput, std::size_t iLength)
{
    // Leaves before pInput is used, so a null pointer with length 0 is fine.
    if (iLength == 0)
        return;
    const auto *p = static_cast<const std::uint8_t *>(pInput);
    std::uint64_t iBits = BitCount(context);
    // The number of bytes waiting in the buffer is not stored but follows from the count: after 70
    // bytes, 560 bits, it is 6. It must be taken from the old count, before the next line raises
    // it.
    std::size_t iHave = std::size_t(iBits / 8) % kMd5BlockSize;
    SetBitCount(context, iBits + std::uint64_t(iLength) * 8);

    if (iHave != 0) {
        // Tops up a partly filled block first. With 6 bytes waiting and 200 new ones, 58 complete
        // the buffer, 128 go through as two whole blocks and 14 are left waiting.
        const std::size_t iTake = iLength < kMd5BlockSize - iHave ? iLength : kMd5BlockSize - iHave;
        std::memcpy(context.abBuffer + iHave, p, iTake);
        p += iTake;
        iLength -= iTake;
        iHave += iTake;
        if (iHave < kMd5BlockSize)
            return;
        Compress(context.adwState, context.abBuffer, 1);
    }
    const std::size_t iBlocks = iLength / kMd5BlockSize;
    if (iBlocks != 0) {
        // Whole blocks are read straight from the caller's memory, without a copy through the
        // buffer.
        Compress(context.adwState, p, iBlocks);
        p += iBlocks * kMd5BlockSize;
        iLength -= iBlocks * kMd5BlockSize;
    }
    // Any earlier partial block has been compressed by now, so the rest goes to the start of the
    // buffer.
    if (iLength != 0)
        std::memcpy(context.abBuffer, p, iLength);
}

void Md5Final(MD5_CONTEXT &context, std::uint8_t *pDigest)
{
    // Taken before the padding, which Md5Update adds to the count as well; the message length must
    // not include it.
    const std::uint64_t iBits = BitCount(context);
    std::uint8_t abLength[8];
    for (int i = 0; i < 8; ++i)
        abLength[i] = std::uint8_t(iBits >> (8 * i));

    static const std::uint8_t abPadding[kMd5BlockSize] = {0x80};
    const std::size_t iHave = std::size_t(iBits / 8) % kMd5BlockSize;
    // Pads to 56 bytes modulo 64, which leaves room for the 8 length bytes. With 6 bytes waiting
    // the padding is 50; with 56 it is 64 and runs into a further block. It is at least 1, so the
    // 0x80 byte always goes in, and at most 64, the size of abPadding.
    const std::size_t iPad = iHave < 56 ? 56 - iHave : 120 - iHave;
    Md5Update(context, abPadding, iPad);
    // These 8 bytes complete the last block, so the state is now the digest. The context needs
    // Md5Init before it takes another message.
    Md5Update(context, abLength, 8);
    Md5GetState(context, pDigest);
}

// Covers only the blocks compressed so far; bytes still waiting in the buffer are not part of it.
void Md5GetState(const MD5_CONTEXT &context, std::uint8_t *pState)
{
    for (int i = 0; i < 4; ++i)
        StoreLittle32(pState + 4 * i, context.adwState[i]);
}

// Resumes from a state saved by Md5GetState. The buffer is not restored, so iBytesAbsorbed must be
// a multiple of 64; otherwise the next update would count stale buffer bytes as message.
void Md5SetState(MD5_CONTEXT &context, const std::uint8_t *pState, std::uint64_t iBytesAbsorbed)
{
    for (int i = 0; i < 4; ++i)
        context.adwState[i] = LoadLittle32(pState + 4 * i);
    SetBitCount(context, iBytesAbsorbed * 8);
}

void Md5Digest(const void *pInput, std::size_t iLength, std::uint8_t *pDigest)
{
    MD5_CONTEXT context;
    Md5Init(context);
    Md5Update(context, pInput, iLength);
    Md5Final(context, pDigest);
}

// Hashes the inner key block and the text, then the outer key block and that result. Either state
// pointer may be null when the caller does not want that state.
void HmacMd5(const void *pText, std::size_t iTextLen, const void *pKey, std::size_t iKeyLen,
             std::uint8_t *pInnerState, std::uint8_t *pOuterState, std::uint8_t *pDigest)
{
    std::uint8_t abKeyDigest[kMd5DigestSize];
    // A key of exactly 64 bytes is used as it is; one of 65 is replaced by its 16-byte digest.
    if (iKeyLen > kMd5BlockSize) {
        Md5Digest(pKey, iKeyLen, abKeyDigest);
        pKey = abKeyDigest;
        iKeyLen = kMd5DigestSize;
    }
    std::uint8_t abInner[kMd5BlockSize], abOuter[kMd5BlockSize];
    // Filling first and then XORing the key in has the effect of padding the key with zeros:
    // positions past its end keep the plain fill value.
    std::memset(abInner, 0x36, sizeof abInner);
    std::memset(abOuter, 0x5c, sizeof abOuter);
    const auto *pKeyBytes = static_cast<const std::uint8_t *>(pKey);
    for (std::size_t i = 0; i < iKeyLen; ++i) {
        abInner[i] ^= pKeyBytes[i];
        abOuter[i] ^= pKeyBytes[i];
    }

    MD5_CONTEXT context;
    Md5Init(context);
    Md5Update(context, abInner, sizeof abInner);
    // Exactly one block has been absorbed, so nothing waits in the buffer and these 16 bytes are
    // enough to resume with Md5SetState and a count of 64.
    if (pInnerState != nullptr)
        Md5GetState(context, pInnerState);
    Md5Update(context, pText, iTextLen);
    // pDigest holds the inner digest for now; the outer pass reads it from there and then
    // overwrites it.
    Md5Final(context, pDigest);

    Md5Init(context);
    Md5Update(context, abOuter, sizeof abOuter);
    if (pOuterState != nullptr)
        Md5GetState(context, pOuterState);
    Md5Update(context, pDigest, kMd5DigestSize);
    Md5Final(context, pDigest);

    // The key blocks are key material.
    SecureWipe(abInner, sizeof abInner);
    SecureWipe(abOuter, sizeof abOuter);
    // Holds the hashed key only if the key was longer than a block, but is wiped in either case.
    SecureWipe(abKeyDigest, sizeof abKeyDigest);
}

} // namespace kovrand::crypto
