// SPDX-License-Identifier: BSD-2-Clause
// Wrong PINs, wrong arguments and refused operations: the message names the
// status code, its name and its meaning, and the exit code tells the kind.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;

// Describes one failing command line: its arguments, its input and the exit code and message
// expected. A single parameterised test runs every row of the table below on a token it has just
// set up, so a wrong PIN in one row cannot use up tries in another. The helpers in between give
// each row a readable name and description in the test's output. A last test, outside the table,
// covers the choice between two tokens, which needs a command line of its own.
struct ERROR_CASE {
    std::vector<std::string> vecArgs;
    // Standard input for the run, such as PIN lines and answers. When empty, a command that asks
    // for a PIN finds that the input has ended, as the row for init --force without input expects.
    std::string strInput;
    // In this table 1 stands for a refusal by the token or library, 2 for wrong arguments or a
    // missing PIN or confirmation, and 4 for a host file that cannot be read.
    int iExitCode;
    std::string strMessage; // part of standard error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ERROR_CASE. Without it a failing row would be shown as raw bytes.
void PrintTo(const ERROR_CASE &c, std::ostream *pOut)
{
    *pOut << KovrToolTest::Describe(c.vecArgs);
}

// KovrToolTest already is a test fixture, so only the parameter interface is added, which is what
// TEST_P needs for GetParam.
class KovrErrorTest : public KovrToolTest, public ::testing::WithParamInterface<ERROR_CASE> {};

// "verify_level_1" and the like: the arguments, as far as they make a name.
std::string CaseName(const ::testing::TestParamInfo<ERROR_CASE> &info)
{
    // GoogleTest wants each name to be unique. The index sees to that, as some rows have equal
    // arguments (init --force comes twice) and one has none at all.
    std::string strName = std::to_string(info.index);
    for (const std::string &strArg : info.param.vecArgs) {
        strName += '_';
        // Only letters, digits and underscores are allowed in a name, and 12 characters keep long
        // arguments short. With index 0, verify --level 1 becomes 0_verify___level_1. The cast is
        // there because std::isalnum is undefined for negative values.
        for (char c : strArg.substr(0, 12))
            strName += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return strName;
}

TEST_P(KovrErrorTest, ReportsTheFailure)
{
    InitToken();
    // The rows count on this setup: file 5 is open and 10 bytes long, file 6 needs level 1 for
    // reading and writing, and file 9 does not exist. Changing a size here shifts the limits in
    // the messages, such as 6 bytes at offset 5 ending at 11, one past the end.
    Ok({"create", "5", "--size", "10"});
    Ok({"create", "6", "--size", "10", "--read", "1", "--write", "1", "--level", "1"},
       std::string(kPin1) + "\n");
    const ERROR_CASE &c = GetParam();
    const KOVR_RUN run = Kovr(c.vecArgs, c.strInput);
    EXPECT_EQ(run.iExitCode, c.iExitCode) << Describe(c.vecArgs) << "\n" << run.strErr;
    EXPECT_THAT(run.strErr, HasSubstr(c.strMessage)) << Describe(c.vecArgs);
    // A failed command has to leave standard output empty, so that a pipe never receives a message
    // as data.
    EXPECT_EQ(run.strOut, "");
}

// Many rows sit just past a limit: slot 24 where 23 is the last, property 16 after 15, file id
// 0x100 (256) after 255, a label of 33 bytes and a message of 56. For init, the first input line
// answers the request for the level-2 PIN and the next one the confirmation, so 1111 fails as a
// PIN with exit code 1, while "no" ends with exit code 2. CaseName turns each row into a test
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, KovrErrorTest,
    ::testing::Values(
        // Wrong PIN: the token refuses it.
        ERROR_CASE{
            {"verify", "--level", "1"},
            "9999\n",
            1,
            "kovr: verify: the level-1 PIN was refused: level 1 is blocked after its last try "
            "(unblock it with `kovr change-pin --level 1 --using-level2`), or the PIN is wrong"},
        ERROR_CASE{{"read", "6", "--level", "2"}, "9999\n", 1, "the level-2 PIN was refused"},
        // Library statuses.
        ERROR_CASE{{"stat", "9"},
                   "",
                   1,
                   "kovr: stat: cannot report file 0x09: error 10: no such file in "
                   "the current directory (KOVR_E_NO_FILE)"},
        ERROR_CASE{{"read", "6"}, "", 1, "(its read level is 1: it needs --level 1): error 4:"},
        // Reads and writes past the end are refused alike.
        ERROR_CASE{
            {"read", "5", "--offset", "5", "--length", "6"},
            "",
            1,
            "kovr: read: cannot read file 0x05: 6 bytes at offset 5 go beyond its end (10 bytes)"},
        ERROR_CASE{{"read", "5", "--offset", "11"},
                   "",
                   1,
                   "kovr: read: cannot read file 0x05: offset 11 lies beyond its end (10 bytes)"},
        ERROR_CASE{{"write", "5", "--text", "eleven byte"},
                   "",
                   1,
                   "kovr: write: cannot write file 0x05: 11 bytes at offset 0 go beyond its end "
                   "(10 bytes)"},
        // A refusal that a PIN would have avoided names the level it needs.
        ERROR_CASE{{"create", "9", "--size", "4", "--write", "2"},
                   "",
                   1,
                   "cannot create file 0x09 (its levels are read 0, write 2: it needs --level 2): "
                   "error 4:"},
        ERROR_CASE{{"create", "5", "--size", "4"},
                   "",
                   1,
                   "error 15: the file or directory already exists"},
        ERROR_CASE{{"create", "9", "--size", "2000"}, "", 1, "error 16: no room"},
        ERROR_CASE{
            {"ls", "name:missing"}, "", 1, "error 9: no directory with that id, name or GUID"},
        ERROR_CASE{{"key", "delete", "4"},
                   "",
                   1,
                   "error 33: the key slot holds no key (KOVR_E_SLOT_EMPTY)"},
        ERROR_CASE{{"tea", "encrypt", "--slot", "4", "x"},
                   "",
                   1,
                   "(the token uses its keys only after a PIN: it needs --level 1 or 2)"},
        ERROR_CASE{{"--index", "1", "info"},
                   "",
                   1,
                   "no token at index 1: error 6: no token at the chosen position"},
        ERROR_CASE{{"--serial", "00000000000000AA", "info"},
                   "",
                   1,
                   "no token with serial 00000000000000AA"},
        ERROR_CASE{{"rm", "0xFE"}, "", 1, "error 4:"},
        // Wrong arguments.
        ERROR_CASE{{"frobnicate"}, "", 2, "kovr: unknown command 'frobnicate' (see kovr --help)"},
        ERROR_CASE{{"--frob"}, "", 2, "kovr: unknown option '--frob' (see kovr --help)"},
        // An option of the tool as a whole points at the tool's help.
        ERROR_CASE{{"--pin-fd", "abc", "ls"},
                   "",
                   2,
                   "kovr: --pin-fd: 'abc' is not a number (see kovr --help)"},
        ERROR_CASE{{}, "", 2, "kovr: a command is needed"},
        ERROR_CASE{{"key"}, "", 2, "kovr: key: give one of: install, change, delete"},
        ERROR_CASE{{"verify"}, "", 2, "--level is required"},
        ERROR_CASE{{"verify", "--level", "3"}, "", 2, "--level"},
        ERROR_CASE{{"verify", "--level", "1", "1111"},
                   "",
                   2,
                   "kovr: unexpected argument '1111' (see kovr verify --help)"},
        ERROR_CASE{{"stat", "0x100"}, "", 2, "file id: 0x100 is out of range (1 to 255)"},
        ERROR_CASE{{"stat", "five"}, "", 2, "file id: 'five' is not a number"},
        ERROR_CASE{
            {"hmac", "1", "2"}, "", 2, "kovr: hmac: give the MESSAGE or --hex (1 to 55 bytes)"},
        ERROR_CASE{{"property", "set", "11"}, "", 2, "property set 11 needs a VALUE"},
        ERROR_CASE{{"property", "get", "16"},
                   "",
                   2,
                   "kovr: N: 16 is out of range (0 to 15) (see kovr property get --help)"},
        ERROR_CASE{
            {"create", "9", "--key", "--size", "16"}, "", 2, "give --size or --key, not both"},
        ERROR_CASE{{"write", "5", "--hex", "abc"}, "", 2, "odd number of hex digits"},
        ERROR_CASE{{"mkdir", "--auto", "--guid", "not-a-guid"}, "", 2, "is not a GUID"},
        ERROR_CASE{{"rmdir", "/"}, "", 2, "the root cannot be removed"},
        ERROR_CASE{{"hmac", "1", "2", std::string(56, 'm')}, "", 2, "at most 55 bytes"},
        ERROR_CASE{{"key", "install", "24"}, "", 2, "SLOT: 24 is out of range (0 to 23)"},
        ERROR_CASE{
            {"key", "install", "1"}, "too short\n", 2, "the key must be exactly 16 characters"},
        ERROR_CASE{{"property", "set", "13"}, "", 2, "use 'kovr init'"},
        ERROR_CASE{{"label", std::string(33, 'x')}, "", 2, "is longer than 32 bytes"},
        // A token initialised before asks for its level-2 PIN first.
        ERROR_CASE{
            {"init", "--force"},
            "",
            2,
            "this token was initialised before: init needs its level-2 PIN first (no level-2 PIN "
            "given: standard input has ended)"},
        ERROR_CASE{{"init", "--force"}, "1111\n1111\n2222\n", 1, "the level-2 PIN was refused"},
        ERROR_CASE{{"init"}, "2222\nno\n", 2, "not confirmed; the token was not changed"},
        // Host files.
        ERROR_CASE{{"write", "5", "missing.bin"}, "", 4, "cannot read missing.bin"},
        ERROR_CASE{{"decrypt-file", "missing.bin", "out.bin"},
                   "key\n",
                   4,
                   "kovr: decrypt-file: cannot read missing.bin: no such file"}),
    CaseName);

TEST_F(KovrToolTest, SeveralTokensNeedAChoice)
{
    InitToken();
    // RunKovr takes the complete command line, so two tokens can be given at once. Neither --index
    // nor --serial is among the arguments, which is what makes info refuse to pick one.
    const KOVR_RUN run =
        RunKovr(Folder(), {"--virtual", "token.tok", "--virtual", "second.tok", "info"});
    EXPECT_EQ(run.iExitCode, 2);
    EXPECT_THAT(run.strErr,
                HasSubstr("2 tokens are present; choose one with --index N or --serial HEX:\n"
                          "  index 0  serial "));
    // The serials differ from token to token, so the match ends just before them.
    EXPECT_THAT(run.strErr, HasSubstr("\n  index 1  serial "));
    EXPECT_EQ(run.strOut, "");
}

} // namespace
} // namespace kovrand::test
