// SPDX-License-Identifier: BSD-2-Clause
// Hexadecimal ciphertext text: HexDecode alone, and TEA decryption of the
// text (which decodes it, deciphers and takes the padding off). Decoding
// succeeds exactly for uppercase digits and gives the same text back when
// encoded; decryption writes at most half the text into a buffer of exactly
// that size and reports a length that fits it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypto/hex.h"
#include "kovrandapi.h"

namespace {

[[noreturn]] void Fail(const char *szWhat)
{
    std::fprintf(stderr, "%s\n", szWhat);
    std::abort();
}

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t iSize)
{
    // Exactly the caller's bytes on the heap, no terminator: a read past the
    // given length is a finding.
    const std::vector<char> text(pData, pData + iSize);
    const std::size_t nBytes = iSize / 2;
    std::vector<std::uint8_t> decoded(nBytes);
    bool bAllDigits = true;
    for (std::size_t i = 0; i < 2 * nBytes; ++i)
        bAllDigits = bAllDigits && IsUpperHex(text[i]);
    const bool bDecoded = kovrand::crypto::HexDecode(text.data(), nBytes, decoded.data());
    if (bDecoded != bAllDigits)
        Fail("HexDecode accepts what is not uppercase hexadecimal, or refuses what is");
    if (bDecoded && nBytes > 0) {
        std::vector<char> again(2 * nBytes + 1);
        kovrand::crypto::HexEncode(decoded.data(), nBytes, again.data());
        if (std::memcmp(again.data(), text.data(), 2 * nBytes) != 0 || again[2 * nBytes] != 0)
            Fail("hexadecimal text does not survive decoding and encoding");
    }

    const char szKey[] = "fuzzing key 0123";
    const std::int32_t iLen = std::int32_t(iSize);
    std::uint32_t uOut = 0xDEADBEEF;
    std::vector<std::uint8_t> plain(nBytes);
    const KOVR_STATUS status = TEA(TEA_DECRYPT, szKey, 16, iSize == 0 ? nullptr : text.data(),
                                   &iLen, nBytes == 0 ? nullptr : plain.data(), &uOut);
    if (status == KOVR_OK && uOut > nBytes)
        Fail("TEA reports more plaintext than half the text");
    if (status != KOVR_OK && status != KOVR_E_INVALID_ARG)
        Fail("TEA answers with a status it does not have");
    if (status == KOVR_OK && nBytes > 0 && (!bDecoded || iSize % 16 != 0))
        Fail("TEA decrypts text that is not whole blocks of uppercase hexadecimal");
    return 0;
}
