// SPDX-License-Identifier: BSD-2-Clause
// The cipher engine in its three modes, both directions, beside the
// one-block-at-a-time path that the modes with independent blocks (ECB both
// ways, CBC and CFB decryption) no longer take.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "crypto/tea_cipher.h"
#include "support/bench_data.h"
#include "support/compared.h"

namespace kovrand::bench {

namespace {

using crypto::CTeaCipher;

// Sixteen characters listed one by one, with no terminating zero, so that sizeof kKey is the 16
// passed as the key length.
constexpr std::uint8_t kKey[16] = {'k', 'o', 'v', 'r', 'a', 'n', 'd', '-',
                                   'b', 'e', 'n', 'c', 'h', 'k', 'e', 'y'};
constexpr std::uint8_t kIV[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Key setup and the input pattern stay outside the timed loop. Decryption gets the same pattern
// bytes as encryption, not real ciphertext, and nothing checks the result.
void Engine(benchmark::State &state, int iMode, bool bEncrypt)
{
    const std::vector<std::uint8_t> input = PatternBytes(std::size_t(state.range(0)));
    std::vector<std::uint8_t> output(input.size());
    CTeaCipher cipher;
    cipher.Initialize(kKey, sizeof kKey, kIV, iMode, crypto::kPaddingCount);
    for (auto _ : state) {
        // Reset in every pass, so that none continues the chain from the last block of the pass
        // before.
        cipher.ResetChain();
        if (bEncrypt)
            cipher.Encrypt(input.data(), output.data(), std::uint32_t(input.size()));
        else
            cipher.Decrypt(input.data(), output.data(), std::uint32_t(input.size()));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// Block by block through the public one-block functions, as the engine
// itself worked before it took independent blocks together.
void OneBlock(benchmark::State &state, int iMode, bool bEncrypt)
{
    const std::vector<std::uint8_t> input = PatternBytes(std::size_t(state.range(0)));
    std::vector<std::uint8_t> output(input.size());
    CTeaCipher cipher;
    cipher.Initialize(kKey, sizeof kKey, kIV, iMode, crypto::kPaddingCount);
    for (auto _ : state) {
        // The chain block starts again from kIV on each pass; CBC and CFB replace it with every
        // block, and ECB leaves it unused.
        std::uint8_t abChain[8];
        std::memcpy(abChain, kIV, sizeof abChain);
        // The size must be a multiple of 8, or the last step would run past both buffers; 1 << 20
        // bytes make 131072 blocks.
        for (std::size_t i = 0; i < input.size(); i += 8) {
            const std::uint8_t *pIn = &input[i];
            std::uint8_t *pOut = &output[i];
            std::uint8_t abWork[8];
            // Only ECB looks at bEncrypt. The CBC and CFB branches decrypt whatever it says, so
            // they are registered with false.
            if (iMode == crypto::kModeEcb) {
                bEncrypt ? cipher.EncryptBlock(pIn, pOut) : cipher.DecryptBlock(pIn, pOut);
            } else if (iMode == crypto::kModeCbc) {
                cipher.DecryptBlock(pIn, abWork);
                for (int j = 0; j < 8; ++j)
                    pOut[j] = abWork[j] ^ abChain[j];
                // The ciphertext block just read is the next block's chain value, so it is saved
                // after the XOR has used the old one.
                std::memcpy(abChain, pIn, 8);
            } else {
                // CFB runs the cipher forwards even to decrypt: the previous ciphertext block is
                // encrypted, and the result XORed with the current one gives the plaintext.
                cipher.EncryptBlock(abChain, abWork);
                for (int j = 0; j < 8; ++j)
                    pOut[j] = abWork[j] ^ pIn[j];
                std::memcpy(abChain, pIn, 8);
            }
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK_CAPTURE(Engine, ecb_encrypt, crypto::kModeEcb, true)
    ->Name("Cipher/ECB/Encrypt")
    ->Arg(64)
    ->Arg(1024)
    ->Arg(1 << 20)
    ->Apply(Compared);
BENCHMARK_CAPTURE(Engine, ecb_decrypt, crypto::kModeEcb, false)
    ->Name("Cipher/ECB/Decrypt")
    ->Arg(64)
    ->Arg(1024)
    ->Arg(1 << 20)
    ->Apply(Compared);
BENCHMARK_CAPTURE(Engine, cbc_encrypt, crypto::kModeCbc, true)
    ->Name("Cipher/CBC/Encrypt")
    ->Arg(64)
    ->Arg(1 << 20)
    ->Apply(Compared);
BENCHMARK_CAPTURE(Engine, cbc_decrypt, crypto::kModeCbc, false)
    ->Name("Cipher/CBC/Decrypt")
    ->Arg(64)
    ->Arg(1 << 20)
    ->Apply(Compared);
BENCHMARK_CAPTURE(Engine, cfb_encrypt, crypto::kModeCfb, true)
    ->Name("Cipher/CFB/Encrypt")
    ->Arg(64)
    ->Arg(1 << 20)
    ->Apply(Compared);
BENCHMARK_CAPTURE(Engine, cfb_decrypt, crypto::kModeCfb, false)
    ->Name("Cipher/CFB/Decrypt")
    ->Arg(64)
    ->Arg(1 << 20)
    ->Apply(Compared);

// Compare these with the Cipher rows of the same mode at 1 << 20. CBC and CFB encryption have no
// row here, as each block there needs the ciphertext of the one before.
BENCHMARK_CAPTURE(OneBlock, ecb_encrypt, crypto::kModeEcb, true)
    ->Name("OneBlock/ECB/Encrypt")
    ->Arg(1 << 20)
    ->Apply(Compared);
BENCHMARK_CAPTURE(OneBlock, ecb_decrypt, crypto::kModeEcb, false)
    ->Name("OneBlock/ECB/Decrypt")
    ->Arg(1 << 20)
    ->Apply(Compared);
BENCHMARK_CAPTURE(OneBlock, cbc_decrypt, crypto::kModeCbc, false)
    ->Name("OneBlock/CBC/Decrypt")
    ->Arg(1 << 20)
    ->Apply(Compared);
BENCHMARK_CAPTURE(OneBlock, cfb_decrypt, crypto::kModeCfb, false)
    ->Name("OneBlock/CFB/Decrypt")
    ->Arg(1 << 20)
    ->Apply(Compared);

} // namespace kovrand::bench
