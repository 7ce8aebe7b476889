// SPDX-License-Identifier: BSD-2-Clause
// PINs are typed on the controlling terminal without echo whenever there is
// one, else read from --pin-fd or standard input, one line each; they are
// never taken from the command line, nor from a script's command lines, and
// never shown.
#include <csignal>

#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(KovrToolTest, PinsAreReadFromStandardInputAndNeverShown)
{
    const std::string strPin1 = "first-pin-4711", strPin2 = "second-pin-0815";
    std::vector<KOVR_RUN> runs;
    runs.push_back(Kovr({"init", "--force"}, strPin1 + "\r\n" + strPin2 + "\n"));
    runs.push_back(Kovr({"verify", "--level", "1"}, strPin1 + "\n"));
    runs.push_back(Kovr({"verify", "--level", "2"}, strPin2 + "\n"));
    runs.push_back(Kovr({"--json", "verify", "--level", "1"}, strPin1 + "\n"));
    // Each PIN is one line: the rest of the input stays for the data.
    Kovr({"create", "5", "--size", "8", "--read", "1", "--write", "1", "--level", "1"},
         strPin1 + "\n");
    runs.push_back(Kovr({"write", "5", "--level", "1"}, strPin1 + "\nbytes..."));
    const KOVR_RUN read = Kovr({"read", "5", "--level", "1"}, strPin1 + "\n");
    EXPECT_EQ(read.strOut, "bytes...");
    runs.push_back(read);
    for (const KOVR_RUN &run : runs) {
        EXPECT_EQ(run.iExitCode, 0) << run.strErr;
        for (const std::string &strPin : {strPin1, strPin2}) {
            EXPECT_THAT(run.strOut, Not(HasSubstr(strPin)));
            EXPECT_THAT(run.strErr, Not(HasSubstr(strPin)));
        }
    }
    // The image keeps codes, not PINs.
    EXPECT_THAT(ReadFile("token.tok"), Not(HasSubstr(strPin1)));
}

TEST_F(KovrToolTest, APinLineIsTakenWhole)
{
    // Spaces belong to the PIN; the line end (\n or \r\n) does not.
    const KOVR_RUN init = Kovr({"init", "--force"}, " a b \n2222\n");
    ASSERT_EQ(init.iExitCode, 0) << init.strErr;
    EXPECT_EQ(Kovr({"verify", "--level", "1"}, " a b \r\n").iExitCode, 0);
    EXPECT_EQ(Kovr({"verify", "--level", "1"}, "a b\n").iExitCode, 1);
    const KOVR_RUN empty = Kovr({"verify", "--level", "1"}, "\n");
    EXPECT_EQ(empty.iExitCode, 2);
    EXPECT_THAT(empty.strErr, HasSubstr("the level-1 PIN must not be empty"));
}

TEST_F(KovrToolTest, ATerminalIsAskedWithoutEcho)
{
    const KOVR_RUN init =
        RunKovrOnTerminal(Folder(), {"--virtual", "token.tok", "init"},
                          {"yes", "term-pin-1", "term-pin-1", "term-pin-2", "term-pin-2"});
    EXPECT_EQ(init.iExitCode, 0) << init.strOut;
    EXPECT_THAT(
        init.strOut,
        HasSubstr("Erased: every file and directory, with the data areas overwritten (0xFF); no "
                  "key file holds a key. Kept: no other key slot holds a key. [y/N] yes"));
    EXPECT_THAT(init.strOut, HasSubstr("New level-1 PIN: \r\nRepeat the new level-1 PIN: \r\n"));
    EXPECT_THAT(init.strOut, HasSubstr("New level-2 PIN: \r\nRepeat the new level-2 PIN: \r\n"));
    EXPECT_THAT(init.strOut, Not(HasSubstr("term-pin")));

    const KOVR_RUN verify = RunKovrOnTerminal(
        Folder(), {"--virtual", "token.tok", "verify", "--level", "2"}, {"term-pin-2"});
    EXPECT_EQ(verify.iExitCode, 0) << verify.strOut;
    EXPECT_THAT(verify.strOut,
                HasSubstr("Level-2 PIN: \r\nLevel-2 PIN accepted; security state 2."));
    EXPECT_THAT(verify.strOut, Not(HasSubstr("term-pin")));

    // Two entries of a new PIN that differ change nothing.
    const KOVR_RUN change =
        RunKovrOnTerminal(Folder(), {"--virtual", "token.tok", "change-pin", "--level", "1"},
                          {"term-pin-1", "new-one", "new-two"});
    EXPECT_EQ(change.iExitCode, 2);
    EXPECT_THAT(change.strOut,
                HasSubstr("the two entries of the new level-1 PIN differ; nothing was changed"));
    EXPECT_EQ(Kovr({"verify", "--level", "1"}, "term-pin-1\n").iExitCode, 0);

    // Ctrl-C at a hidden question ends the tool with echo back on.
    const KOVR_RUN interrupted =
        RunKovrOnTerminal(Folder(), {"--virtual", "token.tok", "verify", "--level", "1"}, {"\x03"});
    EXPECT_EQ(interrupted.iExitCode, 128 + SIGINT);
    EXPECT_TRUE(interrupted.bEchoAtEnd);
}

} // namespace
} // namespace kovrand::test

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class KovrPinSourceTest : public KovrToolTest {
protected:
    void SetUp() override
    {
        KovrToolTest::SetUp();
        InitToken();
        Kovr({"create", "5", "--size", "8", "--read", "1", "--write", "1", "--level", "1"},
             std::string(kPin1) + "\n");
    }
    std::string FileFive() const
    {
        return Kovr({"read", "5", "--level", "1"}, std::string(kPin1) + "\n").strOut;
    }
};

TEST_F(KovrPinSourceTest, TheTerminalIsAskedWhileAPipeOnStandardInputIsData)
{
    const KOVR_RUN write = RunKovrBesideTerminal(
        Folder(), {"--virtual", "token.tok", "write", "5", "--level", "1"}, {kPin1}, "data");
    EXPECT_EQ(write.iExitCode, 0) << write.strErr;
    EXPECT_THAT(write.strTerminal, HasSubstr("Level-1 PIN: "));
    EXPECT_THAT(write.strTerminal + write.strOut + write.strErr, Not(HasSubstr(kPin1)));
    EXPECT_EQ(FileFive().substr(0, 4), "data");

    // A script on standard input: its PINs are asked for on the terminal too.
    const KOVR_RUN script =
        RunKovrBesideTerminal(Folder(), {"--virtual", "token.tok", "shell"}, {kPin1},
                              "verify --level 1\nwrite 5 --text next\n");
    EXPECT_EQ(script.iExitCode, 0) << script.strErr;
    EXPECT_EQ(FileFive().substr(0, 4), "next");
}

TEST_F(KovrPinSourceTest, PinFdReplacesStandardInput)
{
    WriteFile("pins", std::string(kPin1) + "\n");
    const std::vector<std::string> args = {"--virtual", "token.tok", "--pin-fd", "3",
                                           "write",     "5",         "--level",  "1"};
    const KOVR_RUN write = RunKovr(Folder(), args, "1111fd", PathOf("pins"));
    EXPECT_EQ(write.iExitCode, 0) << write.strErr;
    EXPECT_EQ(FileFive().substr(0, 6), "1111fd");

    WriteFile("pins", "");
    const KOVR_RUN ended = RunKovr(Folder(), args, "x", PathOf("pins"));
    EXPECT_EQ(ended.iExitCode, 2);
    EXPECT_THAT(ended.strErr, HasSubstr("no level-1 PIN given: input 3 (--pin-fd) has ended"));
    const KOVR_RUN closed =
        Kovr({"--pin-fd", "9", "verify", "--level", "1"}, std::string(kPin1) + "\n");
    EXPECT_EQ(closed.iExitCode, 2);
    EXPECT_THAT(closed.strErr, HasSubstr("--pin-fd 9: no such input is open"));
}

struct SCRIPT_CASE {
    const char *szScript;
    bool bKeepGoing;
    int iExitCode;
    const char *szErr; // expected in standard error ("" for none)
    const char *szOut; // expected in standard output ("" for none)
};

TEST_F(KovrPinSourceTest, AScriptNeverTakesACommandLineForAPin)
{
    const SCRIPT_CASE cases[] = {
        {"verify --level 1\n1111\nstat 5\n", false, 0, "", "8 bytes"},
        {"verify --level 1\nstat 5\n", false, 2,
         "kovr: line 1: verify: the level-1 PIN is missing: line 2 is a command, not a PIN or key "
         "line",
         ""},
        // The command line stays a command.
        {"verify --level 1\nstat 5\n", true, 2, "line 2 is a command", "8 bytes"},
        {"stat 5\nwrite 5 --level 1 --text x\n", false, 2,
         "kovr: line 2: write: the level-1 PIN is missing: the script ends after line 2",
         "8 bytes"},
        // A PIN line after a command that failed first is not shown.
        {"verify --level 3\nSecretPin-9911\nstat 5\n", true, 2,
         "kovr: line 2: not a command (the line is not shown: it may be a PIN", "8 bytes"},
    };
    for (const SCRIPT_CASE &c : cases) {
        std::vector<std::string> args = {"shell"};
        if (c.bKeepGoing)
            args.push_back("--keep-going");
        const KOVR_RUN run = Kovr(args, c.szScript);
        EXPECT_EQ(run.iExitCode, c.iExitCode) << c.szScript << run.strErr;
        EXPECT_THAT(run.strErr, HasSubstr(c.szErr)) << c.szScript;
        EXPECT_THAT(run.strOut, HasSubstr(c.szOut)) << c.szScript;
        EXPECT_THAT(run.strErr + run.strOut, Not(HasSubstr("SecretPin")));
    }
    // No try was spent on a command line.
    EXPECT_EQ(Kovr({"verify", "--level", "1"}, std::string(kPin1) + "\n").iExitCode, 0);
}

} // namespace
} // namespace kovrand::test
