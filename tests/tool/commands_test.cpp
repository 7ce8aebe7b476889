// SPDX-License-Identifier: BSD-2-Clause
// Every one-shot command on a virtual token, family by family, each test on
// a token of its own.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Drives the commands one run at a time, mostly against a virtual token, and checks the text,
// bytes and files that come out. What a run changes stays on the token, so the order of calls
// within a test matters: later commands list, read or remove what earlier ones made. PINs, keys
// and confirmations go in as lines of standard input, ahead of data meant for a file. The host
// cipher test needs no token and relies on known digests and round trips.
const std::string kLevel1 = std::string(kPin1) + "\n";

TEST_F(KovrToolTest, DeviceAndSecurityCommands)
{
    // Listed before InitToken runs, so a token shows up without having been initialised by the
    // test.
    EXPECT_THAT(Ok({"list"}), HasSubstr("token.tok"));
    InitToken();
    const std::string strInfo = Ok({"info"});
    EXPECT_THAT(strInfo, HasSubstr("capacity              1488 bytes"));
    EXPECT_THAT(strInfo, HasSubstr("free, open pool       288 bytes"));
    EXPECT_THAT(strInfo, HasSubstr("label                 \"Kovra ND\""));
    EXPECT_THAT(Ok({"verify", "--level", "2"}, std::string(kPin2) + "\n"),
                HasSubstr("security state 2"));
    // The first input line is the old PIN, the second the new one. From here until the replacement
    // below, 3333 is the level-1 PIN.
    EXPECT_THAT(Ok({"change-pin", "--level", "1"}, kLevel1 + "3333\n"),
                HasSubstr("Level-1 PIN changed."));
    EXPECT_THAT(Ok({"verify", "--level", "1"}, "3333\n"), HasSubstr("security state 1"));
    // A forgotten level-1 PIN is replaced with the level-2 PIN.
    EXPECT_THAT(Ok({"change-pin", "--level", "1", "--using-level2"},
                   std::string(kPin2) + "\n" + kPin1 + "\n"),
                HasSubstr("changed"));
    EXPECT_THAT(Ok({"verify", "--level", "1"}, kLevel1), HasSubstr("security state 1"));
    EXPECT_THAT(Ok({"reset"}), HasSubstr("Security state reset to 0."));
    // Initialising again needs the level-2 PIN; a confirmation line comes first.
    EXPECT_THAT(
        Ok({"init", "--level", "2", "--retries1", "3"}, std::string(kPin2) + "\nyes\n5555\n6666\n"),
        HasSubstr("level-1 PIN with 3 retries"));
    // Init read four lines: the old level-2 PIN, the confirmation, then the new PINs for level 1
    // and level 2. That 6666 is accepted here shows that the last line became the level-2 PIN.
    EXPECT_THAT(Ok({"verify", "--level", "2"}, "6666\n"), HasSubstr("security state 2"));
}

TEST_F(KovrToolTest, DirectoryAndFileCommands)
{
    InitToken();
    EXPECT_THAT(Ok({"mkdir", "0x20", "--name", "docs"}),
                HasSubstr("Directory 0x20 created, named 'docs'."));
    // With --auto the command picks the id: 0x90 here and 0x91 for the next directory, since 0x90
    // is taken by then. The 0x20 chosen by hand has no effect on this.
    EXPECT_THAT(Ok({"mkdir", "--auto", "--guid", "{6B29FC40-CA47-1067-B31D-00DD010662DA}"}),
                HasSubstr("Directory 0x90 created, GUID 6B29FC40-CA47-1067-B31D-00DD010662DA."));
    EXPECT_THAT(Ok({"mkdir", "--auto"}), HasSubstr("Directory 0x91 created."));
    const std::string strRoot = Ok({"ls"});
    EXPECT_THAT(strRoot, HasSubstr("0x20  dir   -     -     -      name: docs"));
    EXPECT_THAT(strRoot, HasSubstr("guid: 6B29FC40-CA47-1067-B31D-00DD010662DA"));
    EXPECT_THAT(strRoot, HasSubstr("Free space: 1264 bytes in both pools."));
    // The GUID was given with braces, dashes and capitals and is found without any of them, so the
    // lookup does not depend on the spelling.
    EXPECT_THAT(Ok({"ls", "guid:6b29fc40ca471067b31d00dd010662da"}),
                HasSubstr("Directory 0x90\n  (empty)"));
    // A name and a GUID together: the directory is found either way.
    EXPECT_THAT(
        Ok({"mkdir", "0x21", "--name", "both", "--guid", "00112233445566778899AABBCCDDEEFF"}),
        HasSubstr(
            "Directory 0x21 created, named 'both', GUID 00112233-4455-6677-8899-AABBCCDDEEFF."));
    EXPECT_THAT(Ok({"ls", "name:both"}), HasSubstr("Directory 0x21\n  (empty)"));
    EXPECT_THAT(Ok({"ls", "guid:00112233-4455-6677-8899-aabbccddeeff"}),
                HasSubstr("Directory 0x21\n  (empty)"));
    EXPECT_THAT(Ok({"rmdir", "0x21"}), HasSubstr("Removed directory 0x21"));
    // A name counts whole: "doc" is not "docs".
    const KOVR_RUN prefix = Kovr({"rmdir", "name:doc"});
    EXPECT_EQ(prefix.iExitCode, 1);
    EXPECT_THAT(prefix.strErr, HasSubstr("cannot find the directory named 'doc': error 9:"));
    // This can only succeed because the refused call above left docs in place.
    EXPECT_THAT(Ok({"rmdir", "name:docs"}),
                HasSubstr("Removed directory named 'docs' with its files."));
    EXPECT_THAT(Ok({"rmdir", "0x91"}), HasSubstr("Removed directory 0x91"));

    EXPECT_THAT(
        Ok({"create", "5", "--size", "40"}),
        HasSubstr("Data file 0x05 created: 40 bytes, read level 0, write level 0 (open pool)."));
    // Creating a file with write level 2 needs the level-2 PIN itself, hence --level 2 and the PIN
    // line. File 5, with both levels 0, went to the open pool, while this one lands in the
    // protected pool.
    EXPECT_THAT(Ok({"create", "6", "--size", "20", "--read", "1", "--write", "2", "--level", "2"},
                   std::string(kPin2) + "\n"),
                HasSubstr("(protected pool)"));
    EXPECT_THAT(Ok({"create", "7", "--key"}), HasSubstr("Key file 0x07 created"));
    // MatchesRegex has to match the whole text, so the pattern allows for other lines before and
    // after the three it checks.
    EXPECT_THAT(Ok({"stat", "6"}),
                MatchesRegex("(.|\n)*size +20 bytes\nread level +1\nwrite level +2\n(.|\n)*"));
    // A key file's levels say what they mean: never read back, written at any state.
    EXPECT_THAT(Ok({"stat", "7"}),
                MatchesRegex("(.|\n)*read level +never \\(the key is never read back\\)\n"
                             "write level +any (.|\n)*"));
    const std::string strRootFiles = Ok({"ls", "/"});
    EXPECT_THAT(strRootFiles, MatchesRegex("(.|\n)*0x05  data  40 +0 +0\n(.|\n)*"));
    EXPECT_THAT(strRootFiles, HasSubstr("0x07  key   16    never  any\n"));
    EXPECT_THAT(strRootFiles,
                HasSubstr("\nKey files: the key is never read back; write and hmac-setup set it at "
                          "any security state.\n"));
    EXPECT_THAT(strRootFiles,
                HasSubstr("\nIds are typed as shown (0x..); a number without 0x is decimal.\n"));
    EXPECT_THAT(Ok({"rm", "5"}), HasSubstr("File 0x05 removed."));
    EXPECT_THAT(Ok({"rm", "7"}), HasSubstr("File 0x07 removed."));
    EXPECT_THAT(Ok({"ls"}), ::testing::Not(HasSubstr("0x05")));
}

TEST_F(KovrToolTest, ReadAndWrite)
{
    InitToken();
    Ok({"create", "5", "--size", "40"});
    // The four writes fill bytes 0 to 10, 20 to 29, 32 to 35 and 36 to 39 of the 40. The gaps at
    // 11 to 19 and 30 to 31 are left alone on purpose, so the reads below can show what unwritten
    // bytes hold.
    EXPECT_THAT(Ok({"write", "5", "--text", "hello world"}),
                HasSubstr("Wrote 11 bytes at offset 0 of file 0x05."));
    EXPECT_THAT(Ok({"write", "5", "-", "--offset", "20"}, "from stdin"),
                HasSubstr("Wrote 10 bytes at offset 20"));
    WriteFile("in.bin", std::string("\x01\x02\x03\x04", 4));
    EXPECT_THAT(Ok({"write", "5", "in.bin", "--offset", "32"}),
                HasSubstr("Wrote 4 bytes at offset 32"));
    EXPECT_THAT(Ok({"write", "5", "--hex", "de:ad:be:ef", "--offset", "36"}),
                HasSubstr("Wrote 4 bytes"));

    // A pipe gets the raw bytes, --dump a hex dump, --out a file.
    EXPECT_EQ(Ok({"read", "5", "--length", "11"}), "hello world");
    EXPECT_EQ(Ok({"read", "5", "--offset", "20", "--length", "10"}), "from stdin");
    const std::string strDump = Ok({"read", "5", "--dump"});
    EXPECT_THAT(
        strDump,
        HasSubstr("0000  68 65 6c 6c 6f 20 77 6f  72 6c 64 ff ff ff ff ff  |hello world.....|"));
    // Rows hold 16 bytes and the offsets are in hex, so 0020 is byte 32 and this last row has only
    // 8 bytes. None of them is printable, which gives the eight dots.
    EXPECT_THAT(strDump, HasSubstr("\n0020  01 02 03 04 de ad be ef   "));
    EXPECT_THAT(strDump, HasSubstr("  |........|\n"));
    EXPECT_THAT(Ok({"read", "5", "--out", "out.bin"}),
                HasSubstr("Read 40 bytes of file 0x05 into out.bin."));
    // 11 + 9 + 10 + 2 + 4 + 4 makes the full 40 bytes; the parts never written read back as FF.
    EXPECT_EQ(ReadFile("out.bin"), std::string("hello world") + std::string(9, '\xff') +
                                       "from stdin" + std::string(2, '\xff') +
                                       "\x01\x02\x03\x04\xde\xad\xbe\xef");

    // A protected file, with its PIN presented in the same run.
    Ok({"create", "6", "--size", "16", "--read", "1", "--write", "1", "--level", "1"}, kLevel1);
    // Standard input serves twice: its first line is the PIN, and what follows is the file's data.
    // A missing newline after the PIN would run the two together.
    Ok({"write", "6", "-", "--level", "1"}, kLevel1 + "secret");
    EXPECT_EQ(Ok({"read", "6", "--length", "6", "--level", "1"}, kLevel1), "secret");
}

TEST_F(KovrToolTest, KeysRandomAndKeyedHash)
{
    InitToken();
    EXPECT_THAT(Ok({"key", "install", "3", "--attr1", "1"}, "abcdefghijklmnop\n"),
                HasSubstr("Key installed in slot 3."));
    // The token enciphers under the slot's key exactly as the host does.
    const std::string strToken =
        Ok({"tea", "encrypt", "--slot", "3", "--level", "1", "hello"}, kLevel1);
    // Both sides use the same 16 characters as key, once from the slot and once from standard
    // input, so equal output means the same cipher and padding on token and host.
    EXPECT_EQ(strToken, Host({"tea", "encrypt", "--key", "hello"}, "abcdefghijklmnop\n").strOut);
    EXPECT_EQ(Ok({"tea", "decrypt", "--slot", "3", "--level", "1", strToken}, kLevel1), "hello");
    EXPECT_THAT(Ok({"key", "change", "3"}, "00112233445566778899aabbccddeeff\n"),
                HasSubstr("Key in slot 3 replaced."));
    // The new key was typed as 32 hex digits for 16 bytes. The same text now has to encrypt
    // differently, or the slot would still hold the old key.
    EXPECT_NE(Ok({"tea", "encrypt", "--slot", "3", "--level", "1", "hello"}, kLevel1), strToken);
    EXPECT_THAT(Ok({"key", "delete", "3"}), HasSubstr("Key in slot 3 deleted."));

    // Like read: raw bytes into a pipe, hex with --hex (and on a terminal).
    EXPECT_EQ(Ok({"random", "16"}).size(), 16u);
    EXPECT_EQ(Ok({"random", "16", "--raw"}).size(), 16u);
    EXPECT_THAT(Ok({"random", "16", "--hex"}), MatchesRegex("[0-9a-f]{32}\n"));
    Ok({"random", "100", "--out", "random.bin"});
    EXPECT_EQ(ReadFile("random.bin").size(), 100u);

    // The key is typed only here. The hmac calls below name the two files instead and must reach
    // the host's result without being given it again.
    EXPECT_THAT(Ok({"hmac-setup", "0x30", "0x31"}, "hmac key\n"),
                HasSubstr("agrees with the host's"));
    const std::string strHost = Host({"hmac-md5", "a message"}, "hmac key\n").strOut;
    EXPECT_THAT(strHost, MatchesRegex("[0-9a-f]{32}\n"));
    EXPECT_EQ(Ok({"hmac", "0x30", "0x31", "a message"}), strHost);
    // The hex digits spell "a message", so the digest must be the same, with --hash-token as well.
    EXPECT_EQ(Ok({"hmac", "0x30", "0x31", "--hex", "61206d657373616765", "--hash-token"}), strHost);
}

TEST_F(KovrToolTest, HostCipherAndHashes)
{
    EXPECT_EQ(Host({"md5", "abc"}).strOut, "900150983cd24fb0d6963f7d28e17f72\n");
    EXPECT_EQ(Host({"md5", "--in", "-"}, "abc").strOut, "900150983cd24fb0d6963f7d28e17f72\n");
    // This is the well-known digest for the key "key", so the newline that ends the input line
    // must not count as part of the key.
    EXPECT_EQ(Host({"hmac-md5", "The quick brown fox jumps over the lazy dog"}, "key\n").strOut,
              "80070713463e7749b90c2dc24911e275\n");
    // Three bytes are padded to one block, hence 16 digits. A key typed here may be shorter than
    // 16 characters, unlike one given to key install.
    const std::string strCipher =
        Host({"tea", "encrypt", "--key", "--hex", "00ff10"}, "k3y\n").strOut;
    EXPECT_THAT(strCipher, MatchesRegex("[0-9A-F]{16}\n"));
    WriteFile("cipher.txt", strCipher);
    EXPECT_EQ(Host({"tea", "decrypt", "--key", "--in", "cipher.txt"}, "k3y\n").strOut,
              std::string("\x00\xff\x10", 3));

    std::string strPlain;
    // Multiplying by 7 runs through all 256 byte values, zero included. The length is 125 blocks
    // and one byte over, so 7 bytes of padding are needed.
    for (int i = 0; i < 1001; ++i)
        strPlain += char(i * 7);
    WriteFile("plain.bin", strPlain);
    for (const char *szMode : {"ecb", "cbc", "cfb"}) {
        SCOPED_TRACE(szMode);
        const std::vector<std::string> options = {"--mode", szMode, "--iv", "0011223344556677"};
        std::vector<std::string> encrypt = {"encrypt-file", "plain.bin", "enc.bin"};
        encrypt.insert(encrypt.end(), options.begin(), options.end());
        EXPECT_EQ(Host(encrypt, "file key\n").iExitCode, 0);
        // The 32-byte header is followed by 1001 + 7 = 1008 bytes in each mode, cfb included.
        EXPECT_EQ(ReadFile("enc.bin").size(), 32u + 1008u);
        std::vector<std::string> decrypt = {"decrypt-file", "enc.bin", "dec.bin",
                                            "--strip-padding"};
        decrypt.insert(decrypt.end(), options.begin(), options.end());
        EXPECT_THAT(Host(decrypt, "file key\n").strOut, HasSubstr("7 padding bytes removed"));
        EXPECT_EQ(ReadFile("dec.bin"), strPlain);
    }
    // Without --strip-padding the padding stays, as the file format has it.
    Host({"encrypt-file", "plain.bin", "enc.bin"}, "file key\n");
    Host({"decrypt-file", "enc.bin", "dec.bin"}, "file key\n");
    // No padding rule was named, so this also fixes the default: count, where each of the 7 added
    // bytes has the value 7.
    EXPECT_EQ(ReadFile("dec.bin"), strPlain + std::string(7, '\x07'));
}

TEST_F(KovrToolTest, LabelAndProperties)
{
    InitToken();
    EXPECT_EQ(Ok({"label"}), "Label: \"Kovra ND\"\n");
    EXPECT_EQ(Ok({"label", "my token"}), "Label set to \"my token\".\n");
    EXPECT_EQ(Ok({"label"}), "Label: \"my token\"\n");
    EXPECT_THAT(Ok({"property", "get", "1"}), HasSubstr("property 1 (PROP_CAPACITY): 1488"));
    EXPECT_THAT(Ok({"property", "get", "14"}), HasSubstr("976"));
    EXPECT_THAT(Ok({"property", "get", "11"}), HasSubstr("\"my token\""));
    EXPECT_THAT(Ok({"property", "set", "10", "0011223344556677"}),
                HasSubstr("(PROP_TOKEN_VALUE) set."));
    EXPECT_THAT(Ok({"property", "set", "9"}), HasSubstr("(PROP_FLAG_ON) set."));
    EXPECT_THAT(Ok({"property", "set", "8"}), HasSubstr("(PROP_FLAG_OFF) set."));
    // Property 11 and the label command share one value: the get above shows what label set, and
    // this set shows up in label below.
    EXPECT_THAT(Ok({"property", "set", "11", "other"}), HasSubstr("set."));
    EXPECT_EQ(Ok({"label"}), "Label: \"other\"\n");
    // Made for the shell run below, which reads its commands from standard input line by line, so
    // that cd and property get share one run.
    Ok({"mkdir", "0x20", "--name", "docs"});
    // Properties of the current directory: the shell keeps one.
    EXPECT_THAT(Ok({"shell"}, "cd 0x20\nproperty get 4\n"), HasSubstr("(PROP_DIR_NAME): \"docs\""));
}

} // namespace
} // namespace kovrand::test
