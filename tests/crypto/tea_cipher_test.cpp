// SPDX-License-Identifier: BSD-2-Clause
// The cipher engine on the host: the block function against the reference,
// key expansion, padding, the three modes with their chain register, the
// messages and the order of their checks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/cipher_files.h"
#include "crypto/tea_cipher.h"
#include "tea_reference.h"

namespace {

using kovrand::crypto::CTeaCipher;
using kovrand::crypto::kModeCbc;
using kovrand::crypto::kModeCfb;
using kovrand::crypto::kModeEcb;
using kovrand::crypto::kPaddingCount;
using kovrand::crypto::kPaddingSpace;
using kovrand::crypto::kPaddingZero;
using kovrand::test::Block;
using kovrand::test::BlockAt;
using kovrand::test::Key;
using kovrand::test::KeyFromText;
using kovrand::test::TeaReference;
using Bytes = std::vector<std::uint8_t>;

// Drives CTeaCipher with fixed keys and byte patterns and compares the results with TeaReference,
// with literal bytes or with a second run under other conditions. ReferenceEncrypt rebuilds the
// three modes from the reference block function, so the modes are checked apart from the engine's
// own chaining. A cipher object carries its chain register from one Encrypt or Decrypt call to the
// next, so comparing two runs on one object needs ResetChain between them. Refusals arrive as
// std::runtime_error, and MessageOf turns them into text that can be compared.
const std::uint8_t kIV[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
const Key kKey = KeyFromText("0123456789ABCDEF");

const char *kNotInitialized = "ERROR: Encryption/Decryption Object not Initialized!";

// Only std::runtime_error is caught; another exception type leaves the function and fails the
// test. An action that does not throw gives a text that matches none of the expected messages.
std::string MessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return "(nothing raised)";
}

// Byte i + 8 is byte i plus 41 mod 256 (37 * 8 + 1 = 297), so neighbouring blocks differ and a
// swapped or repeated block shows up in a comparison.
Bytes Pattern(std::size_t n, std::uint8_t bSeed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t(bSeed + 37 * i + (i >> 3));
    return b;
}

void Init(CTeaCipher &cipher, int iMode, int iPadding = kPaddingCount, const Key &key = kKey)
{
    cipher.Initialize(key.data(), 16, kIV, iMode, iPadding);
}

// What each mode must produce, built from the reference block function.
Bytes ReferenceEncrypt(int iMode, const Bytes &plain)
{
    // The input must be whole blocks, because BlockAt reads eight bytes at each step whatever is
    // left.
    const TeaReference ref(kKey);
    Block chain = BlockAt(kIV);
    Bytes out;
    for (std::size_t at = 0; at < plain.size(); at += 8) {
        Block p = BlockAt(&plain[at]), c;
        if (iMode == kModeEcb) {
            c = ref.Encrypt(p);
        } else if (iMode == kModeCbc) {
            for (int i = 0; i < 8; ++i)
                p[i] ^= chain[i];
            // The ciphertext block becomes the chain for the next plaintext block, so an early
            // error spreads to the blocks after it.
            c = chain = ref.Encrypt(p);
        } else {
            // CFB encrypts the chain and not the plaintext; the plaintext is only XORed onto the
            // result.
            c = ref.Encrypt(chain);
            for (int i = 0; i < 8; ++i)
                c[i] ^= p[i];
            chain = c;
        }
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// The literal ciphertexts bind the reference as well as the engine, so a mistake shared by both
// cannot pass. The engine is in ECB mode and its block functions are called directly.
TEST(TeaBlock, KnownAnswersMatchTheReference)
{
    const struct {
        Block plain;
        Block cipher;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0x32, 0xdd, 0x9f, 0xc4, 0xdf, 0xb0, 0x24, 0x23}},
        {{0, 1, 2, 3, 4, 5, 6, 7}, {0x67, 0xed, 0x79, 0x6e, 0xa7, 0xdf, 0x4f, 0xd9}},
    };
    CTeaCipher cipher;
    Init(cipher, kModeEcb);
    const TeaReference ref(kKey);
    for (const auto &c : cases) {
        EXPECT_EQ(ref.Encrypt(c.plain), c.cipher);
        Block out;
        cipher.EncryptBlock(c.plain.data(), out.data());
        EXPECT_EQ(out, c.cipher);
        cipher.DecryptBlock(c.cipher.data(), out.data());
        EXPECT_EQ(out, c.plain);
    }
}

TEST(TeaBlock, AgreesWithTheReferenceForOtherKeysAndBlocks)
{
    for (int k = 0; k < 8; ++k) {
        Key key;
        const Bytes keyBytes = Pattern(16, std::uint8_t(k * 29 + 3));
        std::memcpy(key.data(), keyBytes.data(), 16);
        CTeaCipher cipher;
        Init(cipher, kModeEcb, kPaddingCount, key);
        const TeaReference ref(key);
        const Block plain = BlockAt(Pattern(8, std::uint8_t(k * 61)).data());
        Block out;
        cipher.EncryptBlock(plain.data(), out.data());
        EXPECT_EQ(out, ref.Encrypt(plain)) << "key " << k;
        // Decrypting the engine's output with the reference also shows that the reference's two
        // directions are inverse to each other.
        EXPECT_EQ(ref.Decrypt(out), plain);
    }
}

TEST(TeaCipher, ShortKeysRepeatAndLongKeysAreCut)
{
    // Each expanded text is a full 16 characters, so KeyFromText adds no zeros of its own. "abc"
    // fits five times and its first letter fills byte 15; of the 20-character key the last four
    // are dropped.
    const struct {
        const char *szKey;
        const char *szExpanded;
    } cases[] = {
        {"abc", "abcabcabcabcabca"},
        {"0123456789ABCDEFGHIJ", "0123456789ABCDEF"},
        {"x", "xxxxxxxxxxxxxxxx"},
    };
    for (const auto &c : cases) {
        CTeaCipher cipher;
        cipher.Initialize(reinterpret_cast<const std::uint8_t *>(c.szKey),
                          std::int32_t(std::strlen(c.szKey)), kIV, kModeEcb, kPaddingCount);
        // The expanded key is not read back: equal ciphertexts of one zero block stand for equal
        // keys.
        const Block zero{};
        Block out;
        cipher.EncryptBlock(zero.data(), out.data());
        EXPECT_EQ(out, TeaReference(KeyFromText(c.szExpanded)).Encrypt(zero)) << c.szKey;
    }
}

TEST(TeaCipher, InitializeChecksInOrderAndAFailureKeepsTheOldKey)
{
    const std::uint8_t *pKey = kKey.data();
    // Rows with several bad arguments fix the order: the first has a null key, length 0, mode 9
    // and padding 9, and the key message wins. Length comes next, then mode, then padding. Mode 2
    // gets through to the padding check while mode 3 does not, which marks the upper limit of the
    // modes.
    const struct {
        const std::uint8_t *pKey;
        int iLen, iMode, iPadding;
        const char *szMessage;
    } cases[] = {
        {nullptr, 0, 9, 9, "ERROR: No Key DataSpecified!"},
        {pKey, 0, 9, 9, "ERROR: Key Data Length should be > 0!"},
        {pKey, -4, 0, 0, "ERROR: Key Data Length should be > 0!"},
        {pKey, 16, 3, 9, "ERROR: Illegal Operation Mode!"},
        {pKey, 16, -1, 0, "ERROR: Illegal Operation Mode!"},
        {pKey, 16, 2, 3, "ERROR: Illegal Padding Mode!"},
        {pKey, 16, 0, -1, "ERROR: Illegal Padding Mode!"},
    };
    CTeaCipher cipher;
    Init(cipher, kModeCbc);
    const Bytes plain = Pattern(16, 1);
    Bytes before(16), after(16);
    cipher.Encrypt(plain.data(), before.data(), 16);
    for (const auto &c : cases) {
        EXPECT_EQ(MessageOf([&] { cipher.Initialize(c.pKey, c.iLen, kIV, c.iMode, c.iPadding); }),
                  c.szMessage);
    }
    // The first encryption moved the chain on, so it must go back to the start before the same
    // plaintext can give the same bytes. A key, mode or initial chain value changed by one of the
    // refused calls would then show in the comparison.
    cipher.ResetChain();
    cipher.Encrypt(plain.data(), after.data(), 16);
    EXPECT_EQ(after, before);
}

TEST(TeaCipher, EverythingButTheBlockFunctionsWantsInitialize)
{
    CTeaCipher cipher;
    std::uint8_t abBuffer[32] = {};
    // Several actions have a second fault, such as lengths 0 and 12 or the same name for both
    // files. They must still report the missing initialization, so that check has to come before
    // the others.
    const std::function<void()> actions[] = {
        [&] { cipher.GetBlockSize(); },
        [&] { cipher.Pad(abBuffer, 3); },
        [&] { cipher.XorBlock(abBuffer, abBuffer + 8); },
        [&] { cipher.ResetChain(); },
        [&] { cipher.Encrypt(abBuffer, abBuffer, 0); },
        [&] { cipher.Encrypt(abBuffer, abBuffer, 12); },
        [&] { cipher.Decrypt(abBuffer, abBuffer, 8); },
        [&] { kovrand::api::EncryptFile(cipher, "in", "out"); },
        [&] { kovrand::api::DecryptFile(cipher, "same", "same"); },
    };
    for (const auto &action : actions)
        EXPECT_EQ(MessageOf(action), kNotInitialized);
    // These need no key: the header stays as the caller zeroed it.
    cipher.FillFileHeader(abBuffer);
    EXPECT_EQ(Bytes(abBuffer, abBuffer + 32), Bytes(32, 0));
}

TEST(TeaCipher, LengthsThatAreNoWholeBlocksAreRefused)
{
    CTeaCipher cipher;
    Init(cipher, kModeEcb);
    EXPECT_EQ(cipher.GetBlockSize(), 8);
    std::uint8_t abBuffer[24] = {};
    // Zero is a multiple of eight but is refused as well. The largest length still fits the
    // 24-byte buffer.
    for (std::uint32_t uLength : {0u, 12u, 7u, 17u}) {
        EXPECT_EQ(MessageOf([&] { cipher.Encrypt(abBuffer, abBuffer, uLength); }),
                  "Illegal Block Size!");
        EXPECT_EQ(MessageOf([&] { cipher.Decrypt(abBuffer, abBuffer, uLength); }),
                  "Illegal Block Size!");
    }
}

TEST(TeaCipher, PadFillsToAWholeBlockInEachMode)
{
    // A length that is already whole gets no padding in count mode, so 16 stays 16, while 13 grows
    // to 16 with three bytes of value 3. Length 0 stays 0.
    const struct {
        int iMode;
        std::int32_t iLength;
        std::int32_t iPadded;
        std::uint8_t bPad;
    } cases[] = {
        {kPaddingCount, 13, 16, 3}, {kPaddingSpace, 13, 16, 0x20}, {kPaddingZero, 13, 16, 0},
        {kPaddingCount, 16, 16, 0}, {kPaddingCount, 1, 8, 7},      {kPaddingCount, 7, 8, 1},
        {kPaddingSpace, 0, 0, 0},
    };
    for (const auto &c : cases) {
        CTeaCipher cipher;
        Init(cipher, kModeEcb, c.iMode);
        std::uint8_t abBuffer[32];
        // The fill value 0xEE is none of the expected pad bytes, so the loop over the whole buffer
        // catches a write before the data's end or past the padded length.
        std::memset(abBuffer, 0xEE, sizeof abBuffer);
        EXPECT_EQ(cipher.Pad(abBuffer, c.iLength), c.iPadded);
        for (int i = 0; i < 32; ++i) {
            const bool bPadByte = i >= c.iLength && i < c.iPadded;
            EXPECT_EQ(abBuffer[i], bPadByte ? c.bPad : 0xEE)
                << "mode " << c.iMode << " length " << c.iLength << " byte " << i;
        }
    }
    CTeaCipher cipher;
    Init(cipher, kModeEcb);
    std::uint8_t abBuffer[8];
    EXPECT_EQ(MessageOf([&] { cipher.Pad(abBuffer, -3); }), "ERROR: Data Length should be >= 0!");
}

TEST(TeaCipher, EachModeMatchesTheReferenceAndDecryptsBack)
{
    const Bytes plain = Pattern(40, 9);
    for (int iMode : {kModeEcb, kModeCbc, kModeCfb}) {
        CTeaCipher cipher;
        Init(cipher, iMode);
        Bytes cipherText(plain.size()), back(plain.size());
        cipher.Encrypt(plain.data(), cipherText.data(), 40);
        EXPECT_EQ(cipherText, ReferenceEncrypt(iMode, plain)) << "mode " << iMode;
        // Encrypt leaves the last ciphertext block in the chain for CBC and CFB; without the reset
        // the first block would decrypt wrongly.
        cipher.ResetChain();
        cipher.Decrypt(cipherText.data(), back.data(), 40);
        EXPECT_EQ(back, plain) << "mode " << iMode;
    }
}

TEST(TeaCipher, TheChainCarriesOverBetweenCallsUntilReset)
{
    const Bytes plain = Pattern(16, 77);
    for (int iMode : {kModeCbc, kModeCfb}) {
        CTeaCipher cipher;
        Init(cipher, iMode);
        Bytes oneCall(16), twoCalls(16), again(16);
        cipher.Encrypt(plain.data(), oneCall.data(), 16);
        cipher.ResetChain();
        // The second call must go on from the first ciphertext block. If each call began at kIV
        // again, only the first eight bytes would agree.
        cipher.Encrypt(plain.data(), twoCalls.data(), 8);
        cipher.Encrypt(plain.data() + 8, twoCalls.data() + 8, 8);
        EXPECT_EQ(twoCalls, oneCall) << "mode " << iMode;
        cipher.Encrypt(plain.data(), again.data(), 16); // chain not reset
        // The chain still holds the last ciphertext block here, so the same plaintext must come
        // out differently. This fails if Encrypt resets the chain on its own.
        EXPECT_NE(again, oneCall);
        cipher.ResetChain();
        cipher.Encrypt(plain.data(), again.data(), 16);
        EXPECT_EQ(again, oneCall);

        // Decryption may be split the same way.
        Bytes back(16);
        cipher.ResetChain();
        cipher.Decrypt(oneCall.data(), back.data(), 8);
        cipher.Decrypt(oneCall.data() + 8, back.data() + 8, 8);
        EXPECT_EQ(back, plain);
    }
}

// The input is an arbitrary pattern and the expected bytes come from the reference's Encrypt
// alone, so the engine's encryption has no part in the result.
TEST(TeaCipher, CfbDecryptionRunsTheForwardFunction)
{
    // Any bytes decrypt to E(previous ciphertext block) XOR block.
    const Bytes cipherText = Pattern(24, 200);
    CTeaCipher cipher;
    Init(cipher, kModeCfb);
    Bytes plain(24);
    cipher.Decrypt(cipherText.data(), plain.data(), 24);
    const TeaReference ref(kKey);
    Block previous = BlockAt(kIV);
    for (int b = 0; b < 3; ++b) {
        const Block stream = ref.Encrypt(previous);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(plain[8 * b + i], stream[i] ^ cipherText[8 * b + i]);
        // The chain follows the ciphertext, which is the input here: block 1 uses E(bytes 0 to 7),
        // block 2 uses E(bytes 8 to 15).
        previous = BlockAt(&cipherText[8 * b]);
    }
}

TEST(TeaCipher, OverlappingAreasGiveTheSameResultAsSeparateOnes)
{
    const Bytes plain = Pattern(32, 5);
    for (int iMode : {kModeEcb, kModeCbc, kModeCfb}) {
        for (bool bEncrypt : {true, false}) {
            CTeaCipher cipher;
            Init(cipher, iMode);
            // Made with separate buffers right after Init, so the chain starts at kIV. The pattern
            // also serves as input for decryption; it need not be real ciphertext.
            Bytes expected(32);
            bEncrypt ? cipher.Encrypt(plain.data(), expected.data(), 32)
                     : cipher.Decrypt(plain.data(), expected.data(), 32);
            // With shift 8, writing output block 0 straight away would destroy input block 1
            // before it is read. The input lies at bytes 16 to 47 of the area, so the lowest
            // output starts at 4 and the highest ends at 55, inside the 64 bytes.
            for (int iShift : {0, 4, -4, 8, -12}) {
                Bytes area(64, 0);
                std::uint8_t *pIn = area.data() + 16;
                std::uint8_t *pOut = pIn + iShift;
                std::memcpy(pIn, plain.data(), 32);
                cipher.ResetChain();
                bEncrypt ? cipher.Encrypt(pIn, pOut, 32) : cipher.Decrypt(pIn, pOut, 32);
                EXPECT_EQ(Bytes(pOut, pOut + 32), expected)
                    << "mode " << iMode << (bEncrypt ? " encrypt" : " decrypt") << " shift "
                    << iShift;
            }
        }
    }
}

TEST(TeaCipher, XorBlockCombinesEightBytes)
{
    CTeaCipher cipher;
    Init(cipher, kModeEcb);
    // The ninth byte lies past the block and must stay 9, which shows that exactly eight bytes of
    // the first argument change.
    std::uint8_t abTarget[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::uint8_t abSource[8] = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
    cipher.XorBlock(abTarget, abSource);
    const std::uint8_t abExpected[9] = {0xFE, 2, 0xFC, 4, 0xFA, 6, 0xF8, 8, 9};
    EXPECT_EQ(0, std::memcmp(abTarget, abExpected, 9));
}

} // namespace
