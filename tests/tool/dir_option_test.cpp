// SPDX-License-Identifier: BSD-2-Clause
// --dir: one-shot commands that name a file reach it in any directory, by
// id, name or GUID, without a shell.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(KovrToolTest, FileCommandsReachAnyDirectoryWithDir)
{
    InitToken();
    Ok({"mkdir", "0x40", "--name", "docs"});
    Ok({"mkdir", "0x41", "--guid", "6B29FC40-CA47-1067-B31D-00DD010662DA"});
    // Each way of naming a directory, with every command that names a file.
    for (const std::string strDir :
         {"0x40", "name:docs", "guid:6b29fc40ca471067b31d00dd010662da"}) {
        Ok({"create", "7", "--size", "8", "--dir", strDir});
        EXPECT_THAT(Ok({"write", "7", "--text", "in dir", "--dir", strDir}),
                    HasSubstr("Wrote 6 bytes"));
        EXPECT_EQ(Ok({"read", "7", "--raw", "--length", "6", "--dir", strDir}), "in dir");
        EXPECT_THAT(Ok({"stat", "7", "--dir", strDir}), HasSubstr("8 bytes"));
        EXPECT_THAT(Ok({"ls", strDir}), HasSubstr("0x07  data  8"));
        EXPECT_THAT(Ok({"ls"}), Not(HasSubstr("0x07")));
        Ok({"rm", "7", "--dir", strDir});
        EXPECT_EQ(Kovr({"stat", "7", "--dir", strDir}).iExitCode, 1);
    }
    // Key files too.
    EXPECT_THAT(Ok({"hmac-setup", "1", "2", "--dir", "name:docs"}, "hmac key\n"),
                HasSubstr("agrees"));
    EXPECT_EQ(Ok({"hmac", "1", "2", "message", "--dir", "name:docs"}),
              Ok({"hmac-md5", "message"}, "hmac key\n"));
    const KOVR_RUN missing = Kovr({"read", "7", "--dir", "name:nowhere"});
    EXPECT_EQ(missing.iExitCode, 1);
    EXPECT_THAT(missing.strErr, HasSubstr("cannot find the directory named 'nowhere': error 9:"));
    // The shell's current directory is kept around a command with --dir.
    EXPECT_THAT(Ok({"shell"}, "cd 0x41\ncreate 3 --size 4 --dir name:docs\nls\n"),
                HasSubstr("Directory 0x41\n  (empty)"));
}

} // namespace
} // namespace kovrand::test
