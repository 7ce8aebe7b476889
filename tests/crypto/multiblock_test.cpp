// SPDX-License-Identifier: BSD-2-Clause
// The engine's fast paths (several blocks at once: ECB both ways, CBC and
// CFB decryption) against the one-block path they replace: the cipher's own
// EncryptBlock and DecryptBlock walked block by block, over block counts on
// both sides of every group and run boundary, in place and out of place,
// and across calls that split a message at odd places.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "crypto/tea_block.h"
#include "crypto/tea_cipher.h"

namespace {

using kovrand::crypto::CTeaCipher;
using kovrand::crypto::kModeCbc;
using kovrand::crypto::kModeCfb;
using kovrand::crypto::kModeEcb;
using kovrand::crypto::kPaddingCount;
using kovrand::crypto::kTeaParallelBlocks;
using Bytes = std::vector<std::uint8_t>;

const std::uint8_t kKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                               0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
const std::uint8_t kIV[8] = {0x5A, 0xA5, 0x0F, 0xF0, 0x33, 0xCC, 0x69, 0x96};

Bytes Noise(std::size_t n, std::uint32_t x)
{
    Bytes b(n);
    for (std::uint8_t &v : b) {
        x = x * 1103515245u + 12345u;
        v = std::uint8_t(x >> 23);
    }
    return b;
}

// The one-block path: each mode's rule applied block by block.
Bytes OneBlockAtATime(const CTeaCipher &cipher, int iMode, bool bEncrypt, const Bytes &in)
{
    Bytes out(in.size());
    std::uint8_t abChain[8];
    std::memcpy(abChain, kIV, 8);
    for (std::size_t i = 0; i < in.size(); i += 8) {
        const std::uint8_t *pIn = &in[i];
        std::uint8_t *pOut = &out[i];
        std::uint8_t abWork[8];
        switch (iMode) {
        case kModeEcb:
            bEncrypt ? cipher.EncryptBlock(pIn, pOut) : cipher.DecryptBlock(pIn, pOut);
            break;
        case kModeCbc:
            if (bEncrypt) {
                for (int j = 0; j < 8; ++j)
                    abChain[j] ^= pIn[j];
                cipher.EncryptBlock(abChain, abChain);
                std::memcpy(pOut, abChain, 8);
            } else {
                cipher.DecryptBlock(pIn, abWork);
                for (int j = 0; j < 8; ++j)
                    pOut[j] = abWork[j] ^ abChain[j];
                std::memcpy(abChain, pIn, 8);
            }
            break;
        default: // CFB
            cipher.EncryptBlock(abChain, abWork);
            for (int j = 0; j < 8; ++j)
                pOut[j] = abWork[j] ^ pIn[j];
            std::memcpy(abChain, bEncrypt ? pOut : pIn, 8);
            break;
        }
    }
    return out;
}

struct PATH_CASE {
    int iMode;
    bool bEncrypt;
};

void PrintTo(const PATH_CASE &path, std::ostream *pStream)
{
    *pStream << "mode " << path.iMode << (path.bEncrypt ? " encrypt" : " decrypt");
}

class CMultiBlockTest : public ::testing::TestWithParam<PATH_CASE> {
protected:
    void SetUp() override { m_Cipher.Initialize(kKey, 16, kIV, GetParam().iMode, kPaddingCount); }

    void Run(const std::uint8_t *pIn, std::uint8_t *pOut, std::size_t iLength)
    {
        GetParam().bEncrypt ? m_Cipher.Encrypt(pIn, pOut, std::uint32_t(iLength))
                            : m_Cipher.Decrypt(pIn, pOut, std::uint32_t(iLength));
    }

    CTeaCipher m_Cipher;
};

// Counts around one group, the decryption runs (32 blocks) and the
// 384-byte chunks of the file operations (48 blocks), and a long message.
const std::size_t kBlockCounts[] = {1,  2,  7,  8,  9,  15, 16, 17, 31,
                                    32, 33, 47, 48, 49, 63, 64, 65, 1000};

TEST_P(CMultiBlockTest, EqualsTheOneBlockPathOutOfPlace)
{
    for (std::size_t nBlocks : kBlockCounts) {
        SCOPED_TRACE(nBlocks);
        const Bytes in = Noise(8 * nBlocks, std::uint32_t(nBlocks));
        Bytes out(in.size());
        m_Cipher.ResetChain();
        Run(in.data(), out.data(), in.size());
        EXPECT_EQ(out, OneBlockAtATime(m_Cipher, GetParam().iMode, GetParam().bEncrypt, in));
    }
}

TEST_P(CMultiBlockTest, EqualsTheOneBlockPathInPlace)
{
    for (std::size_t nBlocks : kBlockCounts) {
        SCOPED_TRACE(nBlocks);
        const Bytes in = Noise(8 * nBlocks, std::uint32_t(nBlocks) + 99);
        Bytes work = in;
        m_Cipher.ResetChain();
        Run(work.data(), work.data(), work.size());
        EXPECT_EQ(work, OneBlockAtATime(m_Cipher, GetParam().iMode, GetParam().bEncrypt, in));
    }
}

// The chain register carries over from call to call whatever the split.
TEST_P(CMultiBlockTest, SplitCallsGiveTheWholeMessage)
{
    const std::size_t kSplits[] = {1, 9, 3, 33, 8, 40, 2, 17, 47};
    std::size_t nTotal = 0;
    for (std::size_t n : kSplits)
        nTotal += n;
    const Bytes in = Noise(8 * nTotal, 7);
    Bytes out(in.size());
    m_Cipher.ResetChain();
    std::size_t iAt = 0;
    for (std::size_t n : kSplits) {
        Run(&in[iAt], &out[iAt], 8 * n);
        iAt += 8 * n;
    }
    EXPECT_EQ(out, OneBlockAtATime(m_Cipher, GetParam().iMode, GetParam().bEncrypt, in));
}

// An output area shifted against the input is handled as if they were apart.
TEST_P(CMultiBlockTest, ShiftedOutputAreaGivesTheSameBytes)
{
    const Bytes in = Noise(8 * 70, 3);
    const Bytes expected = OneBlockAtATime(m_Cipher, GetParam().iMode, GetParam().bEncrypt, in);
    for (std::ptrdiff_t iShift : {-13, -8, 5, 8, 64}) {
        SCOPED_TRACE(iShift);
        Bytes area(in.size() + 128);
        std::uint8_t *pIn = area.data() + 64;
        std::memcpy(pIn, in.data(), in.size());
        m_Cipher.ResetChain();
        Run(pIn, pIn + iShift, in.size());
        EXPECT_EQ(Bytes(pIn + iShift, pIn + iShift + in.size()), expected);
    }
}

std::string PathName(const ::testing::TestParamInfo<PATH_CASE> &info)
{
    static const char *const kModes[] = {"Ecb", "Cbc", "Cfb"};
    return std::string(kModes[info.param.iMode]) + (info.param.bEncrypt ? "Encrypt" : "Decrypt");
}

INSTANTIATE_TEST_SUITE_P(Paths, CMultiBlockTest,
                         ::testing::Values(PATH_CASE{kModeEcb, true}, PATH_CASE{kModeEcb, false},
                                           PATH_CASE{kModeCbc, true}, PATH_CASE{kModeCbc, false},
                                           PATH_CASE{kModeCfb, true}, PATH_CASE{kModeCfb, false}),
                         PathName);

// The block functions themselves, with keys whose words set the high bits
// that the shifts and additions carry out of.
TEST(TeaBlocks, EqualOneBlockAtATimeForEveryCount)
{
    const std::uint32_t adwKeys[][4] = {{0, 0, 0, 0},
                                        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                        {0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u}};
    for (const auto &dwKey : adwKeys) {
        for (std::size_t n = 0; n <= 3 * kTeaParallelBlocks + 1; ++n) {
            SCOPED_TRACE(n);
            const Bytes in = Noise(8 * n, std::uint32_t(n) + dwKey[0]);
            Bytes encrypted(in.size()), decrypted(in.size()), expected(in.size());
            kovrand::crypto::TeaEncryptBlocks(dwKey, in.data(), encrypted.data(), n);
            for (std::size_t i = 0; i < n; ++i)
                kovrand::crypto::TeaEncryptBlock(dwKey, &in[8 * i], &expected[8 * i]);
            EXPECT_EQ(encrypted, expected);
            kovrand::crypto::TeaDecryptBlocks(dwKey, encrypted.data(), decrypted.data(), n);
            EXPECT_EQ(decrypted, in);
        }
    }
}

} // namespace
