// SPDX-License-Identifier: BSD-2-Clause
// Clearing secrets (codes, keys, key blocks) in a way the compiler keeps.
#pragma once

#include <cstddef>
#include <cstring>

namespace kovrand::crypto {

inline void SecureWipe(void *pData, std::size_t iLength)
{
#if defined(__GNUC__) || defined(__clang__)
    // A plain memset runs at memory speed; the empty statement after it
    // claims to read the memory, so the stores cannot be dropped as dead.
    std::memset(pData, 0, iLength);
    __asm__ __volatile__("" : : "r"(pData) : "memory");
#else
    volatile unsigned char *p = static_cast<volatile unsigned char *>(pData);
    while (iLength-- != 0)
        *p++ = 0;
#endif
}

} // namespace kovrand::crypto
