// SPDX-License-Identifier: BSD-2-Clause
// kovr --capture: a run with PINs and keys leaves none of them in the
// capture, neither as typed nor as the codes and key bytes the frames
// carried; a capture is written for a failed run too.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(KovrToolTest, ACaptureOfARunWithPinsAndKeysHoldsNoneOfThem)
{
    const std::string strKey = "KeyBytesSixteen!";
    const std::string strKeyHex = "4B 65 79 42 79 74 65 73 53 69 78 74 65 65 6E 21";
    // The first 8 bytes of the MD5 digests of "1111", "2222" and "3333".
    const std::vector<std::string> codes = {"B5 9C 67 BF 19 6A 47 58", "93 4B 53 58 00 B1 CB A8",
                                            "2B E9 BD 7A 34 34 F7 03"};
    const struct {
        std::vector<std::string> args;
        std::string strInput;
    } runs[] = {
        {{"init", "--force"}, "1111\n1111\n2222\n2222\n"},
        {{"verify", "--level", "1"}, "1111\n"},
        {{"key", "install", "3"}, strKey + "\n" + strKey + "\n"},
        {{"create", "7", "--key", "--level", "2"}, "2222\n"},
        {{"change-pin", "--level", "1"}, "1111\n3333\n3333\n"},
        {{"verify", "--level", "1"}, "1111\n"}, // refused: the PIN was changed
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.args[0]);
        std::vector<std::string> args = {"--capture", "run.txt"};
        args.insert(args.end(), run.args.begin(), run.args.end());
        const KOVR_RUN result = Kovr(args, run.strInput);
        const std::string strCapture = ReadFile("run.txt");
        EXPECT_THAT(strCapture, HasSubstr("exit " + std::to_string(result.iExitCode) + "\n"));
        EXPECT_THAT(strCapture, HasSubstr("\n> ")) << "frames were recorded";
        for (const std::string &strSecret :
             {std::string("1111"), std::string("2222"), std::string("3333"), strKey, strKeyHex})
            EXPECT_THAT(strCapture, Not(HasSubstr(strSecret)));
        for (const std::string &strCode : codes)
            EXPECT_THAT(strCapture, Not(HasSubstr(strCode)));
    }
    // The blanks stand where the secrets were: a verification's code and check.
    EXPECT_THAT(ReadFile("run.txt"), HasSubstr("> 00 0D 01 00 __*8 00*56 __\n"));
}

TEST_F(KovrToolTest, ACaptureThatCannotBeWrittenIsAHostFailure)
{
    const KOVR_RUN run = Kovr({"--capture", "no/such/folder/c.txt", "list"});
    EXPECT_EQ(run.iExitCode, 4);
    EXPECT_THAT(run.strErr, HasSubstr("--capture no/such/folder/c.txt"));
}

} // namespace
} // namespace kovrand::test
