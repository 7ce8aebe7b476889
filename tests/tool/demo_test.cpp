// kovr demo on a fresh image, again on the same image, and in JSON.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;

TEST_F(KovrToolTest, DemoPassesOnAFreshImageAndAgain)
{
    const KOVR_RUN first = Kovr({"demo"});
    ASSERT_EQ(first.iExitCode, 0) << first.szOut << first.szErr;
    EXPECT_THAT(first.szOut, HasSubstr("Demo PINs (fixed, for a throwaway demo token only)"));
    EXPECT_THAT(first.szOut, HasSubstr("[ 3/12] Initialise with the demo PINs: ok\n        a new token"));
    EXPECT_THAT(first.szOut, HasSubstr("Demo passed: all 12 steps gave the right results.\n"));
    EXPECT_EQ(first.szOut.find("FAILED"), std::string::npos);

    // The second run re-initialises the token and frees the slots the first used.
    const KOVR_RUN second = Kovr({"demo"});
    ASSERT_EQ(second.iExitCode, 0) << second.szOut << second.szErr;
    EXPECT_THAT(second.szOut, HasSubstr("3 keys deleted, all 24 slots free"));
    EXPECT_THAT(second.szOut, HasSubstr("initialised before; level-2 demo PIN presented first"));

    const JSON_VALUE report = Json({"demo"});
    EXPECT_TRUE(report["passed"].bValue);
    ASSERT_EQ(report["steps"].items.size(), 12u);
    for (const JSON_VALUE &step : report["steps"].items)
        EXPECT_TRUE(step["ok"].bValue) << step["step"].szValue;
}

TEST_F(KovrToolTest, DemoFailsOnATokenItCannotInitialise)
{
    // A token whose level-2 PIN is not the demo's refuses the demo.
    InitToken();
    const KOVR_RUN run = Kovr({"demo"});
    EXPECT_EQ(run.iExitCode, 3);
    EXPECT_THAT(run.szOut, HasSubstr("[ 3/12] Initialise with the demo PINs: FAILED"));
    EXPECT_THAT(run.szErr, HasSubstr("kovr: demo: demo failed at step 3 (Initialise with the demo PINs)"));
}

} // namespace
} // namespace kovrand::test
