// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/simd.h"

namespace kovrand::crypto {

// Settles the answer at compile time where the target fixes it; otherwise 32-bit x86 asks the
// processor once and keeps the result.
bool SimdAvailable()
{
#if defined(__x86_64__) || defined(__SSE2__) || defined(__ARM_NEON) || defined(__aarch64__)
    return true;
#elif defined(__i386__)
    static const bool s_bSse2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2") != 0;
    }();
    return s_bSse2;
#else
    return false;
#endif
}

} // namespace kovrand::crypto
