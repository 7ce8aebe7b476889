// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/random_source.h"

namespace kovrand::emulator {

void CRandomSource::Seed(std::uint64_t qwSeed)
{
    m_Generator.emplace(qwSeed);
}

void CRandomSource::UseOsRandomness()
{
    m_Generator.reset();
}

void CRandomSource::Fill(std::uint8_t *pBuffer, std::size_t iLength)
{
    if (m_Generator) {
        for (std::size_t i = 0; i < iLength; ++i)
            pBuffer[i] = static_cast<std::uint8_t>((*m_Generator)() >> 56);
        return;
    }
    // A fresh device per call: nothing of the operating system's stream is
    // kept in the process between commands.
    std::random_device device;
    for (std::size_t i = 0; i < iLength; ++i)
        pBuffer[i] = static_cast<std::uint8_t>(device());
}

} // namespace kovrand::emulator
