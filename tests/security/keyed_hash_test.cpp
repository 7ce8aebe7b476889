// SPDX-License-Identifier: BSD-2-Clause
// HMAC-MD5 by the token through kovr_MD5_HMAC and kovr_HashToken, with the
// key's inner and outer states in two key files.
#include <cstring>

#include "security_fixture.h"

namespace kovrand::test {
namespace {

using emulator::Stage;

// The first two IDs name key files; the third is a plain data file that the tests use where a key
// file is required.
constexpr std::uint8_t kInnerFile = 1, kOuterFile = 2, kDataFile = 3;
constexpr char kMacKey[] = "a key that the token keeps to itself";
// The message bytes; longer than any accepted message.
constexpr char kText[] = "The quick brown fox jumps over the lazy dog, twice over: again.";

// The token never gets the MAC key itself, only the two 16-byte MD5 states derived from it, each
// stored in a key file. The tests compare its digests with ones computed on the host from the
// plain key.
class KeyedHashTest : public SecurityTest {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        std::uint8_t abDigest[16];
        // Run only for the two states, which depend on the key and not on the message; the digest
        // is thrown away. The -1 keeps the literal's terminator out of the key.
        MD5_HMAC("", 0, kMacKey, sizeof kMacKey - 1, m_abInner, m_abOuter, abDigest);
        CreateKeyFile(kInnerFile, m_abInner);
        CreateKeyFile(kOuterFile, m_abOuter);
        ASSERT_EQ(CreateData(kDataFile, 20), KOVR_OK);
        // Leaves no file selected, which HashTokenWithNothingSelectedFindsNoFirstFile relies on.
        ASSERT_EQ(kovr_CloseFile(m_pContext), KOVR_OK);
        // Drops the traffic of creating the files, so the tests count only their own commands.
        m_Platform.ClearTrace();
    }

    void CreateKeyFile(std::uint8_t bId, const std::uint8_t *pKey)
    {
        ASSERT_EQ(CreateKey(bId), KOVR_OK);
        ASSERT_EQ(WriteFile(bId, 0, std::vector<std::uint8_t>(pKey, pKey + 16)), KOVR_OK);
    }

    // Finds the file in directory 0 and returns its unit number, which for a key file is the token
    // slot of its key. A missing file is reported as a nonfatal failure, because ASSERT macros
    // cannot be used in a function that returns a value; 0xFF then matches no slot, as they end at
    // 23.
    std::uint8_t SlotOf(std::uint8_t bFileId)
    {
        for (const auto &[wKey, entry] : FileSystem().Entries())
            if (entry.bFileId == bFileId && entry.bDirId == 0)
                return entry.bUnit;
        ADD_FAILURE() << "no file " << int(bFileId);
        return 0xFF;
    }

    // Computes the expected digest over the first iLength bytes of kText from the plain key. The
    // null arguments leave out the two states, which are not needed here.
    static std::array<std::uint8_t, 16> HostHmac(std::size_t iLength)
    {
        std::array<std::uint8_t, 16> digest{};
        MD5_HMAC(kText, std::uint32_t(iLength), kMacKey, sizeof kMacKey - 1, nullptr, nullptr,
                 digest.data());
        return digest;
    }

    std::size_t HashCommands() const { return m_Platform.CountCommand(device::cmd::kHmacMd5); }

    std::uint8_t m_abInner[16] = {}, m_abOuter[16] = {};
};

TEST_F(KeyedHashTest, TokenComputesTheKeysHmacFromItsInnerAndOuterStates)
{
    // 55 is the longest message that still fits one 64-byte MD5 block with its padding: 55 + 1
    // marker byte + 8 length bytes = 64.
    for (std::size_t iLength : {0, 1, 5, 31, 55}) {
        SCOPED_TRACE(testing::Message() << iLength << " bytes");
        m_Platform.ClearTrace();
        std::array<std::uint8_t, 16> digest{};
        ASSERT_EQ(kovr_MD5_HMAC(m_pContext, kInnerFile, kOuterFile, kText, std::uint32_t(iLength),
                                digest.data()),
                  KOVR_OK);
        EXPECT_EQ(digest, HostHmac(iLength));

        // The inner key's slot goes first and the outer one second. Finding the two files adds no
        // command of its own.
        EXPECT_EQ(CommandsAfterCheck(),
                  (std::vector<COMMAND_TRIPLE>{{11, SlotOf(kInnerFile), SlotOf(kOuterFile)}}));
        // The data area starts at frame byte 4 and has 64 bytes: message, zero fill, then the
        // length in the last one. For 5 bytes the text is in frame[4] to frame[8], zeros run from
        // frame[9] to frame[66], and frame[67] is 5.
        const auto frame = ExchangesOf(device::cmd::kHmacMd5).at(0).abRequest;
        EXPECT_EQ(std::memcmp(frame.data() + 4, kText, iLength), 0);
        for (std::size_t i = iLength; i < 63; ++i)
            EXPECT_EQ(frame[4 + i], 0) << "data byte " << i;
        EXPECT_EQ(frame[4 + 63], iLength);
    }
}

TEST_F(KeyedHashTest, HashTokenTakesTheSelectedFileAsTheFirstKey)
{
    FILE_INFO info{};
    // kovr_HashToken has no parameter for the first key file; it uses the one selected here, while
    // the second is named in the call.
    ASSERT_EQ(kovr_OpenFile(m_pContext, 0, kInnerFile, &info, FILE_INFO_SIZE), KOVR_OK);
    m_Platform.ClearTrace();
    std::array<std::uint8_t, 16> digest{};
    std::uint32_t dwLength = 0;
    // The 77 is passed where the later call passes 0; both succeed, and the digest here still
    // equals the host's.
    ASSERT_EQ(kovr_HashToken(m_pContext, HASH_HMAC_MD5, kOuterFile, kText, 20, digest.data(), 77,
                             &dwLength),
              KOVR_OK);
    EXPECT_EQ(digest, HostHmac(20));
    EXPECT_EQ(dwLength, 16u);
    EXPECT_EQ(CommandsAfterCheck(),
              (std::vector<COMMAND_TRIPLE>{{11, SlotOf(kInnerFile), SlotOf(kOuterFile)}}));

    // The outer file is selected now: named twice it is both keys.
    m_Platform.ClearTrace();
    ASSERT_EQ(kovr_HashToken(m_pContext, HASH_HMAC_MD5, kOuterFile, kText, 20, digest.data(), 0,
                             &dwLength),
              KOVR_OK);
    EXPECT_EQ(CommandsAfterCheck(),
              (std::vector<COMMAND_TRIPLE>{{11, SlotOf(kOuterFile), SlotOf(kOuterFile)}}));
}

TEST_F(KeyedHashTest, MessageLengthIsItsLow16BitsAndAtMost55)
{
    std::array<std::uint8_t, 16> digest{};
    // 0x10005 & 0xFFFF is 5, so the call hashes five bytes and does not fail the limit of 55.
    EXPECT_EQ(kovr_MD5_HMAC(m_pContext, kInnerFile, kOuterFile, kText, 0x10005, digest.data()),
              KOVR_OK);
    EXPECT_EQ(digest, HostHmac(5));
    EXPECT_EQ(ExchangesOf(device::cmd::kHmacMd5).at(0).abRequest[4 + 63], 5);

    m_Platform.ClearTrace();
    digest.fill(0xAA);
    EXPECT_EQ(kovr_MD5_HMAC(m_pContext, kInnerFile, kOuterFile, kText, 56, digest.data()),
              KOVR_E_INVALID_ARG);
    EXPECT_TRUE(CommandsAfterCheck().empty());
    // An argument error leaves the caller's buffer alone, unlike a hash that fails at the token,
    // which zeroes it.
    EXPECT_EQ(digest[0], 0xAA);
}

TEST_F(KeyedHashTest, NullMessageOrDigestIsRefused)
{
    std::uint8_t abDigest[16];
    // A null message is refused even with length 0, where no byte would have to be read.
    EXPECT_EQ(kovr_MD5_HMAC(m_pContext, kInnerFile, kOuterFile, nullptr, 0, abDigest),
              KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_MD5_HMAC(m_pContext, kInnerFile, kOuterFile, kText, 4, nullptr),
              KOVR_E_INVALID_ARG);
    EXPECT_EQ(HashCommands(), 0u);
}

// The three flags choose between a real pointer and null for the message, the digest and the
// length output.
struct HASH_TOKEN_ARG_CASE {
    const char *szName;
    std::int32_t iAlgorithm;
    bool bMessage, bDigest, bLength;
    std::uint32_t iMessageLen;
    KOVR_STATUS dwExpected;
};

class HashTokenArgumentTest : public KeyedHashTest,
                              public ::testing::WithParamInterface<HASH_TOKEN_ARG_CASE> {};

TEST_P(HashTokenArgumentTest, ArgumentsAreJudgedInOrderBeforeAnyCommand)
{
    const HASH_TOKEN_ARG_CASE &c = GetParam();
    FILE_INFO info{};
    // Selects a valid first key, so a refusal can only come from the arguments. The trace is
    // cleared afterwards to keep the opening out of the check.
    ASSERT_EQ(kovr_OpenFile(m_pContext, 0, kInnerFile, &info, FILE_INFO_SIZE), KOVR_OK);
    m_Platform.ClearTrace();
    std::uint8_t abDigest[16] = {};
    std::uint32_t dwLength = 0;
    EXPECT_EQ(kovr_HashToken(m_pContext, c.iAlgorithm, kOuterFile, c.bMessage ? kText : nullptr,
                             c.iMessageLen, c.bDigest ? abDigest : nullptr, 0,
                             c.bLength ? &dwLength : nullptr),
              c.dwExpected);
    EXPECT_TRUE(CommandsAfterCheck().empty());
    EXPECT_EQ(dwLength, 0u);
}

// Two cases carry two defects to fix the order of the checks. A null length output with algorithm
// 2 gives KOVR_E_INVALID_ARG, so that pointer is checked before the algorithm; algorithm 2 with 56
// bytes gives KOVR_E_NOT_SUPPORTED, so the algorithm is checked before the message length.
INSTANTIATE_TEST_SUITE_P(
    Cases, HashTokenArgumentTest,
    ::testing::Values(
        HASH_TOKEN_ARG_CASE{"NullLengthBeforeAlgorithm", 2, true, true, false, 4,
                            KOVR_E_INVALID_ARG},
        HASH_TOKEN_ARG_CASE{"NullMessage", 1, false, true, true, 4, KOVR_E_INVALID_ARG},
        HASH_TOKEN_ARG_CASE{"NullDigest", 1, true, false, true, 4, KOVR_E_INVALID_ARG},
        HASH_TOKEN_ARG_CASE{"AlgorithmBeforeLength", 2, true, true, true, 56, KOVR_E_NOT_SUPPORTED},
        HASH_TOKEN_ARG_CASE{"Algorithm0", 0, true, true, true, 4, KOVR_E_NOT_SUPPORTED},
        HASH_TOKEN_ARG_CASE{"Length56", 1, true, true, true, 56, KOVR_E_INVALID_ARG}),
    [](const auto &info) { return std::string(info.param.szName); });

TEST_F(KeyedHashTest, FilesThatAreMissingOrNotKeyFilesSendNoHash)
{
    // IDs 9 and 0 do not exist, while the data file exists but holds no key, hence the different
    // results. 0x103 is cut to its low byte 3 and so finds the data file, giving a refusal and not
    // KOVR_E_NO_FILE.
    struct {
        std::uint32_t bFirst, bSecond;
        KOVR_STATUS expected;
    } const cases[] = {
        {9, kOuterFile, KOVR_E_NO_FILE},         {kInnerFile, 9, KOVR_E_NO_FILE},
        {0, kOuterFile, KOVR_E_NO_FILE},         {kDataFile, kOuterFile, KOVR_E_REFUSED},
        {kInnerFile, kDataFile, KOVR_E_REFUSED}, {0x100 | kDataFile, kOuterFile, KOVR_E_REFUSED}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bFirst << ", " << c.bSecond);
        std::array<std::uint8_t, 16> digest;
        digest.fill(0xAA);
        EXPECT_EQ(kovr_MD5_HMAC(m_pContext, c.bFirst, c.bSecond, kText, 8, digest.data()),
                  c.expected);
        EXPECT_EQ(digest[0], 0xAA);
    }
    // The trace is not cleared between cases, so this covers all six of them.
    EXPECT_EQ(HashCommands(), 0u);
}

TEST_F(KeyedHashTest, HashTokenWithNothingSelectedFindsNoFirstFile)
{
    std::uint8_t abDigest[16];
    std::uint32_t dwLength = 0;
    EXPECT_EQ(kovr_HashToken(m_pContext, 1, kOuterFile, kText, 8, abDigest, 0, &dwLength),
              KOVR_E_NO_FILE);
    EXPECT_EQ(HashCommands(), 0u);
    EXPECT_EQ(dwLength, 0u);
}

TEST_F(KeyedHashTest, LookupsLeaveTheSecondFileSelectedWithMode0)
{
    FILE_INFO info{};
    // Starting with another file and another mode makes it visible that the lookups replace both.
    ASSERT_EQ(kovr_OpenFile(m_pContext, OPEN_READ_ONLY, kDataFile, &info, FILE_INFO_SIZE), KOVR_OK);
    std::uint8_t abDigest[16];
    // The key files are swapped on purpose: the second one named, here the inner file, is the one
    // left selected.
    ASSERT_EQ(kovr_MD5_HMAC(m_pContext, kOuterFile, kInnerFile, kText, 3, abDigest), KOVR_OK);
    EXPECT_EQ(FileSystem().OpenFileId(), kInnerFile);
    EXPECT_EQ(FileSystem().OpenMode(), 0);
    EXPECT_TRUE(FileSystem().KeyFileOpen());
    EXPECT_EQ(FileSystem().OpenKeySlot(), SlotOf(kInnerFile));

    // The selection moves with each lookup that succeeds, whatever follows.
    EXPECT_EQ(kovr_MD5_HMAC(m_pContext, kOuterFile, kDataFile, kText, 3, abDigest), KOVR_E_REFUSED);
    EXPECT_EQ(FileSystem().OpenFileId(), kDataFile);
    EXPECT_FALSE(FileSystem().KeyFileOpen());
    // The first lookup succeeds and moves the selection from the data file to the inner file; the
    // failed lookup of 9 then leaves it there.
    EXPECT_EQ(kovr_MD5_HMAC(m_pContext, kInnerFile, 9, kText, 3, abDigest), KOVR_E_NO_FILE);
    EXPECT_EQ(FileSystem().OpenFileId(), kInnerFile);
}

TEST_F(KeyedHashTest, RefusedHashReportsFourAndOverwritesTheDigest)
{
    FILE_INFO info{};
    for (const Stage eStage : {Stage::None, Stage::Read}) {
        SCOPED_TRACE(eStage == Stage::None ? "refused" : "reply lost");
        // Needed in each pass, because the previous hash call moved the selection to the outer
        // file.
        ASSERT_EQ(kovr_OpenFile(m_pContext, 0, kInnerFile, &info, FILE_INFO_SIZE), KOVR_OK);
        m_Platform.ClearFaults();
        m_Platform.ClearTrace();
        // Exchange 0 is the context check; the lookups need no token traffic.
        if (eStage == Stage::None)
            m_Platform.ForceStatus(1, 0x61);
        else
            m_Platform.FailExchange(1, eStage);
        std::array<std::uint8_t, 16> digest;
        // A nonzero fill, so that the all-zero digest expected below proves that the buffer was
        // written despite the failure.
        digest.fill(0xAA);
        std::uint32_t dwLength = 0;
        EXPECT_EQ(kovr_HashToken(m_pContext, 1, kOuterFile, kText, 8, digest.data(), 0, &dwLength),
                  KOVR_E_REFUSED);
        EXPECT_EQ(CommandsAfterCheck().size(), 1u);
        EXPECT_EQ(digest, (std::array<std::uint8_t, 16>{})); // the zero data of the reply
        EXPECT_EQ(dwLength, 0u);
    }
}

TEST_F(KeyedHashTest, KeyDeletedBehindTheKeyFileIsRefusedByTheToken)
{
    m_bCheckOnTearDown = false; // the key file is left without its key on purpose
    // Deletes the key by its slot number, past the file system, so the file entry stays. The
    // lookup therefore still succeeds and one hash command goes out, which the token refuses.
    ASSERT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_DELETE, 0, 0, SlotOf(kOuterFile), nullptr),
              KOVR_OK);
    std::uint8_t abDigest[16];
    EXPECT_EQ(kovr_MD5_HMAC(m_pContext, kInnerFile, kOuterFile, kText, 8, abDigest),
              KOVR_E_REFUSED);
    EXPECT_EQ(HashCommands(), 1u);
}

} // namespace
} // namespace kovrand::test
