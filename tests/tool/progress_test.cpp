// SPDX-License-Identifier: BSD-2-Clause
// Long token operations show their progress on a terminal, by exchanges
// done and to do, and wipe the line at the end; a pipe gets none of it.
// --virtual-latency gives the virtual token the pace of hardware, so that
// the operations last long enough to show it.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

TEST_F(KovrToolTest, LongOperationsShowTheirProgressOnATerminal)
{
    InitToken();
    Ok({"create", "9", "--size", "200"});
    Ok({"key", "install", "1"}, "abcdefghijklmnop\n");
    struct CASE {
        std::vector<std::string> vecArgs;
        std::vector<std::string> vecTyped;
        std::string strWhat;
        std::string strLatency; // long enough for the operation to outlast the quiet start
    };
    const std::vector<CASE> cases = {
        {{"random", "800"}, {}, "random bytes", "3"},
        {{"write", "9", "--hex", std::string(400, 'a')},
         {},
         "writing file 0x09",
         "8"}, // 27 exchanges
        {{"tea", "encrypt", "--slot", "1", "--level", "1", std::string(800, 'p')},
         {kPin1},
         "encrypting",
         "3"},
    };
    for (const CASE &c : cases) {
        std::vector<std::string> args = {"--virtual", "token.tok", "--virtual-latency",
                                         c.strLatency};
        args.insert(args.end(), c.vecArgs.begin(), c.vecArgs.end());
        SCOPED_TRACE(Describe(args).substr(0, 80));
        const KOVR_RUN run = RunKovrOnTerminal(Folder(), args, c.vecTyped);
        EXPECT_EQ(run.iExitCode, 0) << run.strOut;
        EXPECT_THAT(run.strOut,
                    ContainsRegex("\r" + c.strWhat + ": [0-9]+ of [0-9]+ exchanges \\([0-9]+%\\)"));
        // The line is wiped before the result is shown.
        const std::size_t iWiped = run.strOut.rfind("\r\x1b[K");
        ASSERT_NE(iWiped, std::string::npos);
        EXPECT_EQ(run.strOut.find("exchanges", iWiped), std::string::npos);
        EXPECT_GT(run.strOut.size(), iWiped + 4);
    }
    // Into a pipe, nothing but the result.
    const KOVR_RUN piped = Kovr({"--virtual-latency", "3", "random", "800"});
    EXPECT_EQ(piped.iExitCode, 0);
    EXPECT_EQ(piped.strErr, "");
    EXPECT_EQ(piped.strOut.size(), 800u);
}

} // namespace
} // namespace kovrand::test
