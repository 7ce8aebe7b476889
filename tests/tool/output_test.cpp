// SPDX-License-Identifier: BSD-2-Clause
// Standard output is checked: a command whose output cannot be written
// fails with the host's reason instead of reporting success.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;

// Opening /dev/full succeeds and only writing to it fails, with ENOSPC, so each command here gets
// as far as its output before it can fail.
TEST_F(KovrToolTest, AFullStandardOutputIsAHostError)
{
    InitToken();
    // File 1 needs contents: a raw read of nothing would have no bytes to write and so no error to
    // report.
    Ok({"create", "1", "--size", "40"});
    Ok({"write", "1", "--text", "bytes that find no room"});
    const std::vector<std::vector<std::string>> commands = {
        {"read", "1", "--raw"},
        {"random", "100"},
        {"ls"},
        {"--json", "info"},
        {"info"},
        {"--help"},
        {"shell"},
    };
    for (const std::vector<std::string> &args : commands) {
        std::vector<std::string> full = {"--virtual", "token.tok"};
        full.insert(full.end(), args.begin(), args.end());
        // The shell takes its commands from standard input, so it is fed one that prints; the
        // others get empty input.
        const KOVR_RUN run =
            RunKovrInto(Folder(), full, "/dev/full", args[0] == "shell" ? "ls\n" : "");
        EXPECT_EQ(run.iExitCode, 4) << Describe(args) << "\n" << run.strErr;
        EXPECT_THAT(run.strErr, HasSubstr("cannot write to standard output")) << Describe(args);
    }
    // The loop checks only the wording common to all commands; this run also pins the command's
    // name and the system's reason.
    const KOVR_RUN run =
        RunKovrInto(Folder(), {"--virtual", "token.tok", "random", "100"}, "/dev/full");
    EXPECT_THAT(
        run.strErr,
        HasSubstr("kovr: random: cannot write to standard output: No space left on device"));
}

} // namespace
} // namespace kovrand::test
