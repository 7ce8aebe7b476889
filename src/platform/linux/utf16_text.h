// SPDX-License-Identifier: BSD-2-Clause
// Strings from sysfs are UTF-8; the device layer takes HID strings as
// UTF-16LE, as the Windows HID services deliver them.
#pragma once

#include <cstddef>
#include <string_view>

namespace kovrand::platform::hidraw {

// Writes svText as zero-terminated UTF-16LE into pBuffer of iSize bytes,
// never past it: a text that does not fit is cut at a character boundary.
// Invalid UTF-8 becomes U+FFFD. False only when not even the terminator fits.
bool Utf8ToUtf16Le(std::string_view svText, void *pBuffer, std::size_t iSize);

} // namespace kovrand::platform::hidraw
