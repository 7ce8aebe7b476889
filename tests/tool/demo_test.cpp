// SPDX-License-Identifier: BSD-2-Clause
// kovr demo: on a new image of its own it runs unasked; any other token
// (an image that was there before) is used only when confirmed, and then
// loses no key that was installed by slot number.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;

TEST_F(KovrToolTest, DemoPassesOnANewImage)
{
    const KOVR_RUN first = Kovr({"demo"});
    ASSERT_EQ(first.iExitCode, 0) << first.strOut << first.strErr;
    EXPECT_THAT(first.strOut, HasSubstr("Demo PINs (fixed, for a throwaway demo token only)"));
    EXPECT_THAT(first.strOut,
                HasSubstr("[ 2/12] Initialise with the demo PINs: ok\n        a new token"));
    EXPECT_THAT(first.strOut, HasSubstr("installed in slot 0 (the first free one)"));
    EXPECT_THAT(first.strOut, HasSubstr("  slot 23: key file 0x10 in directory 0x90 'demo'\n"));
    EXPECT_THAT(first.strOut, HasSubstr("Demo passed: all 12 steps gave the right results.\n"));
    EXPECT_EQ(first.strOut.find("FAILED"), std::string::npos);

    const KOVR_RUN json = RunKovr(Folder(), {"--virtual", "json.tok", "--json", "demo"});
    ASSERT_EQ(json.iExitCode, 0) << json.strErr;
    const JSON_VALUE report = ParseJson(json.strOut);
    EXPECT_TRUE(report["passed"].bValue);
    ASSERT_EQ(report["steps"].vecItems.size(), 12u);
    for (const JSON_VALUE &step : report["steps"].vecItems)
        EXPECT_TRUE(step["ok"].bValue) << step["step"].strValue;
}

TEST_F(KovrToolTest, DemoAsksBeforeUsingATokenItDidNotCreate)
{
    InitToken();
    Ok({"key", "install", "5"}, "sixteen-char-key\n");
    const std::string strImage = ReadFile("token.tok");
    // Refused unless confirmed: an answer other than yes, or no answer at all.
    for (const std::string &strInput : {std::string(), std::string("no\n")}) {
        const KOVR_RUN refused = Kovr({"demo"}, strInput);
        EXPECT_EQ(refused.iExitCode, 2);
        EXPECT_THAT(refused.strErr, HasSubstr("not confirmed; token.tok (token "));
        EXPECT_THAT(refused.strErr, HasSubstr("--virtual NEW-FILE; --force uses this one"));
        EXPECT_TRUE(ReadFile("token.tok") == strImage);
    }
    // Confirmed on a terminal, the question says what goes and what stays.
    const KOVR_RUN asked = RunKovrOnTerminal(Folder(), {"--virtual", "token.tok", "demo"}, {"no"});
    EXPECT_THAT(asked.strOut, HasSubstr("The demo initialises token.tok (token "));
    EXPECT_THAT(asked.strOut, HasSubstr("Kept: the key in slot 5, which no key file uses"));

    // A token whose level-2 PIN is not the demo's cannot be initialised by
    // it; its files and keys are left as they were.
    const KOVR_RUN forced = Kovr({"demo", "--force"});
    EXPECT_EQ(forced.iExitCode, 3);
    EXPECT_THAT(forced.strOut, HasSubstr("[ 2/12] Initialise with the demo PINs: FAILED"));
    EXPECT_THAT(forced.strErr,
                HasSubstr("kovr: demo: demo failed at step 2 (Initialise with the demo PINs)"));
    EXPECT_THAT(Ok({"key", "list"}), HasSubstr("\n5     in use"));

    // With the demo's PINs the forced demo runs: the slot-5 key stays, the
    // demo's cipher key takes the first free slot and goes again.
    const KOVR_RUN reinit =
        Kovr({"init", "--force", "--level", "2"}, std::string(kPin2) + "\n1111\n22222222\n");
    ASSERT_EQ(reinit.iExitCode, 0) << reinit.strErr;
    const KOVR_RUN again = Kovr({"demo", "--force"});
    ASSERT_EQ(again.iExitCode, 0) << again.strOut << again.strErr;
    EXPECT_THAT(again.strOut, HasSubstr("initialised before; level-2 demo PIN presented first"));
    EXPECT_THAT(again.strOut, HasSubstr("installed in slot 0 (the first free one)"));
    EXPECT_THAT(again.strOut, HasSubstr("  slot 5: no key file (installed by number)\n"));
    EXPECT_THAT(Ok({"key", "list"}), HasSubstr("\n5     in use"));
    EXPECT_THAT(Ok({"key", "list"}), HasSubstr("\n0     free"));
}

} // namespace
} // namespace kovrand::test
