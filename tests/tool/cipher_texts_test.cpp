// SPDX-License-Identifier: BSD-2-Clause
// What the cipher commands tell: encrypt-file and decrypt-file name the file
// a failure concerns, their help says what the file format cannot record,
// --strip-padding takes off each rule's padding, and tea decrypt takes what
// tea encrypt printed in every form it prints.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;

// Runs the file cipher and tea commands on the host and checks their exit codes, their messages
// and the files they leave in the test's folder. The key goes in as a line of standard input,
// which is why it ends in a newline. Apart from the help texts, the checks are tables of cases run
// in a loop. The tea test encrypts one text and feeds the printed result back in several
// spellings, then in damaged ones.
const std::string kKey = "file key\n";

TEST_F(KovrToolTest, FileCipherFailuresNameTheFile)
{
    WriteFile("plain.txt", "hello");
    // foreign.bin has room for a 32-byte header and one whole block, so only its first bytes can
    // be at fault. The 32 zero bytes of short.bin pass the header check, and the 3 bytes after
    // them then fail the block check.
    WriteFile("foreign.bin", std::string(40, 'x'));
    WriteFile("short.bin", std::string(32, '\0') + "abc");
    struct CASE {
        std::vector<std::string> vecArgs;
        int iExitCode;
        std::string strMessage;
    };
    const std::vector<CASE> cases = {
        {{"encrypt-file", "plain.txt", "plain.txt"},
         2,
         "IN and OUT are both plain.txt: the output goes to another file"},
        {{"encrypt-file", "missing.txt", "out.bin"}, 4, "cannot read missing.txt: no such file"},
        {{"encrypt-file", "plain.txt", "nowhere/out.bin"},
         4,
         "cannot write nowhere/out.bin: its folder nowhere does not exist"},
        {{"encrypt-file", "plain.txt", "."}, 4, "cannot write .: it is a folder"},
        {{"decrypt-file", "foreign.bin", "out.bin"},
         4,
         "foreign.bin was not made by encrypt-file: its first 32 bytes are not the header"},
        {{"decrypt-file", "short.bin", "out.bin"},
         4,
         "short.bin cannot be decrypted: after its 32-byte header it holds 3 bytes, not a whole "
         "number of 8-byte blocks (the file is cut short or damaged); out.bin was not written"},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(Describe(c.vecArgs));
        const KOVR_RUN run = Host(c.vecArgs, kKey);
        EXPECT_EQ(run.iExitCode, c.iExitCode);
        EXPECT_THAT(run.strErr, HasSubstr("kovr: " + c.vecArgs[0] + ": " + c.strMessage));
        EXPECT_EQ(run.strErr.find("ERROR"), std::string::npos);
    }
    // Three rows name out.bin as their output. One look after the loop catches a file left behind
    // by any of them.
    EXPECT_FALSE(std::filesystem::exists(PathOf("out.bin")));
}

TEST_F(KovrToolTest, FileCipherHelpTellsWhatTheFileCannotRecord)
{
    const std::string strEncrypt = Host({"encrypt-file", "--help"}).strOut;
    EXPECT_THAT(strEncrypt, HasSubstr("The file keeps no record of the input's length"));
    const std::string strDecrypt = Host({"decrypt-file", "--help"}).strOut;
    EXPECT_THAT(strDecrypt,
                HasSubstr("the padding stays at the end unless --strip-padding is given"));
    EXPECT_THAT(strDecrypt, HasSubstr("It cannot tell padding from data"));
    EXPECT_THAT(Host({"tea", "encrypt", "--help"}).strOut, HasSubstr("gives back N bytes fewer"));
}

TEST_F(KovrToolTest, StripPaddingTakesOffEachRulesPadding)
{
    struct CASE {
        std::string strPadding;
        std::string strPlain;
        std::string strBack; // after --strip-padding
    };
    // A text of whole blocks gets no padding: 12345678 stays 8 bytes under the count rule and
    // loses nothing. The text with zero bytes is built with its length, since the literal alone
    // would end at the first zero.
    const std::vector<CASE> cases = {
        {"count", "hello", "hello"},
        {"space", "hello", "hello"},
        {"zero", "hello", "hello"},
        {"count", "12345678", "12345678"},
        // Data that looks like padding goes with it: the file cannot tell.
        {"space", "hi  ", "hi"},
        {"zero", std::string("ab\0\0", 4), "ab"},
        {"count", std::string("1234567\x01", 8), "1234567"},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.strPadding + " " + c.strPlain);
        WriteFile("plain.bin", c.strPlain);
        // A failure stops the test here, because the steps below would otherwise read an enc.bin
        // left by an earlier row.
        ASSERT_EQ(Host({"encrypt-file", "plain.bin", "enc.bin", "--padding", c.strPadding}, kKey)
                      .iExitCode,
                  0);
        ASSERT_EQ(Host({"decrypt-file", "enc.bin", "kept.bin", "--padding", c.strPadding}, kKey)
                      .iExitCode,
                  0);
        // Rounds up to whole 8-byte blocks: 5 bytes give 12 / 8 * 8 = 8, and 8 bytes give 15 / 8 *
        // 8 = 8.
        const std::size_t iPadded = (c.strPlain.size() + 7) / 8 * 8;
        EXPECT_EQ(ReadFile("kept.bin").size(), iPadded);
        EXPECT_EQ(ReadFile("kept.bin").substr(0, c.strPlain.size()), c.strPlain);
        const KOVR_RUN strip = Host(
            {"decrypt-file", "enc.bin", "dec.bin", "--padding", c.strPadding, "--strip-padding"},
            kKey);
        ASSERT_EQ(strip.iExitCode, 0) << strip.strErr;
        EXPECT_EQ(ReadFile("dec.bin"), c.strBack);
        // The number reported includes data lost with the padding: "hi" with two spaces is padded
        // from 4 to 8 bytes and comes back as 2, so 6 are removed.
        EXPECT_THAT(strip.strOut, HasSubstr(std::to_string(iPadded - c.strBack.size()) +
                                            " padding bytes removed"));
    }
}

TEST_F(KovrToolTest, TeaDecryptTakesWhatTeaEncryptPrinted)
{
    const std::string strKey = "abcdefghijklmnop\n";
    const std::string strPrinted =
        Host({"tea", "encrypt", "--key", "a secret text"}, strKey).strOut;
    // The 13 bytes of text fill two 8-byte blocks, printed as 32 digits. The forms below cut this
    // string by position, so any other shape ends the test.
    ASSERT_THAT(strPrinted, ::testing::MatchesRegex("[0-9A-F]{32}\n"));
    WriteFile("printed.txt", strPrinted);
    WriteFile("printed.json",
              Host({"--json", "tea", "encrypt", "--key", "a secret text"}, strKey).strOut);
    std::string strLower = strPrinted;
    for (char &c : strLower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<std::vector<std::string>> forms = {
        {"--in", "printed.txt"},
        {"--in", "printed.json"},
        {strPrinted},
        {"--hex", strPrinted.substr(0, 32)},
        {strLower},
    };
    for (const std::vector<std::string> &form : forms) {
        std::vector<std::string> args = {"tea", "decrypt", "--key"};
        args.insert(args.end(), form.begin(), form.end());
        SCOPED_TRACE(Describe(args));
        EXPECT_EQ(Host(args, strKey).strOut, "a secret text");
    }
    struct CASE {
        std::string strInput;
        std::string strMessage;
    };
    // Each input breaks one rule. The first loses a digit, the second keeps all 32 characters but
    // starts with a letter outside hex, and the third is JSON without the member that holds the
    // ciphertext.
    const std::vector<CASE> wrong = {
        {strPrinted.substr(0, 31),
         "the ciphertext has 31 hex digits; tea encrypt prints 16 for every 8-byte block"},
        {"Z" + strPrinted.substr(1), "character 1 ('Z') is not a hex digit"},
        {"{\"hex\":\"00\"}", "the JSON input holds no \"ciphertext\""},
    };
    for (const CASE &c : wrong) {
        const KOVR_RUN run = Host({"tea", "decrypt", "--key", c.strInput}, strKey);
        EXPECT_EQ(run.iExitCode, 2) << c.strInput;
        EXPECT_THAT(run.strErr, HasSubstr(c.strMessage));
    }
    // A plaintext that decryption would shorten is pointed out when encrypted.
    const KOVR_RUN ambiguous =
        Host({"tea", "encrypt", "--key", "--hex", "3132333435360202"}, strKey);
    // The eight bytes are the digits 123456 followed by 02 02, which is just how two bytes of
    // count padding look. The message is only a warning, so the command still succeeds.
    EXPECT_EQ(ambiguous.iExitCode, 0);
    EXPECT_THAT(ambiguous.strErr,
                HasSubstr("ends in 2 bytes of value 2, which tea decrypt takes for padding"));
}

} // namespace
} // namespace kovrand::test
