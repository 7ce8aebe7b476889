// SPDX-License-Identifier: BSD-2-Clause
// The images behind --virtual: a missing one becomes a new factory token, a
// bad one is refused and left exactly as it was, and several can be used at
// once with --index and --serial choosing among them.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;

TEST_F(KovrToolTest, AMissingImageBecomesAFactoryToken)
{
    const KOVR_RUN run = Kovr({"--json", "info"});
    ASSERT_EQ(run.iExitCode, 0) << run.strErr;
    EXPECT_THAT(run.strErr, HasSubstr("kovr: token.tok did not exist: created a new factory token (serial "));
    const JSON_VALUE info = ParseJson(run.strOut);
    EXPECT_EQ(info["image"].strValue, "token.tok");
    EXPECT_EQ(info["capacity"].Int(), 1488);
    EXPECT_TRUE(std::filesystem::exists(PathOf("token.tok")));
    // The second run finds it and says nothing.
    const KOVR_RUN again = Kovr({"info"});
    EXPECT_EQ(again.strErr, "");
    EXPECT_THAT(again.strOut, HasSubstr(info["serial"].strValue));
    // Host-only commands leave the device alone: no image is made.
    EXPECT_EQ(RunKovr(Folder(), {"--virtual", "other.tok", "md5", "x"}).iExitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(PathOf("other.tok")));
}

TEST_F(KovrToolTest, ABadImageIsRefusedAndLeftUnchanged)
{
    InitToken();
    const std::string strGood = ReadFile("token.tok");
    std::string strFlipped = strGood;
    strFlipped[strFlipped.size() / 2] = char(strFlipped[strFlipped.size() / 2] ^ 0x40);
    const std::vector<std::pair<std::string, std::string>> images = {
        {"flipped byte", strFlipped},
        {"truncated", strGood.substr(0, strGood.size() - 10)},
        {"foreign", "This is not a token image at all.\n"},
        {"empty", ""},
    };
    for (const auto &[strWhat, strImage] : images) {
        SCOPED_TRACE(strWhat);
        WriteFile("bad.tok", strImage);
        const auto written = std::filesystem::last_write_time(PathOf("bad.tok"));
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"info"}, {"init", "--force"}, {"demo"}}) {
            std::vector<std::string> full = {"--virtual", "bad.tok"};
            full.insert(full.end(), args.begin(), args.end());
            const KOVR_RUN run = RunKovr(Folder(), full, "1111\n2222\n");
            EXPECT_EQ(run.iExitCode, 4) << Describe(full);
            EXPECT_THAT(run.strErr, HasSubstr("bad.tok: "));
            EXPECT_THAT(run.strErr, HasSubstr("; the file was left unchanged"));
            EXPECT_EQ(run.strOut.find("Token "), std::string::npos);
        }
        EXPECT_EQ(ReadFile("bad.tok"), strImage);
        EXPECT_EQ(std::filesystem::last_write_time(PathOf("bad.tok")), written);
    }
}

TEST_F(KovrToolTest, IndexAndSerialChooseAmongImages)
{
    const std::vector<std::string> both = {"--virtual", "a.tok", "--virtual", "b.tok"};
    auto run = [&](std::vector<std::string> args, const std::string &strInput = {}) {
        args.insert(args.begin(), both.begin(), both.end());
        return RunKovr(Folder(), args, strInput);
    };
    const KOVR_RUN list = run({"--json", "list"});
    ASSERT_EQ(list.iExitCode, 0) << list.strErr;
    const JSON_VALUE tokens = ParseJson(list.strOut)["tokens"];
    ASSERT_EQ(tokens.vecItems.size(), 2u);
    EXPECT_EQ(tokens[0]["image"].strValue, "a.tok");
    EXPECT_EQ(tokens[1]["image"].strValue, "b.tok");
    EXPECT_NE(tokens[0]["serial"].strValue, tokens[1]["serial"].strValue);

    for (const char *szIndex : {"0", "1"})
        ASSERT_EQ(run({"--index", szIndex, "init", "--force"}, "1111\n2222\n").iExitCode, 0);
    EXPECT_EQ(run({"--index", "1", "label", "second"}).iExitCode, 0);
    std::string strSerial = tokens[0]["serial"].strValue;
    for (char &c : strSerial)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(run({"--serial", strSerial, "label", "first"}).iExitCode, 0);
    EXPECT_EQ(run({"--index", "0", "label"}).strOut, "Label: \"first\"\n");
    EXPECT_EQ(run({"--serial", tokens[1]["serial"].strValue, "label"}).strOut, "Label: \"second\"\n");
    EXPECT_THAT(run({"list"}).strOut, HasSubstr("second  b.tok"));

    // Two copies of one image hold one serial, which the library cannot
    // tell apart.
    std::filesystem::copy_file(PathOf("a.tok"), PathOf("copy.tok"));
    const KOVR_RUN copies = RunKovr(Folder(), {"--virtual", "a.tok", "--virtual", "copy.tok", "list"});
    EXPECT_EQ(copies.iExitCode, 4);
    EXPECT_THAT(copies.strErr, HasSubstr("cannot tell apart"));
}

} // namespace
} // namespace kovrand::test
