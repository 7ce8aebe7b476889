// SPDX-License-Identifier: BSD-2-Clause
// The 8-byte code that stands for a PIN on the wire, held only as long as
// the command that carries it and wiped afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/secure_wipe.h"
#include "device/hid_token_device.h"

namespace kovrand::security {

class CPinCode {
public:
    // A null pPin stands for the empty PIN (iPinLen must then be 0).
    CPinCode(const void *pPin, std::size_t iPinLen)
    {
        device::PinToCode(pPin != nullptr ? pPin : "", pPin != nullptr ? iPinLen : 0, m_abCode);
    }
    ~CPinCode() { crypto::SecureWipe(m_abCode, sizeof m_abCode); }
    CPinCode(const CPinCode &) = delete;
    CPinCode &operator=(const CPinCode &) = delete;

    const std::uint8_t *Bytes() const { return m_abCode; }

private:
    std::uint8_t m_abCode[device::kCodeSize];
};

} // namespace kovrand::security
