// --json: every reporting command prints one JSON value, which reads back
// with the values the text form shows.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

TEST_F(KovrToolTest, JsonReportsReadBack)
{
    InitToken();
    const JSON_VALUE info = Json({"info"});
    EXPECT_EQ(info["capacity"].Int(), 1488);
    EXPECT_EQ(info["free_open"].Int(), 288);
    EXPECT_EQ(info["free_protected"].Int(), 976);
    EXPECT_EQ(info["free_total"].Int(), 1264);
    EXPECT_EQ(info["label"].szValue, "Kovra ND");
    EXPECT_EQ(info["security_state"].Int(), 0);
    EXPECT_EQ(info["version"].szValue, "1.00");
    EXPECT_EQ(info["library_version"].szValue, "1.1.0.0");
    EXPECT_EQ(info["serial"].szValue.size(), 16u);

    const JSON_VALUE list = Json({"list"});
    ASSERT_EQ(list["tokens"].items.size(), 1u);
    EXPECT_EQ(list["tokens"][0]["serial"].szValue, info["serial"].szValue);
    EXPECT_TRUE(list["tokens"][0]["file_system"].bValue);

    EXPECT_EQ(Json({"verify", "--level", "1"}, std::string(kPin1) + "\n")["security_state"].Int(), 1);
    EXPECT_EQ(Json({"mkdir", "--auto", "--name", "docs"})["id"].Int(), 0x90);
    const JSON_VALUE create = Json({"create", "5", "--size", "24"});
    EXPECT_EQ(create["size"].Int(), 24);
    EXPECT_EQ(create["pool"].szValue, "open");
    EXPECT_EQ(Json({"write", "5", "--text", "json"})["written"].Int(), 4);
    const JSON_VALUE read = Json({"read", "5", "--length", "4"});
    EXPECT_EQ(read["hex"].szValue, "6a736f6e");
    const JSON_VALUE stat = Json({"stat", "5"});
    EXPECT_EQ(stat["type"].szValue, "data");
    EXPECT_EQ(stat["read_level"].Int(), 0);

    const JSON_VALUE ls = Json({"ls"});
    EXPECT_EQ(ls["directory"].Int(), 0);
    const std::vector<JSON_VALUE> &entries = ls["entries"].items;
    ASSERT_EQ(entries.size(), 5u); // root, the directory, file 5, label and name files
    EXPECT_EQ(entries[0]["type"].szValue, "root");
    EXPECT_EQ(entries[0]["free"].Int(), 1264 - 32);
    EXPECT_EQ(entries[1]["name"].szValue, "docs");
    EXPECT_EQ(entries[2]["id"].Int(), 5);

    EXPECT_EQ(Json({"random", "12"})["hex"].szValue.size(), 24u);
    EXPECT_EQ(Json({"md5", "abc"})["md5"].szValue, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Json({"label"})["label"].szValue, "Kovra ND");
    const JSON_VALUE property = Json({"property", "get", "7"});
    EXPECT_EQ(property["name"].szValue, "PROP_SERIAL");
    EXPECT_EQ(property["value"].szValue, info["serial"].szValue);
    const JSON_VALUE cipher = Json({"tea", "encrypt", "--key", "hi"}, "k\n");
    const JSON_VALUE plain = Json({"tea", "decrypt", "--key", cipher["ciphertext"].szValue}, "k\n");
    EXPECT_EQ(plain["text"].szValue, "hi");
    EXPECT_EQ(plain["hex"].szValue, "6869");
}

TEST_F(KovrToolTest, JsonOfAShellScriptIsOneValueALine)
{
    InitToken();
    Ok({"label", "quote \" and \\ and \x01"});
    const std::string szOut = Ok({"--json", "shell"}, "label\nls\nstat 0xFE\nproperty get 3\n");
    std::vector<JSON_VALUE> values;
    std::size_t iStart = 0;
    for (std::size_t iEnd; (iEnd = szOut.find('\n', iStart)) != std::string::npos; iStart = iEnd + 1)
        values.push_back(ParseJson(szOut.substr(iStart, iEnd - iStart)));
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0]["label"].szValue, "quote \" and \\ and \x01");
    EXPECT_EQ(values[1]["entries"].items.size(), 3u);
    EXPECT_EQ(values[2]["size"].Int(), 32);
    EXPECT_EQ(values[3]["value"].Int(), 0);
}

} // namespace
} // namespace kovrand::test
