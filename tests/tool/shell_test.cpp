// SPDX-License-Identifier: BSD-2-Clause
// kovr shell as a script runner: one command a line on one open token, PINs
// on the lines after the commands that ask, the first error ends the run
// unless --keep-going.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(KovrToolTest, ShellRunsAScriptOnOneToken)
{
    const std::string strScript = R"(# provisioning a token in one session
init --force
1111
2222
verify --level 1
1111

mkdir 0x40 --name docs
cd name:docs
create 1 --size 30
write 1 --text "script data"
read 1
create 2 --size 16 --read 1 --write 1
write 2 --hex 00112233
create 0x10 --key
create 0x11 --key
hmac-setup 0x10 0x11
shell hmac key
hmac 0x10 0x11 "signed text"
key install 4
abcdefghijklmnop
tea encrypt --slot 4 "in the token"
stat 2
ls
cd /
label "scripted"
label
random 8
md5 abc
property get 15
info --json
reset
)";
    const KOVR_RUN run = Kovr({"shell"}, strScript);
    ASSERT_EQ(run.iExitCode, 0) << run.strErr;
    const std::string &strOut = run.strOut;
    // The security state of the verify lasts for the whole session.
    EXPECT_THAT(strOut, HasSubstr("Data file 0x02 created: 16 bytes, read level 1, write level 1"));
    EXPECT_THAT(
        strOut,
        HasSubstr("0000  73 63 72 69 70 74 20 64  61 74 61 ff ff ff ff ff  |script data.....|"));
    EXPECT_THAT(strOut,
                HasSubstr("Directory 0x40\nID    TYPE  SIZE  READ   WRITE  NAME\n0x01  data  30"));
    EXPECT_THAT(strOut, HasSubstr("Label: \"scripted\""));
    EXPECT_THAT(strOut, HasSubstr("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_THAT(strOut, HasSubstr("\"security_state\":1,\"current_directory\":0}"));
    EXPECT_THAT(strOut, HasSubstr(Host({"hmac-md5", "signed text"}, "shell hmac key\n").strOut));
    EXPECT_THAT(
        strOut,
        HasSubstr(Host({"tea", "encrypt", "--key", "in the token"}, "abcdefghijklmnop\n").strOut));
    // No prompts on a script: standard error is left for errors.
    EXPECT_EQ(run.strErr.find("kovr /"), std::string::npos);
}

TEST_F(KovrToolTest, ShellScriptStopsAtTheFirstError)
{
    InitToken();
    const std::string strScript = "create 1 --size 8\nstat 9\ncreate 2 --size 8\n";
    const KOVR_RUN run = Kovr({"shell"}, strScript);
    EXPECT_EQ(run.iExitCode, 1);
    EXPECT_THAT(run.strErr, HasSubstr("kovr: line 2: stat: cannot report file 0x09: error 10:"));
    EXPECT_THAT(Ok({"ls"}), Not(HasSubstr("0x02")));

    const KOVR_RUN going = Kovr({"shell", "--keep-going"}, "bogus\ncreate 3 --size 8\n");
    EXPECT_EQ(going.iExitCode, 2);
    EXPECT_THAT(going.strErr,
                HasSubstr("kovr: line 1: not a command (the line is not shown: it may be a PIN"));
    EXPECT_THAT(Ok({"ls"}), HasSubstr("0x03"));

    // Commands after quit are not run.
    EXPECT_EQ(Kovr({"shell"}, "quit\ncreate 4 --size 8\n").iExitCode, 0);
    EXPECT_THAT(Ok({"ls"}), Not(HasSubstr("0x04")));
}

TEST_F(KovrToolTest, ShellOnATerminalPromptsWithTheDirectory)
{
    InitToken();
    Ok({"mkdir", "0x40"});
    const KOVR_RUN run = RunKovrOnTerminal(Folder(), {"--virtual", "token.tok", "shell"},
                                           {"cd 0x40", "stat 9", "cd /", "quit"});
    EXPECT_EQ(run.iExitCode, 0) << run.strOut;
    EXPECT_THAT(run.strOut, HasSubstr("kovr /> cd 0x40\r\nkovr /0x40> stat 9\r\n"));
    // An error does not end an interactive shell.
    EXPECT_THAT(run.strOut,
                HasSubstr("error 10: no such file in the current directory (KOVR_E_NO_FILE)\r\n"
                          "kovr /0x40> cd /\r\nkovr /> quit"));
}

} // namespace
} // namespace kovrand::test
