// SPDX-License-Identifier: BSD-2-Clause
// MD5_Hash and MD5_HMAC through the exports: the RFC 1321 suite, the RFC
// 2202 HMAC-MD5 cases, the key-length boundary and the two chaining states.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/md5.h"
#include "kovrandapi.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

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

Bytes Text(const std::string &str) { return Bytes(str.begin(), str.end()); }

std::string Md5Hex(const Bytes &input)
{
    std::uint8_t abDigest[16];
    EXPECT_EQ(MD5_Hash(input.data(), std::uint32_t(input.size()), abDigest), abDigest);
    return Hex(abDigest, 16);
}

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
    Bytes inner(64, 0x36), outer(64, 0x5c);
    for (std::size_t i = 0; i < key.size(); ++i) {
        inner[i] ^= key[i];
        outer[i] ^= key[i];
    }
    inner.insert(inner.end(), text.begin(), text.end());
    std::uint8_t abInner[16];
    MD5_Hash(inner.data(), std::uint32_t(inner.size()), abInner);
    outer.insert(outer.end(), abInner, abInner + 16);
    std::uint8_t abOuter[16];
    MD5_Hash(outer.data(), std::uint32_t(outer.size()), abOuter);
    return Hex(abOuter, 16);
}

TEST(Md5Hash, Rfc1321Suite)
{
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

TEST(Md5Hash, NullDigestOrMissingInputReturnsNull)
{
    std::uint8_t abDigest[16];
    EXPECT_EQ(MD5_Hash("abc", 3, nullptr), nullptr);
    EXPECT_EQ(MD5_Hash(nullptr, 3, abDigest), nullptr);
    EXPECT_EQ(MD5_Hash(nullptr, 0, abDigest), abDigest);
    EXPECT_EQ(Hex(abDigest, 16), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5Hmac, Rfc2202Cases)
{
    const struct {
        Bytes key;
        Bytes text;
        const char *szMac;
    } cases[] = {
        {Bytes(16, 0x0b), Text("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
        {Text("Jefe"), Text("what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738"},
        {Bytes(16, 0xaa), Bytes(50, 0xdd), "56be34521d144c88dbb8c733f0e8b3f6"},
        {[] {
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
    Bytes key64(64);
    for (std::size_t i = 0; i < key64.size(); ++i)
        key64[i] = std::uint8_t(3 * i + 1);
    EXPECT_EQ(HmacHex(key64, text), HmacByDefinition(key64, text));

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
    MD5_HMAC(text.data(), std::uint32_t(text.size()), key.data(), 4, abInner, abOuter, abDigest);
    EXPECT_EQ(Hex(abDigest, 16), "750c783e6ab0b503eaa86e310a5db738");

    // Whoever holds the two states computes the MAC without the key.
    using namespace kovrand::crypto;
    MD5_CONTEXT context;
    std::uint8_t abInnerDigest[16], abMac[16];
    Md5SetState(context, abInner, 64);
    Md5Update(context, text.data(), text.size());
    Md5Final(context, abInnerDigest);
    Md5SetState(context, abOuter, 64);
    Md5Update(context, abInnerDigest, 16);
    Md5Final(context, abMac);
    EXPECT_EQ(Hex(abMac, 16), Hex(abDigest, 16));
}

TEST(Md5Hmac, StatesOfTheEmptyKeyAreOneCompressedPadBlock)
{
    using namespace kovrand::crypto;
    const struct {
        std::uint8_t bPad;
        bool bInner;
    } cases[] = {{0x36, true}, {0x5c, false}};
    std::uint8_t abInner[16], abOuter[16], abDigest[16];
    ASSERT_EQ(MD5_HMAC("", 0, "", 0, abInner, abOuter, abDigest), abDigest);
    for (const auto &c : cases) {
        const Bytes block(64, c.bPad);
        MD5_CONTEXT context;
        Md5Init(context);
        Md5Update(context, block.data(), block.size());
        std::uint8_t abState[16];
        Md5GetState(context, abState);
        EXPECT_EQ(Hex(c.bInner ? abInner : abOuter, 16), Hex(abState, 16));
    }
    // The empty key acts as 64 zero bytes.
    EXPECT_EQ(HmacHex(Bytes(), Text("x")), HmacByDefinition(Bytes(64, 0), Text("x")));
}

} // namespace
