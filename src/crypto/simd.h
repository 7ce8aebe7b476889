// SPDX-License-Identifier: BSD-2-Clause
// The vector code of the cryptography: GCC and Clang vector types, which
// become SIMD instructions where the target has them and scalar code where
// it has not. The vector functions take and return no vectors by value, so
// targets without SIMD registers see no ABI difference.
//
// 32-bit x86 builds for processors without SSE2 by default, where vector
// code would be slower than plain code; there the vector functions are
// built for SSE2 (with the stack realigned on entry, since callers need not
// keep it aligned) and used only when the processor has it.
#pragma once

#if defined(__i386__) && !defined(__SSE2__)
#define KOVRAND_SIMD_FUNCTION __attribute__((target("sse2"), force_align_arg_pointer))
#else
#define KOVRAND_SIMD_FUNCTION
#endif

namespace kovrand::crypto {

// True when the vector functions run on SIMD registers: always on x86-64
// and ARM with NEON, on 32-bit x86 when the processor has SSE2, never
// elsewhere (the callers then take their plain paths).
bool SimdAvailable();

} // namespace kovrand::crypto
