// SPDX-License-Identifier: BSD-2-Clause
// GUID text as the directory operations take it from callers. A text that
// converts must convert the same after a round trip through the canonical
// form, and nothing may be read past its terminator or written past the
// 16 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fs/guid_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t iSize)
{
    const std::string strText(reinterpret_cast<const char *>(pData),
                              iSize); // cut at a zero byte below
    std::uint8_t abGuid[16] = {};
    if (!kovrand::fs::ParseGuidText(strText.c_str(), abGuid))
        return 0;
    char szCanonical[40];
    std::snprintf(szCanonical, sizeof szCanonical,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  abGuid[3], abGuid[2], abGuid[1], abGuid[0], abGuid[5], abGuid[4], abGuid[7],
                  abGuid[6], abGuid[8], abGuid[9], abGuid[10], abGuid[11], abGuid[12], abGuid[13],
                  abGuid[14], abGuid[15]);
    std::uint8_t abAgain[16] = {};
    if (!kovrand::fs::ParseGuidText(szCanonical, abAgain) ||
        std::memcmp(abGuid, abAgain, sizeof abGuid) != 0) {
        std::fprintf(stderr, "GUID text does not survive its canonical form: %s\n", szCanonical);
        std::abort();
    }
    return 0;
}
