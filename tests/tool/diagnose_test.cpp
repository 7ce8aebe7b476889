// SPDX-License-Identifier: BSD-2-Clause
// kovr diagnose as a user in the field runs it: every interface with its
// identity and verdict, each token's exchange timed, one JSON document.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;

// Runs diagnose over virtual tokens and checks the report in both of its forms. Two tokens are
// first reported as JSON, where each interface is checked member by member and its serial is
// compared with what list gives. A second run prints text, with a delay added to each transfer so
// that the time shown has a known lower bound. The other test runs diagnose in the middle of a
// shell session and checks that the session carries on where it was.
TEST_F(KovrToolTest, DiagnoseReportsEachInterfaceAndTimesEachToken)
{
    const std::vector<std::string> tokens = {"--virtual", "a.tok", "--virtual", "b.tok"};
    std::vector<std::string> args = tokens;
    args.insert(args.end(), {"--json", "diagnose"});
    const KOVR_RUN run = Host(args);
    ASSERT_EQ(run.iExitCode, 0) << run.strErr;
    const JSON_VALUE report = ParseJson(run.strOut);
    EXPECT_EQ(report["interface_count"].Int(), 2);
    EXPECT_EQ(report["token_count"].Int(), 2);
    std::vector<std::string> listed = tokens;
    listed.insert(listed.end(), {"--json", "list"});
    // The serials are not fixed by the test, so list, run on the same tokens in the same order,
    // supplies the expected ones.
    const JSON_VALUE list = ParseJson(Host(listed).strOut);
    for (std::size_t i = 0; i < 2; ++i) {
        const JSON_VALUE &item = report["interfaces"][i];
        EXPECT_EQ(item["index"].Int(), std::int64_t(i));
        EXPECT_EQ(item["vendor_id"].Int(), 0x1D50);
        EXPECT_EQ(item["product_id"].Int(), 0x6A4B);
        EXPECT_EQ(item["usage_page"].Int(), 0xFF00);
        EXPECT_EQ(item["feature_report_length"].Int(), 69);
        EXPECT_EQ(item["product"].strValue, "HID Token");
        EXPECT_EQ(item["serial"].strValue, list["tokens"][i]["serial"].strValue);
        EXPECT_TRUE(item["token"].bValue);
        EXPECT_EQ(item["verdict"].strValue, "token");
        const JSON_VALUE &exchange = item["exchange"];
        EXPECT_TRUE(exchange["opened"].bValue);
        EXPECT_EQ(exchange["status"].Int(), 0);
        EXPECT_GE(exchange["round_trip_us"].Int(), 0);
    }

    args = tokens;
    args.insert(args.end(), {"--virtual-latency", "2", "diagnose"});
    const std::string strText = Host(args).strOut;
    EXPECT_THAT(strText, HasSubstr("vendor 1D50  product 6A4B  version 0100  usage FF00:0001  "
                                   "feature report 69 bytes"));
    EXPECT_THAT(strText, HasSubstr("taken as a token"));
    // Two transfers of at least 2 ms each.
    EXPECT_THAT(strText, testing::ContainsRegex("command 1 answered in [4-9][0-9]*\\.[0-9]{3} ms"));
    EXPECT_THAT(strText, HasSubstr("2 HID interfaces, 2 taken as tokens."));
}

TEST_F(KovrToolTest, DiagnoseInTheShellProbesTheSessionsTokenAndKeepsItsDirectory)
{
    InitToken();
    const KOVR_RUN run = Kovr({"shell"}, "mkdir 0x90\ncd 0x90\ndiagnose\ncreate 3 --size 8\nls\n");
    ASSERT_EQ(run.iExitCode, 0) << run.strErr;
    EXPECT_THAT(run.strOut, HasSubstr("taken as a token"));
    EXPECT_THAT(run.strOut, HasSubstr("command 1 answered"));
    // The order of the shell's lines matters: file 3 is created after diagnose without naming a
    // directory. Had diagnose moved the session back to the root, 0x90 would be empty here.
    EXPECT_EQ(Json({"ls", "--dir", "0x90"})["entries"].vecItems.size(), 1u);
}

} // namespace
} // namespace kovrand::test
