// Clearing secrets (codes, keys, key blocks) in a way the compiler keeps.
#pragma once

#include <cstddef>

namespace kovrand::crypto {

inline void SecureWipe(void *pData, std::size_t iLength)
{
    volatile unsigned char *p = static_cast<volatile unsigned char *>(pData);
    while (iLength-- != 0)
        *p++ = 0;
}

} // namespace kovrand::crypto
