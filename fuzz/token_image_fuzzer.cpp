// SPDX-License-Identifier: BSD-2-Clause
// The virtual token's image loader on any bytes: a file that is refused
// raises CTokenImageError and nothing else; a file that loads encodes back
// to exactly the same bytes (the loader accepts one form per state) and
// makes a token that works. Inputs whose first byte is odd get their
// checksum mended first, so that the fuzzer reaches the body's parser.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "emulator/crc32.h"
#include "emulator/token_image.h"
#include "emulator/virtual_token.h"

using namespace kovrand::emulator;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t iSize)
{
    if (iSize == 0)
        return 0;
    std::vector<std::uint8_t> image(pData + 1, pData + iSize);
    if ((pData[0] & 1) != 0 && image.size() >= 4) {
        const std::uint32_t dwCrc = Crc32(image.data(), image.size() - 4);
        for (int i = 0; i < 4; ++i)
            image[image.size() - 4 + i] = std::uint8_t(dwCrc >> (8 * i));
    }
    TOKEN_STATE state;
    try {
        state = DecodeTokenImage(image.data(), image.size(), "fuzz input");
    } catch (const CTokenImageError &) {
        return 0;
    }
    if (EncodeTokenImage(state) != image) {
        std::fprintf(stderr, "an image that loads does not encode back to itself\n");
        std::abort();
    }
    // The loaded state drives the firmware model: a status query and a read.
    CVirtualToken token(state);
    TokenFrame request{};
    request[1] = 0x04;
    request[68] = 0x04;
    token.Process(request);
    request = {};
    request[1] = 0x05;
    request[2] = 1;
    request[68] = 0x05 ^ 1;
    if (token.Process(request)[1] != 0x5A) {
        std::fprintf(stderr, "a loaded token does not read its memory\n");
        std::abort();
    }
    return 0;
}
