// SPDX-License-Identifier: BSD-2-Clause
// The TEA entry point on the host and its two parts: the cipher alone
// (Cipher/ECB/.../1024 in cipher_bench.cpp) and the hexadecimal text. The
// token-backed kovr_TEA is measured with the exchanges (Live/TokenTEA1KiB
// and its companions in exchange_bench.cpp).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/hex.h"
#include "kovrandapi.h"
#include "support/bench_data.h"
#include "support/compared.h"

namespace kovrand::bench {

namespace {

// Sixteen characters and a terminating zero; the calls pass 16 as the length, so the zero stays
// out of the key.
constexpr char kKeyText[] = "kovrand-benchkey";

void TeaEncrypt(benchmark::State &state)
{
    const std::vector<std::uint8_t> plain = PatternBytes(std::size_t(state.range(0)));
    const std::int32_t iLength = std::int32_t(plain.size());
    // Two hexadecimal digits for each byte, 16 more for one extra 8-byte block, and a terminator:
    // 2 * 1024 + 17 = 2065 characters for the registered size.
    std::vector<char> text(2 * plain.size() + 17);
    std::uint32_t uOut = 0;
    for (auto _ : state) {
        if (TEA(TEA_ENCRYPT, kKeyText, 16, plain.data(), &iLength, text.data(), &uOut) != KOVR_OK) {
            // SkipWithError does not leave the function by itself, so the return is needed to end
            // the run at the first refusal.
            state.SkipWithError("TEA refused to encrypt");
            return;
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// The text to decrypt is made once before the timed loop, with the same key, so that only the way
// back is measured.
void TeaDecrypt(benchmark::State &state)
{
    const std::vector<std::uint8_t> plain = PatternBytes(std::size_t(state.range(0)));
    const std::int32_t iPlain = std::int32_t(plain.size());
    std::vector<char> text(2 * plain.size() + 17);
    std::uint32_t uText = 0;
    if (TEA(TEA_ENCRYPT, kKeyText, 16, plain.data(), &iPlain, text.data(), &uText) != KOVR_OK) {
        state.SkipWithError("TEA refused to encrypt");
        return;
    }
    // The text length that encryption reported goes back in as the input length, which TEA takes
    // as a signed number by pointer.
    const std::int32_t iText = std::int32_t(uText);
    std::vector<std::uint8_t> back(plain.size() + 8);
    std::uint32_t uOut = 0;
    for (auto _ : state) {
        if (TEA(TEA_DECRYPT, kKeyText, 16, text.data(), &iText, back.data(), &uOut) != KOVR_OK) {
            state.SkipWithError("TEA refused to decrypt");
            return;
        }
        benchmark::DoNotOptimize(back.data());
    }
    // Counts plain bytes and not text characters, so the rate stands directly beside that of
    // TeaEncrypt.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void HexEncode(benchmark::State &state)
{
    const std::vector<std::uint8_t> data = PatternBytes(std::size_t(state.range(0)));
    std::string strText(2 * data.size() + 1, '\0');
    for (auto _ : state) {
        crypto::HexEncode(data.data(), data.size(), strText.data());
        benchmark::DoNotOptimize(strText.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// The text is encoded once, untimed. The decoder is given the number of bytes to produce, 1024,
// and not the 2048 digits it reads.
void HexDecode(benchmark::State &state)
{
    const std::vector<std::uint8_t> data = PatternBytes(std::size_t(state.range(0)));
    std::string strText(2 * data.size() + 1, '\0');
    crypto::HexEncode(data.data(), data.size(), strText.data());
    std::vector<std::uint8_t> back(data.size());
    for (auto _ : state) {
        if (!crypto::HexDecode(strText.data(), back.size(), back.data())) {
            state.SkipWithError("the text did not decode");
            return;
        }
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

} // namespace

// These four run on 1024 bytes, a size at which the cipher alone is also measured, so whole and
// parts can be compared.
BENCHMARK(TeaEncrypt)->Name("TEA/Encrypt")->Arg(1024)->Apply(Compared);
BENCHMARK(TeaDecrypt)->Name("TEA/Decrypt")->Arg(1024)->Apply(Compared);
BENCHMARK(HexEncode)->Name("Hex/Encode")->Arg(1024)->Apply(Compared);
BENCHMARK(HexDecode)->Name("Hex/Decode")->Arg(1024)->Apply(Compared);

} // namespace kovrand::bench
