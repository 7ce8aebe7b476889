// SPDX-License-Identifier: BSD-2-Clause
// MD5_Hash and MD5_HMAC through the exports: the RFC 1321 suite, every
// message length up to 130 bytes (whole and in pieces), the RFC 2202
// HMAC-MD5 cases, the key-length boundary and the two chaining states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "crypto/md5.h"
#include "kovrandapi.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes two lowercase digits per byte, high half first, so 0xd4 becomes "d4". The case matters
// because the expected digests are compared as strings.
std::string Hex(const std::uint8_t *p, std::size_t n)
{
    static const char *kDigits = "0123456789abcdef";
    std::string str;
    for (std::size_t i = 0; i < n; ++i) {
        str += kDigits[p[i] >> 4];
        str += kDigits[p[i] & 15];
    }
    return str;
}

// Copies the characters without a terminating zero, which would otherwise be hashed as part of the
// message.
Bytes Text(const std::string &str) { return Bytes(str.begin(), str.end()); }

// Hashes in one call and also checks that MD5_Hash returns the digest pointer it was given. An
// empty vector may hand over a null data pointer, which is accepted with length 0.
std::string Md5Hex(const Bytes &input)
{
    std::uint8_t abDigest[16];
    EXPECT_EQ(MD5_Hash(input.data(), std::uint32_t(input.size()), abDigest), abDigest);
    return Hex(abDigest, 16);
}

// Passes null for both chaining states, so the tests using this helper also show that the states
// are optional. The returned pointer must be the digest buffer, as with MD5_Hash.
std::string HmacHex(const Bytes &key, const Bytes &text)
{
    std::uint8_t abDigest[16];
    EXPECT_EQ(MD5_HMAC(text.data(), std::uint32_t(text.size()), key.data(),
                       std::uint32_t(key.size()), nullptr, nullptr, abDigest),
              abDigest);
    return Hex(abDigest, 16);
}

// HMAC written out from RFC 2104 with MD5_Hash, for keys of at most 64 bytes.
std::string HmacByDefinition(const Bytes &key, const Bytes &text)
{
    // Starting from full pad blocks makes a short key behave as if it were filled up with zeros:
    // positions past the key keep the plain pad value. For the key "Jefe" the first bytes become
    // 0x4a ^ 0x36 = 0x7c and 0x4a ^ 0x5c = 0x16. A key over 64 bytes would write past both
    // vectors, so callers must hash it first.
    Bytes inner(64, 0x36), outer(64, 0x5c);
    for (std::size_t i = 0; i < key.size(); ++i) {
        inner[i] ^= key[i];
        outer[i] ^= key[i];
    }
    inner.insert(inner.end(), text.begin(), text.end());
    std::uint8_t abInner[16];
    MD5_Hash(inner.data(), std::uint32_t(inner.size()), abInner);
    // The outer hash takes the 16 raw digest bytes, not their hexadecimal text, which makes its
    // message 80 bytes long.
    outer.insert(outer.end(), abInner, abInner + 16);
    std::uint8_t abOuter[16];
    MD5_Hash(outer.data(), std::uint32_t(outer.size()), abOuter);
    return Hex(abOuter, 16);
}

TEST(Md5Hash, Rfc1321Suite)
{
    // The inputs of 62 and 80 characters are the ones that need a second block; the others fit in
    // one together with their padding.
    const struct {
        const char *szInput;
        const char *szDigest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890"
         "1234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Md5Hex(Text(c.szInput)), c.szDigest) << '"' << c.szInput << '"';
}

// Every length from 0 to 130 bytes, so that each place where the padding
// changes shape (a length of 55, 56 and 63 modulo 64, a whole block, two)
// is crossed. The message is byte i = i * 29 + 7 (mod 256); its prefixes'
// digests were taken with another MD5 implementation and are written out.
const char *const kPrefixDigests[] = {
    "d41d8cd98f00b204e9800998ecf8427e", // 0
    "89e74e640b8c46257a29de0616794d5d", // 1
    "1173fd50737e0e5564ac25542a4555a5", // 2
    "bbb193cd0ff93ed6b1e10c3a759ede8e", // 3
    "594149e27107f454d3ab1ec937087e7c", // 4
    "f06c53113bb0786b4874e13be8720ba5", // 5
    "6946301188d7e9a57bcc2eb098ef790e", // 6
    "7741a5c270f1b72976d286f80cdb103a", // 7
    "8df09529785dd6e40af371ddc0b00c4c", // 8
    "866eb2077cc8fc2188d8ff987372e796", // 9
    "fdea8d04e7cf48d0a0b5ff7368ca12a9", // 10
    "054b8f7407efd910303b53408daadd30", // 11
    "a17f9447b1e4023575975a0b3bec0ae5", // 12
    "8aec4a7dda1822889e55198521db4115", // 13
    "ec5336eac288e78149f4dfe6c2df2666", // 14
    "0e7ebd7bb695d2309a06b3264c7152f8", // 15
    "c2762f2e07e0b0d454b7d10352db1c60", // 16
    "28db24705a0aa225f4ccec4070b4ebf5", // 17
    "436204b9b034d2f2c216573627afeb01", // 18
    "992d9ce6c08afef53785212c3aa2995d", // 19
    "8a48980c419c43159b2a7040b989ba13", // 20
    "9b4a497a7b85198a02da36b25b62c540", // 21
    "7414f97f959220187510c305bc2c8453", // 22
    "825d2b93a7f37125993ff47aa3f831b9", // 23
    "bf651c27ca2587d493d5e545f18c9c5d", // 24
    "e8b022c87cb3f652a0085c7d457b6de9", // 25
    "bdc6c5be0c314614d2f8d69a3b74b450", // 26
    "ac5fa5884ff30b10c713b7275d069874", // 27
    "6d406322560529f0cde5499ef5001c30", // 28
    "4d1dc400eb3158b99d0c93bdf9b45770", // 29
    "54b1a73d06ee7e8f947775e5c1bb85c3", // 30
    "55c69a0f5e8dd9b5b32e19c322ac7779", // 31
    "0b7cc46848845ffe36e7fe95de48716f", // 32
    "1cfc8bd9f6019942cd16b2c317c18211", // 33
    "7df1cd40778a754e373fc7ab653ba464", // 34
    "57ca8845282029c5cdf1a8bf520c3ffe", // 35
    "486c622ebfbc3b851b8f1e8607be9c52", // 36
    "d249f453c473c555a82c0c3bd3544cbf", // 37
    "427caf74f8c839c399611599db17bd52", // 38
    "3b179d2b38b33113f97ef5a8cdac0ad1", // 39
    "4dd6eab28e2c6923871e6e6add3f99c7", // 40
    "ac53ddf46a76107cd85292ace532aab7", // 41
    "933852b03901e623146c2504d8e18143", // 42
    "93eee1d6a54bb10b3c92c97d0344459e", // 43
    "83e69ef43e1bff435b698dd30ab416d6", // 44
    "0143bd0ff192d9bc06196b390ca4694c", // 45
    "66afecebf9fab8e24e31561fc9c96790", // 46
    "34950c85add5f785c2852a7971d7b59a", // 47
    "9ef446c8090f7e337fbdb0f2511a38cb", // 48
    "13bb55445aa1ca8556ebc2414962016a", // 49
    "b564193c56271fb40127d8c081203001", // 50
    "3e062444a81e9702c9b62b507549e3dd", // 51
    "15724eb159596e6dda97686c2c6d7fba", // 52
    "d9b4f2af17e50714d738c7802cfaa813", // 53
    "9997c7a39b839284b26f34789f773b02", // 54
    "4af2b1056ee29bf8f0af19a20c15fe50", // 55
    "d920e361cd49d23d78110172e676e2dc", // 56
    "2698d011f34737ac5db97477b5e8feed", // 57
    "11436a1657062d39c64879a3e74d48dc", // 58
    "abd4321d4ed2905ae8d193fc07997421", // 59
    "e50178d4727886265fc8e03af464cdc2", // 60
    "2c247eced329d20286a3a9520ddff8f3", // 61
    "a9b3edee408e18c19642b8307494fe5d", // 62
    "65126cdea1607de20e19b50f21ef7f65", // 63
    "5cec38a232dcc4bb4cbfdba712898815", // 64
    "8325bbc4413cfa016a0e8d6f9d46ff59", // 65
    "2054cb0efe8f0f0178b57904ac6ba7d9", // 66
    "d0a5cb9adc0ac4d8ec9ba5f25c70846f", // 67
    "46f0ac0f6985fb35f7c2e277fae16424", // 68
    "5406cc684ad4cd8b94d23130e3e2571a", // 69
    "cf1188e7b0df5be727006a5c7998823d", // 70
    "d6421089361d6b471402807b3c57e946", // 71
    "45d1082ec1e8c533cf1309fca5d62cc6", // 72
    "a7cc962a62d28cac518cf61178cdef67", // 73
    "05330b2afc3effac892102e4e6dcb8bb", // 74
    "b366e045cc04c2772727e5777c15610f", // 75
    "f7e4bf25b8dc9f4fa74591bae2108cd7", // 76
    "12a76b5aa84c73d0bca40f1e4e492e5c", // 77
    "67594d313295e8104fcd652f8b588b37", // 78
    "a973f546e9d82ccc6abec01baae6ffa2", // 79
    "c72b7527586477cac5d01517875cdffd", // 80
    "13ccea4f9495e52832bf4450ab411573", // 81
    "fd0c708f03679c081f0d4ba2ecb07766", // 82
    "2ef6b5520c106c741281ccc3f9cdd3d4", // 83
    "277b3353bfb492ce8fcf168f7e6f7854", // 84
    "ef61b598bb83b96b4c045b5471645cc0", // 85
    "606fac41278f63ff047ac8e0aba93437", // 86
    "d8fe573d5b2d1c16f2d8fa5d4ea014e6", // 87
    "89bc68e34a70e56ec018bbbdc6ef17bc", // 88
    "72e7f49288c278f53b2262aafbff6198", // 89
    "4c8b812a7808bbc4f4be8391c163e812", // 90
    "6542fb9586ebd7d7c876b16a7914141d", // 91
    "66b1d52a78dabf7a22188cca620f2c08", // 92
    "20f4ebe35c185cb920bb04e4cdb72196", // 93
    "63c68c26f46e0ed3c9f861dba4d3fa91", // 94
    "3e9b256c03f957790b2d65f64f2fa599", // 95
    "aa4875862b79756776f2084f1b8c59c8", // 96
    "55d64d8436920f87363190015b6aa622", // 97
    "602c91cde0eb750a1bf94db21c198edc", // 98
    "7a4d60a10dcc311058e6b5829863ac94", // 99
    "e6975294d82d54abe8bffff698cf92a1", // 100
    "54d5255c814be234393e67e747e2d553", // 101
    "a16695f8b5e3e396219f108a56842f8c", // 102
    "cfdf7f933faf11940362dbeb7f5c18bc", // 103
    "b6c180f068a539dcbd79ae18e56c8bbe", // 104
    "ac455b07f88d8ec4f49f3c95858b91e9", // 105
    "197aed492c1c141a37f8919d4bb53085", // 106
    "f44b14fab7eea6d0ee34ed5fb26e4082", // 107
    "205d61b7861e60ef81ae67141b282f1f", // 108
    "b768898fd6f66b1d035ce6de11b58a47", // 109
    "41c19064a85bc47bef95f0a1db19fa8b", // 110
    "3a00e5b23d1ab8c1573b013c2ee5fecd", // 111
    "edf2128e86d5483516baa6c7dbbd1a14", // 112
    "8a9a0f957b165881d563329d35f1c181", // 113
    "b777ab500061e56cc7becc440d01ee95", // 114
    "80b26f42cb77e360a28b2646deb9f631", // 115
    "b51761d9a3f337a09c07d4c1ece90504", // 116
    "bd6eee34e865d8589c0124265a4d1845", // 117
    "15213b1ae264275f63b47036e50ba7eb", // 118
    "0ed165a641cc36736837cb156f43968f", // 119
    "6993b9ee3ea192b6ca43d26992162d0c", // 120
    "7fe021c6aa72c13b39131e15c18c6b22", // 121
    "9fd2a6b360d3257d3e745a900d2183b9", // 122
    "e43efbe980197378a0ee249a831d7811", // 123
    "2aa6e41e1d342abbc9ce1ea9b4f69cbc", // 124
    "47102920fbd8cc5fdc025b28bde072b4", // 125
    "b6c219e89af048c010c8abff3b35cc95", // 126
    "38bd0aa4b2580f80cacc192a6eb57ac5", // 127
    "47b784a1ce728073af0ce8ba90e10880", // 128
    "22ba79d4ad0f983712a89f3f93cdc2a3", // 129
    "93f343f78adcaf4b4c15c07bfd4e1bf6", // 130
};

// Each byte depends on its index alone, so a shorter message is always a prefix of a longer one
// and one table serves all lengths. The cast wraps the value: index 9 gives 268, stored as 12.
// Changing this formula would invalidate the whole digest table.
Bytes PrefixMessage(std::size_t iLength)
{
    Bytes message(iLength);
    for (std::size_t i = 0; i < iLength; ++i)
        message[i] = std::uint8_t(i * 29 + 7);
    return message;
}

TEST(Md5Hash, EveryLengthUpToTwoBlocksAndAHalf)
{
    // The index into the table is the message length, so entries must stay in order and without
    // gaps. Padding adds one byte and an 8-byte length: 55 bytes fill a block exactly (55 + 1 + 8
    // = 64), while 56 already need a second one.
    for (std::size_t iLength = 0; iLength < std::size(kPrefixDigests); ++iLength)
        EXPECT_EQ(Md5Hex(PrefixMessage(iLength)), kPrefixDigests[iLength]) << iLength << " bytes";
}

// The same digests when the message arrives in pieces of every size, so
// that the buffering between updates meets every padding case too.
TEST(Md5Hash, EveryLengthInPieces)
{
    // Pieces of 1 and 3 bytes fill the buffer slowly, 55 and 56 lie on either side of the padding
    // limit, 63 leaves one byte missing from a block, and 64 hands over whole blocks.
    for (const std::size_t iPiece : {1, 3, 55, 56, 63, 64}) {
        for (std::size_t iLength = 0; iLength < std::size(kPrefixDigests); ++iLength) {
            const Bytes message = PrefixMessage(iLength);
            // Each length begins with its own freshly initialised context, so nothing buffered for
            // one message can reach the next.
            kovrand::crypto::MD5_CONTEXT context;
            kovrand::crypto::Md5Init(context);
            // The last piece is cut to what is left: 130 bytes in pieces of 56 arrive as 56, 56
            // and 18. For length 0 the loop does not run, so Md5Final directly follows Md5Init and
            // must give the digest of the empty message.
            for (std::size_t i = 0; i < iLength; i += iPiece)
                kovrand::crypto::Md5Update(context, message.data() + i,
                                           std::min(iPiece, iLength - i));
            std::uint8_t abDigest[16];
            kovrand::crypto::Md5Final(context, abDigest);
            EXPECT_EQ(Hex(abDigest, 16), kPrefixDigests[iLength])
                << iLength << " bytes in pieces of " << iPiece;
        }
    }
}

TEST(Md5Hash, NullDigestOrMissingInputReturnsNull)
{
    std::uint8_t abDigest[16];
    // Without a place for the digest the result is null even though the input is valid.
    EXPECT_EQ(MD5_Hash("abc", 3, nullptr), nullptr);
    EXPECT_EQ(MD5_Hash(nullptr, 3, abDigest), nullptr);
    // A null input is an error only when the length says there are bytes to read. With length 0 it
    // is the empty message, whose digest is checked next.
    EXPECT_EQ(MD5_Hash(nullptr, 0, abDigest), abDigest);
    EXPECT_EQ(Hex(abDigest, 16), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5Hmac, Rfc2202Cases)
{
    // The keys of 4, 16 and 25 bytes are padded up to the block, while those of 80 bytes exceed it
    // and are hashed first. Every row compares the full 16-byte MAC, including the one whose text
    // mentions truncation.
    const struct {
        Bytes key;
        Bytes text;
        const char *szMac;
    } cases[] = {
        {Bytes(16, 0x0b), Text("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
        {Text("Jefe"), Text("what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738"},
        {Bytes(16, 0xaa), Bytes(50, 0xdd), "56be34521d144c88dbb8c733f0e8b3f6"},
        {[] {
             // Builds the 25 key bytes 0x01 to 0x19.
             Bytes k;
             for (int i = 1; i <= 25; ++i)
                 k.push_back(std::uint8_t(i));
             return k;
         }(),
         Bytes(50, 0xcd), "697eaf0aca3a3aea3a75164746ffaa79"},
        {Bytes(16, 0x0c), Text("Test With Truncation"), "56461ef2342edc00f9bab995690efd4c"},
        {Bytes(80, 0xaa), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {Bytes(80, 0xaa),
         Text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    int i = 1;
    for (const auto &c : cases)
        EXPECT_EQ(HmacHex(c.key, c.text), c.szMac) << "case " << i++;
}

TEST(Md5Hmac, KeyOfSixtyFourBytesIsUsedAsItIsAndLongerKeysAreHashed)
{
    const Bytes text = Text("boundary");
    // 64 bytes fill the pad block exactly, with no zero filling. The values 1, 4, 7 up to 190 are
    // all different, so a byte that was dropped or moved would change the MAC.
    Bytes key64(64);
    for (std::size_t i = 0; i < key64.size(); ++i)
        key64[i] = std::uint8_t(3 * i + 1);
    // HmacByDefinition never hashes the key, so a library that already shortened keys at 64 bytes
    // would fail here.
    EXPECT_EQ(HmacHex(key64, text), HmacByDefinition(key64, text));

    // One byte more crosses the limit. The definition helper cannot take 65 bytes, so it gets the
    // 16-byte digest of the key, which is what the library has to use in its place.
    Bytes key65 = key64;
    key65.push_back(0x77);
    std::uint8_t abKeyDigest[16];
    MD5_Hash(key65.data(), 65, abKeyDigest);
    const Bytes hashed(abKeyDigest, abKeyDigest + 16);
    EXPECT_EQ(HmacHex(key65, text), HmacByDefinition(hashed, text));
}

TEST(Md5Hmac, StatesDoNotChangeTheDigestAndContinueToTheSameMac)
{
    const Bytes key = Text("Jefe"), text = Text("what do ya want for nothing?");
    std::uint8_t abInner[16], abOuter[16], abDigest[16];
    // The same key and text as the second RFC 2202 case, this time asking for both states, so the
    // known MAC shows that handing them out does not disturb the result.
    MD5_HMAC(text.data(), std::uint32_t(text.size()), key.data(), 4, abInner, abOuter, abDigest);
    EXPECT_EQ(Hex(abDigest, 16), "750c783e6ab0b503eaa86e310a5db738");

    // Whoever holds the two states computes the MAC without the key.
    using namespace kovrand::crypto;
    MD5_CONTEXT context;
    std::uint8_t abInnerDigest[16], abMac[16];
    // The 64 tells the context that one block, the key mixed with the pad, has already been taken
    // in. MD5 adds the total length at the end, so the inner hash must count 64 + 28 = 92 bytes;
    // with 0 here the MAC would come out wrong.
    Md5SetState(context, abInner, 64);
    Md5Update(context, text.data(), text.size());
    Md5Final(context, abInnerDigest);
    // The same context is used again for the outer hash. Setting the state replaces what the inner
    // hash left behind, and the length becomes 64 + 16 = 80 bytes.
    Md5SetState(context, abOuter, 64);
    Md5Update(context, abInnerDigest, 16);
    Md5Final(context, abMac);
    EXPECT_EQ(Hex(abMac, 16), Hex(abDigest, 16));
}

TEST(Md5Hmac, StatesOfTheEmptyKeyAreOneCompressedPadBlock)
{
    using namespace kovrand::crypto;
    // Pairs each pad byte with the state it should produce: 0x36 for the inner hash and 0x5c for
    // the outer one.
    const struct {
        std::uint8_t bPad;
        bool bInner;
    } cases[] = {{0x36, true}, {0x5c, false}};
    std::uint8_t abInner[16], abOuter[16], abDigest[16];
    // Text and key are both empty but not null. With no key bytes to mix in, the pad blocks stay
    // as they are.
    ASSERT_EQ(MD5_HMAC("", 0, "", 0, abInner, abOuter, abDigest), abDigest);
    for (const auto &c : cases) {
        const Bytes block(64, c.bPad);
        MD5_CONTEXT context;
        Md5Init(context);
        // Exactly one block, so it is compressed at once and nothing waits in the buffer.
        Md5Update(context, block.data(), block.size());
        std::uint8_t abState[16];
        // Reads the state before any Md5Final, which would add padding and compress a further
        // block. The exported states must likewise be the raw chaining values after one block, not
        // finished digests.
        Md5GetState(context, abState);
        EXPECT_EQ(Hex(c.bInner ? abInner : abOuter, 16), Hex(abState, 16));
    }
    // The empty key acts as 64 zero bytes.
    EXPECT_EQ(HmacHex(Bytes(), Text("x")), HmacByDefinition(Bytes(64, 0), Text("x")));
}

} // namespace
