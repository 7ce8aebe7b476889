// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/random_source.h"

#if defined(__linux__)
#include <sys/random.h>

#include <cerrno>
#endif

namespace kovrand::emulator {

void CRandomSource::Seed(std::uint64_t qwSeed) { m_Generator.emplace(qwSeed); }

void CRandomSource::UseOsRandomness() { m_Generator.reset(); }

void CRandomSource::Fill(std::uint8_t *pBuffer, std::size_t iLength)
{
    if (m_Generator) {
        for (std::size_t i = 0; i < iLength; ++i)
            pBuffer[i] = static_cast<std::uint8_t>((*m_Generator)() >> 56);
        return;
    }
    // Asked afresh per call: nothing of the operating system's stream is
    // kept in the process between commands.
#if defined(__linux__)
    // The kernel's pool: one call, and threads on other tokens are not held
    // up (the processor's random instruction, which std::random_device
    // takes, is one resource for the whole machine and slow in a VM).
    while (iLength > 0) {
        const ssize_t iGot = ::getrandom(pBuffer, iLength, 0);
        if (iGot < 0 && errno == EINTR)
            continue;
        if (iGot <= 0)
            break;
        pBuffer += iGot;
        iLength -= static_cast<std::size_t>(iGot);
    }
    if (iLength == 0)
        return;
#endif
    std::random_device device;
    for (std::size_t i = 0; i < iLength; ++i)
        pBuffer[i] = static_cast<std::uint8_t>(device());
}

} // namespace kovrand::emulator
