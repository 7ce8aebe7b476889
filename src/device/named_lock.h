// SPDX-License-Identifier: BSD-2-Clause
// The per-slot lock. It holds a name and nothing else: taking it neither
// waits nor excludes anyone. Tokens are protected from other programs by the
// exclusive open of their HID interface alone; the calls around every
// exchange stay so that the sequence is the same as a working lock's.
#pragma once

#include <string>

namespace kovrand::device {

class CNamedLock {
public:
    virtual ~CNamedLock() = default;
    void Create(const char *szName) { m_strName = szName; }
    bool Lock() { return true; }
    bool Unlock() { return true; }
    const std::string &GetName() const { return m_strName; }

private:
    std::string m_strName;
};

} // namespace kovrand::device
