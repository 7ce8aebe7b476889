// SPDX-License-Identifier: BSD-2-Clause
// TEA, the host entry point: text form, padding on and off, size queries
// and the order of its argument checks; nothing is written on failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kovrandapi.h"
#include "tea_reference.h"

namespace {

using kovrand::test::Block;
using kovrand::test::KeyFromText;
using kovrand::test::TeaReference;
using Bytes = std::vector<std::uint8_t>;

// Calls TEA as a C caller would and checks status, text and reported length together. Call fills
// the output with the sentinel and presets the length, so a test can tell what the function wrote
// from what it left alone. Encrypt and Decrypt build on Call for runs that must succeed, and
// TeaReference supplies independent ciphertext for single blocks. The sentinel must not occur in
// expected output, since Call cuts the text at the first one.
constexpr std::uint8_t kSentinel = 0x7E;
// Preset for the length argument; finding it again after a call means that no length was stored.
constexpr std::uint32_t kUntouched = 0xDEADBEEF;
const char *kKey = "0123456789abcdef";

struct RESULT {
    KOVR_STATUS dwStatus;
    std::string strText; // the output buffer up to the first sentinel byte
    std::uint32_t uOutLen;
};

// With bOutput false the output pointer is null, which makes the call a size query; strText is
// then empty. The length pointers are set in both cases, so tests for null ones call TEA directly.
RESULT Call(std::int32_t iDirection, const void *pKey, std::uint32_t bKeyLen, const void *pIn,
            std::int32_t iInLen, bool bOutput = true)
{
    std::vector<char> out(256, char(kSentinel));
    std::uint32_t uOutLen = kUntouched;
    RESULT r;
    r.dwStatus =
        TEA(iDirection, pKey, bKeyLen, pIn, &iInLen, bOutput ? out.data() : nullptr, &uOutLen);
    r.uOutLen = uOutLen;
    // Copied by range, so a terminating zero written by TEA counts as part of the text.
    r.strText.assign(out.begin(), std::find(out.begin(), out.end(), char(kSentinel)));
    return r;
}

std::string Encrypt(const std::string &strPlain, const char *szKey = kKey)
{
    const RESULT r = Call(TEA_ENCRYPT, szKey, 16, strPlain.data(), std::int32_t(strPlain.size()));
    EXPECT_EQ(r.dwStatus, KOVR_OK);
    // One padded block gives a length of 16 but 17 characters in strText.
    EXPECT_EQ(r.uOutLen + 1, r.strText.size()); // the text and its zero
    EXPECT_EQ(r.strText.back(), '\0');
    return r.strText.substr(0, r.uOutLen);
}

std::string Decrypt(const std::string &strText, const char *szKey = kKey)
{
    const RESULT r = Call(TEA_DECRYPT, szKey, 16, strText.data(), std::int32_t(strText.size()));
    EXPECT_EQ(r.dwStatus, KOVR_OK);
    EXPECT_EQ(r.uOutLen, r.strText.size()); // no terminating zero
    return r.strText;
}

// High digit first and in capitals, as TEA writes its text: 0x4A becomes "4A".
std::string HexOf(const Block &b)
{
    static const char *kDigits = "0123456789ABCDEF";
    std::string str;
    for (std::uint8_t v : b) {
        str += kDigits[v >> 4];
        str += kDigits[v & 15];
    }
    return str;
}

TEST(TeaExport, EncryptsShortTextToOnePaddedBlock)
{
    EXPECT_EQ(Encrypt("abc"), "4A23436B76AF06BB");
    // Three bytes of text leave five to fill, and each of them holds the value 5.
    const Block padded = {'a', 'b', 'c', 5, 5, 5, 5, 5};
    EXPECT_EQ(HexOf(TeaReference(KeyFromText(kKey)).Encrypt(padded)), "4A23436B76AF06BB");
    EXPECT_EQ(Decrypt("4A23436B76AF06BB"), "abc");
}

TEST(TeaExport, WholeBlocksGetNoPaddingAndLookAlikeEndingsComeOff)
{
    // A final byte from 1 to 7 is taken off with its run when that many equal bytes end the text.
    // Whole blocks carry no padding of their own, so real data ending in 02 02 comes back two
    // bytes shorter. The ending 01 02 is no full run, and 8 and 0 are no pad counts, so those
    // stay.
    const struct {
        std::string strPlain;
        std::size_t iBack;
    } cases[] = {
        {"12345678", 8},
        {std::string("1234567\x01", 8), 7},
        {std::string("123456\x02\x02", 8), 6},
        {std::string("123456\x01\x02", 8), 8},
        {std::string("1234567\x08", 8), 8},
        {std::string("1234567\0", 8), 8},
        {"A longer text of twenty-nine.", 29},
    };
    for (const auto &c : cases) {
        const std::string strText = Encrypt(c.strPlain);
        // For 29 characters, (29 + 7) / 8 * 8 is 32 bytes and therefore 64 digits.
        EXPECT_EQ(strText.size(), 2 * ((c.strPlain.size() + 7) / 8 * 8));
        EXPECT_EQ(Decrypt(strText), c.strPlain.substr(0, c.iBack));
    }
}

TEST(TeaExport, KeyTextEndsAtItsFirstZeroByte)
{
    const char szShort[16] = {'k', 'e', 'y', 0, 'X', 'Y', 'Z'};
    const char szOther[16] = {'k', 'e', 'y', 0, 'Q', 'Q', 'Q', 'Q'};
    const std::string strText = Encrypt("message", szShort);
    EXPECT_EQ(Encrypt("message", szOther), strText);
    const Block padded = {'m', 'e', 's', 's', 'a', 'g', 'e', 1};
    // KeyFromText fills the 13 bytes after "key" with zeros. The short key is not repeated here,
    // unlike in CTeaCipher::Initialize.
    EXPECT_EQ(HexOf(TeaReference(KeyFromText("key")).Encrypt(padded)), strText);
    // The length must still say 16, and its low byte is what counts.
    EXPECT_EQ(Call(TEA_ENCRYPT, "key", 3, "m", 1).dwStatus, KOVR_E_INVALID_ARG);
    // The low byte of 0x110 is 16. Encrypt returned the text without its zero, so the zero is put
    // back for the comparison.
    EXPECT_EQ(Call(TEA_ENCRYPT, szShort, 0x110, "message", 7).strText, strText + '\0');
}

TEST(TeaExport, SizeQueries)
{
    // For encryption the answer is 16 * (length / 8 + 1), so a whole block counts one more: 8
    // gives 32, although encrypting 8 bytes yields 16 digits. Length 2147483639 gives 268435455 *
    // 16 = 4294967280; one more would need 2^32, which does not fit the result. Decryption halves
    // the length and wants a multiple of 16. An unknown direction succeeds but stores no length.
    const struct {
        std::int32_t iDirection, iInLen;
        KOVR_STATUS status;
        std::uint32_t uOutLen;
    } cases[] = {
        {TEA_ENCRYPT, 5, KOVR_OK, 16},
        {TEA_ENCRYPT, 8, KOVR_OK, 32},
        {TEA_ENCRYPT, 0, KOVR_OK, 16},
        {TEA_ENCRYPT, 17, KOVR_OK, 48},
        {TEA_ENCRYPT, -1, KOVR_E_INVALID_ARG, kUntouched},
        {TEA_ENCRYPT, 2147483639, KOVR_OK, 4294967280u},
        {TEA_ENCRYPT, 2147483640, KOVR_E_INVALID_ARG, kUntouched},
        {TEA_DECRYPT, 32, KOVR_OK, 16},
        {TEA_DECRYPT, 24, KOVR_E_INVALID_ARG, kUntouched},
        {TEA_DECRYPT, 0, KOVR_OK, 0},
        {TEA_DECRYPT, -16, KOVR_E_INVALID_ARG, kUntouched},
        {3, 8, KOVR_OK, kUntouched},
    };
    for (const auto &c : cases) {
        // Neither key nor input is looked at for a size query.
        const RESULT r = Call(c.iDirection, nullptr, 16, nullptr, c.iInLen, false);
        EXPECT_EQ(r.dwStatus, c.status) << c.iDirection << "/" << c.iInLen;
        EXPECT_EQ(r.uOutLen, c.uOutLen) << c.iDirection << "/" << c.iInLen;
    }
}

TEST(TeaExport, ArgumentChecksAnswerSeventeenAndWriteNothing)
{
    // Each row has a single fault, so no other check can account for the refusal. Direction 3 is
    // refused here, while a size query accepts it.
    const struct {
        const char *szWhat;
        std::int32_t iDirection;
        const void *pKey;
        std::uint32_t bKeyLen;
        const void *pIn;
        std::int32_t iInLen;
    } cases[] = {
        {"key length 15", TEA_ENCRYPT, kKey, 15, "abc", 3},
        {"no key", TEA_ENCRYPT, nullptr, 16, "abc", 3},
        {"no input", TEA_DECRYPT, kKey, 16, nullptr, 16},
        {"empty plaintext", TEA_ENCRYPT, kKey, 16, "abc", 0},
        {"negative length", TEA_ENCRYPT, kKey, 16, "abc", -3},
        {"text of 24", TEA_DECRYPT, kKey, 16, "4A23436B76AF06BB4A23436B", 24},
        {"empty text", TEA_DECRYPT, kKey, 16, "", 0},
        {"lowercase text", TEA_DECRYPT, kKey, 16, "4a23436b76af06bb", 16},
        {"not hexadecimal", TEA_DECRYPT, kKey, 16, "4A23436B76AF06BG", 16},
        {"unknown direction", 3, kKey, 16, "abc", 3},
        {"direction 0", 0, kKey, 16, "abc", 3},
    };
    for (const auto &c : cases) {
        const RESULT r = Call(c.iDirection, c.pKey, c.bKeyLen, c.pIn, c.iInLen);
        EXPECT_EQ(r.dwStatus, KOVR_E_INVALID_ARG) << c.szWhat;
        EXPECT_EQ(r.uOutLen, kUntouched) << c.szWhat;
        EXPECT_TRUE(r.strText.empty()) << c.szWhat;
    }
    // The key length is checked even for a size query, which does not look at the key itself.
    EXPECT_EQ(Call(TEA_ENCRYPT, kKey, 15, "abc", 3, false).dwStatus, KOVR_E_INVALID_ARG);
    char out[32];
    std::uint32_t uOutLen = kUntouched;
    EXPECT_EQ(TEA(TEA_ENCRYPT, kKey, 16, "abc", nullptr, out, &uOutLen), KOVR_E_INVALID_ARG);
    const std::int32_t iLen = 3;
    EXPECT_EQ(TEA(TEA_ENCRYPT, kKey, 16, "abc", &iLen, out, nullptr), KOVR_E_INVALID_ARG);
    EXPECT_EQ(TEA(TEA_ENCRYPT, kKey, 16, "abc", &iLen, nullptr, nullptr), KOVR_E_INVALID_ARG);
    EXPECT_EQ(uOutLen, kUntouched);
}

TEST(TeaExport, InputAndOutputMayShareABuffer)
{
    // The 18 characters become 24 padded bytes, then 48 digits and a zero, which fits 64. Text
    // grows to twice the size of its bytes, so output written too early would run over input not
    // yet read.
    char buffer[64] = "shared buffer text";
    std::int32_t iLen = 18;
    std::uint32_t uOutLen = 0;
    ASSERT_EQ(TEA(TEA_ENCRYPT, kKey, 16, buffer, &iLen, buffer, &uOutLen), KOVR_OK);
    EXPECT_EQ(std::string(buffer), Encrypt("shared buffer text"));
    iLen = std::int32_t(uOutLen);
    ASSERT_EQ(TEA(TEA_DECRYPT, kKey, 16, buffer, &iLen, buffer, &uOutLen), KOVR_OK);
    // The length is given because decryption adds no zero and digits of the old text still follow.
    EXPECT_EQ(std::string(buffer, uOutLen), "shared buffer text");
}

} // namespace
