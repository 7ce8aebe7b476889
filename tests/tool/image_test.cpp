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
    EXPECT_THAT(run.strErr,
                HasSubstr("kovr: token.tok did not exist: created a new factory token (serial "));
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

// CRC-32 (IEEE) over the image up to its checksum, put in its last 4 bytes.
std::string WithChecksum(std::string strImage)
{
    std::uint32_t dwCrc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i + 4 < strImage.size(); ++i) {
        dwCrc ^= static_cast<unsigned char>(strImage[i]);
        for (int iBit = 0; iBit < 8; ++iBit)
            dwCrc = (dwCrc >> 1) ^ (0xEDB88320u & (0u - (dwCrc & 1u)));
    }
    dwCrc = ~dwCrc;
    for (int i = 0; i < 4; ++i)
        strImage[strImage.size() - 4 + std::size_t(i)] = char(dwCrc >> (8 * i));
    return strImage;
}

TEST_F(KovrToolTest, ABadImageIsRefusedAndLeftUnchanged)
{
    InitToken();
    const std::string strGood = ReadFile("token.tok");
    ASSERT_EQ(WithChecksum(strGood), strGood);
    // The feature report length: body bytes 6 and 7, after the 16 bytes of
    // magic, version and length.
    std::string strNoFeature = strGood;
    strNoFeature[22] = strNoFeature[23] = 0;
    std::string strFlipped = strGood;
    strFlipped[strFlipped.size() / 2] = char(strFlipped[strFlipped.size() / 2] ^ 0x40);
    const std::vector<std::pair<std::string, std::string>> images = {
        {"flipped byte", strFlipped},
        {"truncated", strGood.substr(0, strGood.size() - 10)},
        {"foreign", "This is not a token image at all.\n"},
        {"empty", ""},
        {"foreign identity", WithChecksum(strNoFeature)},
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
            if (strWhat == "foreign identity") {
                EXPECT_THAT(run.strErr, HasSubstr("bad.tok: token image holds a token the library "
                                                  "cannot use (feature report length 0, not 69)"));
            }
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
    EXPECT_EQ(run({"--serial", tokens[1]["serial"].strValue, "label"}).strOut,
              "Label: \"second\"\n");
    EXPECT_THAT(run({"list"}).strOut, HasSubstr("second  b.tok"));

    // Two copies of one image hold one serial, which the library cannot
    // tell apart.
    std::filesystem::copy_file(PathOf("a.tok"), PathOf("copy.tok"));
    const KOVR_RUN copies =
        RunKovr(Folder(), {"--virtual", "a.tok", "--virtual", "copy.tok", "list"});
    EXPECT_EQ(copies.iExitCode, 4);
    EXPECT_THAT(copies.strErr, HasSubstr("cannot tell apart"));
}

// The library lists 32 tokens: a 33rd image would be made and never
// reached, so such a list is refused whole, making nothing.
TEST_F(KovrToolTest, MoreImagesThanTheLibraryListsAreRefusedWhole)
{
    for (const int iCount : {32, 33}) {
        SCOPED_TRACE(iCount);
        const std::string strSub = "n" + std::to_string(iCount);
        std::filesystem::create_directory(PathOf(strSub));
        std::vector<std::string> args;
        for (int i = 0; i < iCount; ++i)
            args.insert(args.end(), {"--virtual", strSub + "/" + std::to_string(i) + ".tok"});
        args.push_back("list");
        const KOVR_RUN run = RunKovr(Folder(), args);
        const auto iMade = std::distance(std::filesystem::directory_iterator(PathOf(strSub)),
                                         std::filesystem::directory_iterator());
        if (iCount == 32) {
            EXPECT_EQ(run.iExitCode, 0) << run.strErr;
            EXPECT_EQ(iMade, 32);
        } else {
            EXPECT_EQ(run.iExitCode, 2);
            EXPECT_THAT(run.strErr, HasSubstr("33 token images named, more than the 32 tokens the "
                                              "library lists; none was opened or created"));
            EXPECT_EQ(iMade, 0);
        }
    }
}

} // namespace
} // namespace kovrand::test
