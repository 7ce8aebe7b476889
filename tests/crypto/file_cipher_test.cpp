// SPDX-License-Identifier: BSD-2-Clause
// The cipher's file operations: layout and sizes, chunking that does not
// show in the result, the messages, and outputs that a failure leaves
// exactly as they were, without temporary files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/cipher_files.h"
#include "crypto/tea_cipher.h"
#include "temp_folder.h"

namespace {

using kovrand::crypto::CTeaCipher;
using kovrand::crypto::kModeCbc;
using kovrand::crypto::kModeCfb;
using kovrand::crypto::kModeEcb;
using kovrand::crypto::kPaddingCount;
using kovrand::crypto::kPaddingSpace;
using kovrand::crypto::kPaddingZero;
using kovrand::test::Pattern;
using Bytes = std::vector<std::uint8_t>;

const std::uint8_t kKey[5] = {'s', 'e', 'c', 'r', 't'};
// Eight bytes, one cipher block.
const std::uint8_t kIV[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// The file functions are checked against the cipher itself: OneCall encrypts the same bytes in
// memory, and the files must hold the same result. Each test works in a temporary folder whose
// list of names shows whether something was left behind.
class FileCipher : public kovrand::test::TempFolderTest {
protected:
    void Init(CTeaCipher &cipher, int iMode, int iPadding = kPaddingCount)
    {
        cipher.Initialize(kKey, sizeof kKey, kIV, iMode, iPadding);
    }

    // Catches only std::runtime_error; an exception of another type leaves the helper and fails
    // the test. The text returned when nothing is thrown matches no expected message, so a missing
    // error fails the comparison too.
    std::string MessageOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const std::runtime_error &e) {
            return e.what();
        }
        return "(nothing raised)";
    }

    // The whole padded input through one Encrypt call of a fresh cipher.
    Bytes OneCall(const Bytes &plain, int iMode, int iPadding)
    {
        CTeaCipher cipher;
        Init(cipher, iMode, iPadding);
        // Pad writes behind the data in place and returns the new length, so the buffer first gets
        // room for a block. 1001 bytes grow to 1009 and are cut to 1008; 384 is already a multiple
        // of 8 and stays 384.
        Bytes padded = plain;
        padded.resize(plain.size() + 8);
        padded.resize(std::size_t(cipher.Pad(padded.data(), std::int32_t(plain.size()))));
        Bytes out(padded.size());
        // Empty input stays empty after padding, so there is no block to encrypt.
        if (!padded.empty())
            cipher.Encrypt(padded.data(), out.data(), std::uint32_t(padded.size()));
        return out;
    }
};

// The payload is the input rounded up to whole blocks of 8: 1001 becomes 1008 and 100 becomes 104,
// while exact multiples, 0 among them, get no padding in any mode.
TEST_F(FileCipher, SizesLayoutAndRoundTrip)
{
    const struct {
        std::size_t iSize;
        std::size_t iPayload;
        int iMode;
        int iPadding;
    } cases[] = {
        {0, 0, kModeCbc, kPaddingCount},       {384, 384, kModeCbc, kPaddingCount},
        {768, 768, kModeCfb, kPaddingCount},   {1000, 1000, kModeCbc, kPaddingZero},
        {1001, 1008, kModeCbc, kPaddingSpace}, {1001, 1008, kModeCfb, kPaddingCount},
        {100, 104, kModeEcb, kPaddingCount},   {5000, 5000, kModeCbc, kPaddingCount},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.iSize) + " bytes, mode " + std::to_string(c.iMode));
        const Bytes plain = Pattern(c.iSize, std::uint8_t(c.iSize));
        WriteFile("plain", plain);
        CTeaCipher cipher;
        Init(cipher, c.iMode, c.iPadding);
        kovrand::api::EncryptFile(cipher, PathOf("plain"), PathOf("enc"));
        const Bytes enc = ReadFile("enc");
        ASSERT_EQ(enc.size(), 32 + c.iPayload);
        EXPECT_EQ(Bytes(enc.begin(), enc.begin() + 32), Bytes(32, 0));
        // Comparing with a single call shows that the chaining of CBC and CFB carries on across
        // the pieces in which the file is processed.
        EXPECT_EQ(Bytes(enc.begin() + 32, enc.end()), OneCall(plain, c.iMode, c.iPadding));

        // The cipher is not initialized again in between, so decryption has to start from the IV
        // and not from where encryption left the chain.
        kovrand::api::DecryptFile(cipher, PathOf("enc"), PathOf("dec"));
        const Bytes dec = ReadFile("dec");
        ASSERT_EQ(dec.size(), c.iPayload);
        EXPECT_EQ(Bytes(dec.begin(), dec.begin() + std::ptrdiff_t(c.iSize)), plain);
        // Also proves that no temporary file is left beside the three expected ones.
        EXPECT_EQ(Names(), (std::set<std::string>{"plain", "enc", "dec"}));
    }
}

// 100 bytes are 12 blocks and 4 bytes, so four bytes of value 4 are added. DecryptFile does not
// remove them; a caller who needs the exact length has to cut them off.
TEST_F(FileCipher, CountPaddingStaysAtTheEndOfTheDecryptedFile)
{
    WriteFile("plain", Pattern(100, 3));
    CTeaCipher cipher;
    Init(cipher, kModeCbc, kPaddingCount);
    kovrand::api::EncryptFile(cipher, PathOf("plain"), PathOf("enc"));
    kovrand::api::DecryptFile(cipher, PathOf("enc"), PathOf("dec"));
    const Bytes dec = ReadFile("dec");
    ASSERT_EQ(dec.size(), 104u);
    EXPECT_EQ(Bytes(dec.end() - 4, dec.end()), Bytes(4, 4));
}

TEST_F(FileCipher, AnExistingOutputIsReplacedOnSuccess)
{
    WriteFile("plain", Pattern(50, 1));
    // Much longer than the new output of 32 + 56 bytes, so any old content left at the end would
    // show in the size.
    WriteFile("enc", Pattern(3000, 2));
    CTeaCipher cipher;
    Init(cipher, kModeEcb);
    kovrand::api::EncryptFile(cipher, PathOf("plain"), PathOf("enc"));
    EXPECT_EQ(ReadFile("enc").size(), 32u + 56u);
    EXPECT_EQ(Names(), (std::set<std::string>{"plain", "enc"}));
}

TEST_F(FileCipher, FailuresRaiseTheirMessagesAndLeaveTheOutputAsItWas)
{
    const Bytes keep = Pattern(77, 42);
    WriteFile("plain", Pattern(64, 9));
    // The size would be valid, 32 + 8, but the header is not zero, so this input fails on its
    // header alone.
    WriteFile("badheader", Bytes(40, 1));
    // The header is all zeros and passes; the 12 bytes behind it are not a multiple of 8, so the
    // failure comes from the payload.
    Bytes oddPayload(32 + 12, 0);
    WriteFile("oddpayload", oddPayload);
    std::filesystem::create_directory(m_Folder / "folder");

    CTeaCipher cipher;
    Init(cipher, kModeCbc);
    const std::string strOut = PathOf("out");
    const struct {
        bool bEncrypt;
        std::string strIn, strOut, strMessage;
    } cases[] = {
        {true, strOut, strOut, "ERROR: The same File for Input and Output " + strOut + "!"},
        {false, strOut, strOut, "ERROR: The same File for Input and Output " + strOut + "!"},
        {true, PathOf("missing"), strOut, "ERROR: Cannot open File " + PathOf("missing") + "!"},
        {false, PathOf("missing"), strOut, "ERROR: Cannot open File " + PathOf("missing") + "!"},
        {true, PathOf("plain"), PathOf("folder"),
         "ERROR: Cannot open File " + PathOf("folder") + "!"},
        {true, PathOf("plain"), PathOf("nofolder/out"),
         "ERROR: Cannot open File " + PathOf("nofolder/out") + "!"},
        {false, PathOf("badheader"), strOut,
         "ERROR: File " + PathOf("badheader") + "cannot be Correctly Decrypted!"},
        {false, PathOf("oddpayload"), strOut, "Illegal Block Size!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.strMessage);
        // Written anew for each case, so that one case cannot hide or cause a change seen in the
        // next. In the first two cases it is also the input.
        WriteFile("out", keep);
        EXPECT_EQ(MessageOf([&] {
                      c.bEncrypt ? kovrand::api::EncryptFile(cipher, c.strIn, c.strOut)
                                 : kovrand::api::DecryptFile(cipher, c.strIn, c.strOut);
                  }),
                  c.strMessage);
        EXPECT_EQ(ReadFile("out"), keep);
        EXPECT_EQ(Names(),
                  (std::set<std::string>{"plain", "badheader", "oddpayload", "folder", "out"}));
    }
}

// The names are compared before a file is opened; otherwise the missing input would give the
// message about opening.
TEST_F(FileCipher, EqualNamesAreRefusedEvenWhenNoFileExists)
{
    CTeaCipher cipher;
    Init(cipher, kModeEcb);
    EXPECT_EQ(MessageOf([&] { kovrand::api::EncryptFile(cipher, "nothing-here", "nothing-here"); }),
              "ERROR: The same File for Input and Output nothing-here!");
}

TEST_F(FileCipher, AShortFileOfZerosDecryptsToAnEmptyFile)
{
    // Shorter than the 32 byte header. The bytes that are there are all zero, so the file is
    // accepted and has no payload.
    WriteFile("short", Bytes(20, 0));
    CTeaCipher cipher;
    Init(cipher, kModeCfb);
    kovrand::api::DecryptFile(cipher, PathOf("short"), PathOf("dec"));
    EXPECT_TRUE(ReadFile("dec").empty());

    // A header alone is also what encrypting an empty file gives.
    WriteFile("header", Bytes(32, 0));
    kovrand::api::DecryptFile(cipher, PathOf("header"), PathOf("dec2"));
    EXPECT_TRUE(ReadFile("dec2").empty());
    EXPECT_EQ(Names(), (std::set<std::string>{"short", "dec", "header", "dec2"}));
}

TEST_F(FileCipher, TwoNamesForOneFileEncryptItInPlace)
{
    // Not detected as the same file, but the output replaces the input only
    // once it is complete, so nothing is lost.
    const Bytes plain = Pattern(900, 5);
    WriteFile("plain", plain);
    CTeaCipher cipher;
    Init(cipher, kModeCbc);
    // The added "." makes the two strings differ while both lead to the same file, so the
    // comparison of names does not stop the call.
    const std::string strOther = (m_Folder / "." / "plain").string();
    kovrand::api::EncryptFile(cipher, PathOf("plain"), strOther);
    EXPECT_EQ(ReadFile("plain").size(), 32u + 904u);
    kovrand::api::DecryptFile(cipher, strOther, PathOf("dec"));
    const Bytes dec = ReadFile("dec");
    // The decrypted file has 904 bytes; the last 4 are padding and are left out of the comparison.
    EXPECT_EQ(Bytes(dec.begin(), dec.begin() + 900), plain);
}

#ifdef __linux__
TEST_F(FileCipher, AReplacedOutputKeepsItsPermissionsAndLinksAreWrittenThrough)
{
    namespace fs = std::filesystem;
    WriteFile("plain", Pattern(10, 1));
    WriteFile("enc", Pattern(10, 2));
    fs::permissions(m_Folder / "enc",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(m_Folder / "enc", m_Folder / "link");
    CTeaCipher cipher;
    Init(cipher, kModeEcb);
    kovrand::api::EncryptFile(cipher, PathOf("plain"), PathOf("link"));
    // Moving a finished file onto the link's own name would turn the link into a regular file. The
    // output has to replace the link's target instead.
    EXPECT_TRUE(fs::is_symlink(m_Folder / "link"));
    EXPECT_EQ(ReadFile("enc").size(), 32u + 16u);
    // A newly made file has permissions of its own, so the old ones must be carried over to the
    // replacement.
    EXPECT_EQ(fs::status(m_Folder / "enc").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(), (std::set<std::string>{"plain", "enc", "link"}));
}

TEST_F(FileCipher, DevicesAreWrittenDirectlyAndAFailedWriteIsAnError)
{
    WriteFile("plain", Pattern(2000, 1));
    CTeaCipher cipher;
    Init(cipher, kModeEcb);
    // A device must not be replaced by a finished file as a regular output is, or its node would
    // be lost.
    kovrand::api::EncryptFile(cipher, PathOf("plain"), "/dev/null");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // /dev/full can be opened, but each write to it fails for lack of space. The check skips this
    // part on systems that do not have the device.
    if (std::filesystem::is_character_file("/dev/full")) {
        EXPECT_EQ(
            MessageOf([&] { kovrand::api::EncryptFile(cipher, PathOf("plain"), "/dev/full"); }),
            "ERROR: Cannot write File /dev/full!");
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
}
#endif

} // namespace
