// SPDX-License-Identifier: BSD-2-Clause
// Key slots, the keyed hash, the TEA block, random bytes and the two stored
// values of the firmware model.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "crypto/md5.h"
#include "crypto/tea_block.h"
#include "emulator/virtual_token.h"
#include "token_frames.h"

namespace kovrand::emulator {
namespace {

using test::Frame;
using test::Status;

// Sends single command frames to a firmware model and checks the reply's status byte, its data
// bytes and what the inspection methods show afterwards. Commands 8, 9 and 10 create, update and
// delete one of 24 key slots; the hash and TEA tests fill their slots first, because a command on
// a free slot is refused. Here 0x5A means done, 0x61 refused in the present state and 0x62 a
// request with bad parameters. Hash and cipher results are compared with the host's own crypto
// functions.
const std::array<std::uint8_t, 16> kKey = {0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B,
                                           0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B};

TokenFrame CreateKey(std::uint8_t bAttribute, std::uint8_t bSlot,
                     const std::array<std::uint8_t, 16> &key = kKey)
{
    return Frame(0x08, bAttribute, bSlot, key.data(), key.size());
}

TEST(TokenKeys, CreateFillsAFreeSlotOnly)
{
    CVirtualToken token;
    ASSERT_EQ(Status(token.Process(CreateKey(0x03, 5))), 0x5A);
    EXPECT_EQ(token.KeyBytes(5), kKey);
    // Slot 5 is taken by now. The different attribute, 0x05, lets the table check below show that
    // the refused create left 0x03 in place.
    EXPECT_EQ(Status(token.Process(CreateKey(0x05, 5))), 0x61);
    EXPECT_EQ(Status(token.Process(CreateKey(0x00, 6))), 0x62); // 0 would mark it free
    // Slots run from 0 to 23, so 24 is the first number out of range.
    EXPECT_EQ(Status(token.Process(CreateKey(0x03, 24))), 0x62);

    const TokenFrame table = token.Process(Frame(0x0C));
    ASSERT_EQ(Status(table), 0x5A);
    // The table holds one attribute byte per slot from reply byte 4 on, so slot 5 is found at
    // reply byte 9.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(table[4 + i], i == 5 ? 0x03 : 0x00) << i;
    EXPECT_TRUE(
        std::all_of(table.begin() + 4 + 24, table.begin() + 68, [](auto b) { return b == 0; }));
}

TEST(TokenKeys, CommandsOnAFreeSlotAreRefused)
{
    CVirtualToken token;
    const std::uint8_t abBlock[8] = {};
    // Slot number and parameters are valid in each request, so the refusal has to come from slot 7
    // being empty: 0x61, not 0x62.
    const TokenFrame requests[] = {
        Frame(0x09, 0, 7, kKey.data(), 16),
        Frame(0x0A, 0, 7),
        Frame(0x0B, 7, 7),
        Frame(0x15, 1, 7, abBlock, 8),
    };
    for (const TokenFrame &request : requests)
        EXPECT_EQ(Status(token.Process(request)), 0x61) << int(request[1]);
    // A refused update must not fill the slot as a side effect.
    EXPECT_EQ(token.KeyTable()[7], 0);
}

TEST(TokenKeys, UpdateAndDelete)
{
    CVirtualToken token;
    ASSERT_EQ(Status(token.Process(CreateKey(0x05, 0))), 0x5A);
    std::array<std::uint8_t, 16> other{};
    other.fill(0x42);
    ASSERT_EQ(Status(token.Process(Frame(0x09, 0, 0, other.data(), 16))), 0x5A);
    EXPECT_EQ(token.KeyBytes(0), other);
    EXPECT_EQ(token.KeyTable()[0], 0x05); // the attribute stays
    ASSERT_EQ(Status(token.Process(Frame(0x0A, 0, 0))), 0x5A);
    EXPECT_EQ(token.KeyTable()[0], 0);
    // Deleting clears the key bytes as well as the attribute that marks the slot as taken.
    EXPECT_EQ(token.KeyBytes(0), (std::array<std::uint8_t, 16>{}));
    EXPECT_EQ(Status(token.Process(Frame(0x0A, 0, 0))), 0x61);
}

TEST(TokenKeyedHash, EqualsHostHmacOfTheKeyWhoseStatesTheSlotsHold)
{
    const std::string strKey = "Jefe";
    std::array<std::uint8_t, 16> inner{}, outer{};
    std::uint8_t abDigest[16];
    // An empty message is enough here, since the inner and outer states depend on the key alone.
    // The digest of this call is not used.
    crypto::HmacMd5("", 0, strKey.data(), strKey.size(), inner.data(), outer.data(), abDigest);

    CVirtualToken token;
    ASSERT_EQ(Status(token.Process(CreateKey(0x03, 10, inner))), 0x5A);
    ASSERT_EQ(Status(token.Process(CreateKey(0x03, 11, outer))), 0x5A);
    // 55 is the longest message that fits one MD5 block together with its padding: 55 + 1 + 8 =
    // 64.
    for (std::size_t iLength : {std::size_t(0), std::size_t(28), std::size_t(55)}) {
        std::uint8_t abData[64] = {};
        for (std::size_t i = 0; i < iLength; ++i)
            abData[i] = static_cast<std::uint8_t>('a' + i % 26);
        // The last data byte carries the message length, so 28 here makes the token hash the first
        // 28 bytes.
        abData[63] = static_cast<std::uint8_t>(iLength);
        const TokenFrame reply = token.Process(Frame(0x0B, 10, 11, abData, 64));
        ASSERT_EQ(Status(reply), 0x5A) << iLength;
        crypto::HmacMd5(abData, iLength, strKey.data(), strKey.size(), nullptr, nullptr, abDigest);
        EXPECT_EQ(std::memcmp(reply.data() + 4, abDigest, 16), 0) << iLength;
    }
    std::uint8_t abLong[64] = {};
    abLong[63] = 56;
    EXPECT_EQ(Status(token.Process(Frame(0x0B, 10, 11, abLong, 64))), 0x62);
    // Slot 10 is filled but slot 12 is not; both states have to be present.
    EXPECT_EQ(Status(token.Process(Frame(0x0B, 10, 12, abLong, 0))), 0x61);
}

TEST(TokenTea, BlockMatchesTheHostFunctionAndRoundTrips)
{
    CVirtualToken token;
    std::array<std::uint8_t, 16> key{};
    // Gives 0x00, 0x11 and so on up to 0xFF (15 * 17 = 255): sixteen different bytes, so a wrong
    // byte order in the key words would show.
    for (int i = 0; i < 16; ++i)
        key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 17);
    ASSERT_EQ(Status(token.Process(CreateKey(0x05, 23, key))), 0x5A);
    const std::uint8_t abPlain[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    const TokenFrame encrypted = token.Process(Frame(0x15, 1, 23, abPlain, 8));
    ASSERT_EQ(Status(encrypted), 0x5A);
    std::uint32_t adwKey[4];
    std::uint8_t abExpected[8];
    crypto::TeaKeyWords(key.data(), adwKey);
    crypto::TeaEncryptBlock(adwKey, abPlain, abExpected);
    EXPECT_EQ(std::memcmp(encrypted.data() + 4, abExpected, 8), 0);

    // P1 selects the direction: 1 encrypts, 2 decrypts. The cipher text goes back in straight from
    // reply byte 4.
    const TokenFrame decrypted = token.Process(Frame(0x15, 2, 23, encrypted.data() + 4, 8));
    ASSERT_EQ(Status(decrypted), 0x5A);
    EXPECT_EQ(std::memcmp(decrypted.data() + 4, abPlain, 8), 0);

    EXPECT_EQ(Status(token.Process(Frame(0x15, 0, 23, abPlain, 8))), 0x62);
    EXPECT_EQ(Status(token.Process(Frame(0x15, 3, 23, abPlain, 8))), 0x62);
}

TEST(TokenRandom, SeededTokensAgreeAndMoveOn)
{
    CVirtualToken a, b;
    a.SeedRandom(7);
    b.SeedRandom(7);
    const TokenFrame first = a.Process(Frame(0x01));
    ASSERT_EQ(Status(first), 0x5A);
    EXPECT_EQ(first, b.Process(Frame(0x01)));
    // This is the second draw of a, so equal seeds give equal sequences but not a constant reply.
    EXPECT_NE(first, a.Process(Frame(0x01)));
    EXPECT_TRUE(std::all_of(first.begin() + 12, first.begin() + 68, [](auto v) { return v == 0; }));
}

TEST(TokenValues, FlagAndValueAreStored)
{
    CVirtualToken token;
    ASSERT_EQ(Status(token.Process(Frame(0x02, 1, 0))), 0x5A);
    EXPECT_EQ(token.Flag(), 1);
    ASSERT_EQ(Status(token.Process(Frame(0x16, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}))), 0x5A);
    EXPECT_EQ(token.Value(), (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

} // namespace
} // namespace kovrand::emulator
