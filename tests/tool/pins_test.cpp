// PINs come from standard input, one line each (or are typed on a terminal
// without echo); they are never taken from the command line and never shown.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(KovrToolTest, PinsAreReadFromStandardInputAndNeverShown)
{
    const std::string szPin1 = "first-pin-4711", szPin2 = "second-pin-0815";
    std::vector<KOVR_RUN> runs;
    runs.push_back(Kovr({"init", "--force"}, szPin1 + "\r\n" + szPin2 + "\n"));
    runs.push_back(Kovr({"verify", "--level", "1"}, szPin1 + "\n"));
    runs.push_back(Kovr({"verify", "--level", "2"}, szPin2 + "\n"));
    runs.push_back(Kovr({"--json", "verify", "--level", "1"}, szPin1 + "\n"));
    // Each PIN is one line: the rest of the input stays for the data.
    Kovr({"create", "5", "--size", "8", "--read", "1", "--write", "1", "--level", "1"}, szPin1 + "\n");
    runs.push_back(Kovr({"write", "5", "--level", "1"}, szPin1 + "\nbytes..."));
    const KOVR_RUN read = Kovr({"read", "5", "--level", "1"}, szPin1 + "\n");
    EXPECT_EQ(read.szOut, "bytes...");
    runs.push_back(read);
    for (const KOVR_RUN &run : runs) {
        EXPECT_EQ(run.iExitCode, 0) << run.szErr;
        for (const std::string &szPin : {szPin1, szPin2}) {
            EXPECT_THAT(run.szOut, Not(HasSubstr(szPin)));
            EXPECT_THAT(run.szErr, Not(HasSubstr(szPin)));
        }
    }
    // The image keeps codes, not PINs.
    EXPECT_THAT(ReadFile("token.tok"), Not(HasSubstr(szPin1)));
}

TEST_F(KovrToolTest, APinLineIsTakenWhole)
{
    // Spaces belong to the PIN; the line end (\n or \r\n) does not.
    const KOVR_RUN init = Kovr({"init", "--force"}, " a b \n2222\n");
    ASSERT_EQ(init.iExitCode, 0) << init.szErr;
    EXPECT_EQ(Kovr({"verify", "--level", "1"}, " a b \r\n").iExitCode, 0);
    EXPECT_EQ(Kovr({"verify", "--level", "1"}, "a b\n").iExitCode, 1);
    const KOVR_RUN empty = Kovr({"verify", "--level", "1"}, "\n");
    EXPECT_EQ(empty.iExitCode, 2);
    EXPECT_THAT(empty.szErr, HasSubstr("the level-1 PIN must not be empty"));
}

TEST_F(KovrToolTest, ATerminalIsAskedWithoutEcho)
{
    const KOVR_RUN init = RunKovrOnTerminal(
        Folder(), {"--virtual", "token.tok", "init"}, {"yes", "term-pin-1", "term-pin-1", "term-pin-2", "term-pin-2"});
    EXPECT_EQ(init.iExitCode, 0) << init.szOut;
    EXPECT_THAT(init.szOut, HasSubstr("Every file, directory and key file on it is erased. [y/N] yes"));
    EXPECT_THAT(init.szOut, HasSubstr("New level-1 PIN: \r\nRepeat the new level-1 PIN: \r\n"));
    EXPECT_THAT(init.szOut, HasSubstr("New level-2 PIN: \r\nRepeat the new level-2 PIN: \r\n"));
    EXPECT_THAT(init.szOut, Not(HasSubstr("term-pin")));

    const KOVR_RUN verify =
        RunKovrOnTerminal(Folder(), {"--virtual", "token.tok", "verify", "--level", "2"}, {"term-pin-2"});
    EXPECT_EQ(verify.iExitCode, 0) << verify.szOut;
    EXPECT_THAT(verify.szOut, HasSubstr("Level-2 PIN: \r\nLevel-2 PIN accepted; security state 2."));
    EXPECT_THAT(verify.szOut, Not(HasSubstr("term-pin")));

    // Two entries of a new PIN that differ change nothing.
    const KOVR_RUN change = RunKovrOnTerminal(Folder(), {"--virtual", "token.tok", "change-pin", "--level", "1"},
                                              {"term-pin-1", "new-one", "new-two"});
    EXPECT_EQ(change.iExitCode, 2);
    EXPECT_THAT(change.szOut, HasSubstr("the two entries of the new level-1 PIN differ; nothing was changed"));
    EXPECT_EQ(Kovr({"verify", "--level", "1"}, "term-pin-1\n").iExitCode, 0);
}

} // namespace
} // namespace kovrand::test
