// SPDX-License-Identifier: BSD-2-Clause
// MD5 and HMAC-MD5 of the library beside OpenSSL's, in the same run, so
// that the report can give the ratio of the two on the same machine state.
#include <benchmark/benchmark.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "crypto/md5.h"
#include "kovrandapi.h"
#include "support/bench_data.h"
#include "support/compared.h"

namespace kovrand::bench {

namespace {

constexpr std::uint8_t kHmacKey[16] = {0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
                                       0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b};
constexpr std::size_t kHmacMessage = 64;

void Md5Library(benchmark::State &state)
{
    const std::vector<std::uint8_t> input = PatternBytes(std::size_t(state.range(0)));
    std::uint8_t abDigest[16];
    for (auto _ : state) {
        MD5_Hash(input.data(), std::uint32_t(input.size()), abDigest);
        benchmark::DoNotOptimize(abDigest);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// The digest is fetched once and the context reused: the fastest way the
// EVP interface offers, so the comparison does not charge OpenSSL for its
// provider lookup.
void Md5OpenSsl(benchmark::State &state)
{
    const std::vector<std::uint8_t> input = PatternBytes(std::size_t(state.range(0)));
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "MD5", nullptr),
                                                       EVP_MD_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!md || !ctx) {
        state.SkipWithError("OpenSSL offers no MD5");
        return;
    }
    std::uint8_t abDigest[EVP_MAX_MD_SIZE];
    unsigned int uLength = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex2(ctx.get(), md.get(), nullptr);
        EVP_DigestUpdate(ctx.get(), input.data(), input.size());
        EVP_DigestFinal_ex(ctx.get(), abDigest, &uLength);
        benchmark::DoNotOptimize(abDigest);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void HmacMd5Library(benchmark::State &state)
{
    const std::vector<std::uint8_t> message = PatternBytes(kHmacMessage);
    std::uint8_t abDigest[16];
    for (auto _ : state) {
        MD5_HMAC(message.data(), std::uint32_t(message.size()), kHmacKey, sizeof kHmacKey, nullptr,
                 nullptr, abDigest);
        benchmark::DoNotOptimize(abDigest);
    }
}

// One MAC object and context for the run; every call sets the key again,
// as a caller with a fresh key per message would.
void HmacMd5OpenSsl(benchmark::State &state)
{
    const std::vector<std::uint8_t> message = PatternBytes(kHmacMessage);
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                          EVP_MAC_free);
    if (!mac) {
        state.SkipWithError("OpenSSL offers no HMAC");
        return;
    }
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()),
                                                                  EVP_MAC_CTX_free);
    char szDigest[] = "MD5";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, szDigest, 0),
        OSSL_PARAM_construct_end()};
    std::uint8_t abDigest[EVP_MAX_MD_SIZE];
    std::size_t iLength = 0;
    for (auto _ : state) {
        EVP_MAC_init(ctx.get(), kHmacKey, sizeof kHmacKey, params);
        EVP_MAC_update(ctx.get(), message.data(), message.size());
        EVP_MAC_final(ctx.get(), abDigest, &iLength, sizeof abDigest);
        benchmark::DoNotOptimize(abDigest);
    }
}

} // namespace

BENCHMARK(Md5Library)->Name("MD5/kovrand")->Arg(64)->Arg(1024)->Arg(1 << 20)->Apply(Compared);
BENCHMARK(Md5OpenSsl)->Name("MD5/OpenSSL")->Arg(64)->Arg(1024)->Arg(1 << 20)->Apply(Compared);
BENCHMARK(HmacMd5Library)->Name("HMAC_MD5/kovrand")->Apply(Compared);
BENCHMARK(HmacMd5OpenSsl)->Name("HMAC_MD5/OpenSSL")->Apply(Compared);

} // namespace kovrand::bench
