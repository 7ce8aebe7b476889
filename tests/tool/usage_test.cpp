// SPDX-License-Identifier: BSD-2-Clause
// How full a token is: info shows each limit and the largest file each pool
// can take, and a creation that finds no room names the limit it met.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;

TEST_F(KovrToolTest, InfoShowsEveryLimit)
{
    InitToken();
    Ok({"mkdir", "0x40", "--name", "docs"}); // a name record of 3 + 4 bytes
    Ok({"create", "7", "--key"});
    Ok({"create", "5", "--size", "100"}); // 7 units of the open pool
    const JSON_VALUE info = Json({"info"});
    EXPECT_EQ(info["entries_used"].Int(), 6); // root, 0x40, 0xFE, 0xFF, 5, 7
    EXPECT_EQ(info["name_file_bytes_used"].Int(), 7);
    EXPECT_EQ(info["key_slots_used"].Int(), 1);
    EXPECT_EQ(info["largest_file_open"].Int(), 288 - 7 * 16);
    EXPECT_EQ(info["largest_file_protected"].Int(), 976);
    const std::string strInfo = Ok({"info"});
    EXPECT_THAT(strInfo, HasSubstr("directory table       6 of 100 entries used\n"));
    EXPECT_THAT(strInfo, HasSubstr("name file             7 of 128 bytes used"));
    EXPECT_THAT(strInfo, HasSubstr("key slots             1 of 24 used\n"));
    EXPECT_THAT(strInfo,
                HasSubstr("max file, open        176 bytes (the largest new data file)\n"));
    // The largest file the pool names is the largest it takes.
    Ok({"create", "6", "--size", "176"});
    EXPECT_EQ(Json({"info"})["largest_file_open"].Int(), 0);
}

struct FULL_CASE {
    std::string strName;
    std::string strScript;  // fills the token
    std::string strCommand; // then fails
    std::string strReason;
};

void PrintTo(const FULL_CASE &c, std::ostream *pOut) { *pOut << c.strName; }

std::string Repeat(const std::string &strFormat, int iFirst, int iCount)
{
    std::string strScript;
    for (int i = iFirst; i < iFirst + iCount; ++i) {
        char szLine[80];
        std::snprintf(szLine, sizeof szLine, strFormat.c_str(), i);
        strScript += szLine;
    }
    return strScript;
}

class KovrFullTokenTest : public KovrToolTest, public ::testing::WithParamInterface<FULL_CASE> {};

TEST_P(KovrFullTokenTest, SaysWhichLimitWasMet)
{
    InitToken();
    const FULL_CASE &c = GetParam();
    const KOVR_RUN fill = Kovr({"shell"}, c.strScript);
    ASSERT_EQ(fill.iExitCode, 0) << fill.strErr;
    const KOVR_RUN run = Kovr({"shell"}, c.strCommand + "\n"); // a PIN on its next line
    EXPECT_EQ(run.iExitCode, 1);
    EXPECT_THAT(run.strErr, HasSubstr("(" + c.strReason + "): error 16: "));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, KovrFullTokenTest,
    ::testing::Values(
        FULL_CASE{"open_pool", "create 1 --size 100\n", "create 2 --size 177",
                  "the open pool can take a data file of at most 176 bytes"},
        FULL_CASE{"open_pool_full", "create 1 --size 288\n", "create 2 --size 1",
                  "the open pool is full"},
        FULL_CASE{"protected_pool",
                  "verify --level 1\n1111\ncreate 1 --size 500 --read 1 --write 1\n",
                  "create 2 --size 900 --read 1 --write 1 --level 1\n1111",
                  "the protected pool can take a data file of at most 464 bytes"},
        FULL_CASE{"key_slots", Repeat("create %d --key\n", 1, 24), "create 30 --key",
                  "every key slot holds a key: 24 of 24, which 'kovr key list' shows"},
        FULL_CASE{
            "name_file", "mkdir 1 --name " + std::string(100, 'n') + "\n",
            "mkdir 2 --name " + std::string(30, 'm'),
            "the name file is full: 103 of 128 bytes used, and this directory's records need 33"},
        // The root's entry and its two system files, 24 key files and 73
        // one-byte files of both pools make 100.
        FULL_CASE{"table",
                  "verify --level 1\n1111\n" + Repeat("create %d --key\n", 1, 24) +
                      Repeat("create %d --size 1\n", 30, 19) +
                      Repeat("create %d --size 1 --read 1 --write 1\n", 60, 54),
                  "create 200 --key",
                  "the directory table is full: 100 of 100 entries, the root's included"}),
    [](const ::testing::TestParamInfo<FULL_CASE> &info) { return info.param.strName; });

} // namespace
} // namespace kovrand::test
