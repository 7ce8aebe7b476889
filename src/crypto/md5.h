// SPDX-License-Identifier: BSD-2-Clause
// MD5 (RFC 1321) with the three steps of the reference design, plus access
// to the chaining value so that a computation can be handed over half way:
// HMAC-MD5's inner and outer states are such values, and the token continues
// MD5 from them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovrand::crypto {

constexpr std::size_t kMd5DigestSize = 16;
constexpr std::size_t kMd5BlockSize = 64;

struct MD5_CONTEXT {
    std::uint32_t adwCount[2]; // bits absorbed, low word first (wraps at 2^64)
    std::uint32_t adwState[4]; // chaining words A, B, C, D
    std::uint8_t abBuffer[kMd5BlockSize];
};

void Md5Init(MD5_CONTEXT &context);
void Md5Update(MD5_CONTEXT &context, const void *pInput, std::size_t iLength);
void Md5Final(MD5_CONTEXT &context, std::uint8_t *pDigest);

// The chaining words as 16 bytes, encoded like a digest.
void Md5GetState(const MD5_CONTEXT &context, std::uint8_t *pState);
// Starts a context from a chaining value after iBytesAbsorbed bytes (a
// multiple of the block size).
void Md5SetState(MD5_CONTEXT &context, const std::uint8_t *pState, std::uint64_t iBytesAbsorbed);

// One-shot digest.
void Md5Digest(const void *pInput, std::size_t iLength, std::uint8_t *pDigest);

// HMAC-MD5 (RFC 2104); the two states may be null.
void HmacMd5(const void *pText, std::size_t iTextLen, const void *pKey, std::size_t iKeyLen,
             std::uint8_t *pInnerState, std::uint8_t *pOuterState, std::uint8_t *pDigest);

} // namespace kovrand::crypto
