// SPDX-License-Identifier: BSD-2-Clause
// --json: every reporting command prints one JSON value, which reads back
// with the values the text form shows.
#include <set>

#include "tool_fixture.h"

namespace kovrand::test {
namespace {

// Runs the tool's commands with JSON output on a freshly initialised token and checks what the
// reader in json_reader.cpp makes of it. The tests cover values against known token contents, the
// common form of removals, the exact member names of each listed command, and a shell script that
// prints one value a line. Within a test the commands share one token, so each depends on what the
// earlier ones created, and their order matters. Looking up a missing member throws, so an absent
// name cannot pass as a default value.
TEST_F(KovrToolTest, JsonReportsReadBack)
{
    InitToken();
    const JSON_VALUE info = Json({"info"});
    EXPECT_EQ(info["capacity"].Int(), 1488);
    // The two pools add up to the total: 288 open and 976 protected bytes make 1264.
    EXPECT_EQ(info["free_open"].Int(), 288);
    EXPECT_EQ(info["free_protected"].Int(), 976);
    EXPECT_EQ(info["free_total"].Int(), 1264);
    EXPECT_EQ(info["label"].strValue, "Kovra ND");
    EXPECT_EQ(info["security_state"].Int(), 0);
    EXPECT_EQ(info["version"].strValue, "1.0.16.0"); // every version: its four bytes
    EXPECT_EQ(info["library_version"].strValue, "1.1.0.0");
    // Two hex digits stand for one byte, so 16 characters are 8 bytes.
    EXPECT_EQ(info["serial"].strValue.size(), 16u);

    const JSON_VALUE list = Json({"list"});
    ASSERT_EQ(list["tokens"].vecItems.size(), 1u);
    EXPECT_EQ(list["tokens"][0]["serial"].strValue, info["serial"].strValue);
    EXPECT_TRUE(list["tokens"][0]["file_system"].bValue);

    EXPECT_EQ(Json({"verify", "--level", "1"}, std::string(kPin1) + "\n")["security_state"].Int(),
              1);
    EXPECT_EQ(Json({"mkdir", "--auto", "--name", "docs"})["id"].Int(), 0x90);
    const JSON_VALUE create = Json({"create", "5", "--size", "24"});
    EXPECT_EQ(create["size"].Int(), 24);
    EXPECT_EQ(create["pool"].strValue, "open");
    EXPECT_EQ(Json({"write", "5", "--text", "json"})["written"].Int(), 4);
    // The four bytes written above come back as hex: 6a 73 6f 6e are the ASCII codes of "json".
    const JSON_VALUE read = Json({"read", "5", "--length", "4"});
    EXPECT_EQ(read["hex"].strValue, "6a736f6e");
    const JSON_VALUE stat = Json({"stat", "5"});
    EXPECT_EQ(stat["type"].strValue, "data");
    EXPECT_EQ(stat["read_level"].Int(), 0);

    const JSON_VALUE ls = Json({"ls"});
    // The free space here is compared with the 1264 bytes that info gave before the directory and
    // file 5 were made. It must now be 32 less, 1232, of which 24 are the size asked for file 5.
    EXPECT_EQ(ls["directory"].Int(), 0);
    // The root's free space is the listing's, not one of its entries.
    EXPECT_EQ(ls["free"].Int(), 1264 - 32);
    // A reference into ls, which therefore has to stay alive while the entries are read.
    const std::vector<JSON_VALUE> &entries = ls["entries"].vecItems;
    ASSERT_EQ(entries.size(), 4u); // the directory, file 5, label and name files
    EXPECT_EQ(entries[0]["name"].strValue, "docs");
    EXPECT_EQ(entries[1]["id"].Int(), 5);

    EXPECT_EQ(Json({"random", "12"})["hex"].strValue.size(), 24u);
    EXPECT_EQ(Json({"md5", "abc"})["md5"].strValue, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Json({"label"})["label"].strValue, "Kovra ND");
    const JSON_VALUE property = Json({"property", "get", "7"});
    EXPECT_EQ(property["name"].strValue, "PROP_SERIAL");
    // Property 7 is shown as its bytes, as every byte value is.
    EXPECT_EQ(property["value"].strValue, property["hex"].strValue);
    EXPECT_EQ(property["value"].strValue.size(), 16u);
    EXPECT_EQ(Json({"property", "get", "6"})["value"].strValue, "1.0.16.0");
    // No ciphertext is fixed here; the test feeds it back with the same key line and expects the
    // plain text again, as text and as hex (68 69 for "hi").
    const JSON_VALUE cipher = Json({"tea", "encrypt", "--key", "hi"}, "k\n");
    const JSON_VALUE plain =
        Json({"tea", "decrypt", "--key", cipher["ciphertext"].strValue}, "k\n");
    EXPECT_EQ(plain["text"].strValue, "hi");
    EXPECT_EQ(plain["hex"].strValue, "6869");
}

TEST_F(KovrToolTest, JsonRemovalsAreReportedAlike)
{
    InitToken();
    Ok({"mkdir", "0x40"});
    Ok({"create", "5", "--size", "4"});
    Ok({"key", "install", "3"}, "0123456789abcdef\n");
    // Each row gives a removal, the member that names what was removed, and its number. The three
    // objects were made just above, so a row works once.
    const struct {
        std::vector<std::string> args;
        const char *szKey;
        int iId;
    } removals[] = {{{"rm", "5"}, "id", 5},
                    {{"rmdir", "0x40"}, "id", 0x40},
                    {{"key", "delete", "3"}, "slot", 3}};
    for (const auto &removal : removals) {
        const JSON_VALUE value = Json(removal.args);
        // Exactly two members: the number under id or slot, and removed. An extra member fails as
        // well as a missing one.
        EXPECT_EQ(value.mapMembers.size(), 2u) << Describe(removal.args);
        EXPECT_EQ(value[removal.szKey].Int(), removal.iId) << Describe(removal.args);
        EXPECT_TRUE(value["removed"].bValue) << Describe(removal.args);
    }
    // A directory other than the root has no free space of its own to show.
    Ok({"mkdir", "0x41"});
    // The member has to be present and null; leaving it out would throw at the lookup instead.
    EXPECT_EQ(Json({"ls", "0x41"})["free"].eKind, JSON_VALUE::Kind::Null);
}

// The shapes the README documents: each command's members, run in turn on
// one token.
TEST_F(KovrToolTest, JsonShapesAreTheDocumentedOnes)
{
    InitToken();
    const std::string strPin1 = std::string(kPin1) + "\n";
    // The rows run from top to bottom on one token, so a new row must go where its objects exist:
    // file 5 is created before it is read and removed, slot 3 is installed before it is changed
    // and deleted, and hmac-setup comes before the hmac that names the same two files.
    const struct {
        std::vector<std::string> args;
        std::string strInput;
        std::set<std::string> members;
    } cases[] = {
        {{"list"}, "", {"tokens"}},
        {{"verify", "--level", "1"}, strPin1, {"level", "accepted", "security_state"}},
        {{"change-pin", "--level", "1"}, strPin1 + strPin1, {"level", "changed"}},
        {{"reset"}, "", {"security_state"}},
        {{"mkdir", "0x40", "--name", "docs"}, "", {"id", "name"}},
        {{"ls"}, "", {"directory", "free", "entries"}},
        {{"create", "5", "--size", "8"},
         "",
         {"id", "type", "size", "read_level", "write_level", "pool"}},
        {{"create", "6", "--key"}, "", {"id", "type", "size"}},
        {{"stat", "5"}, "", {"id", "type", "size", "read_level", "write_level", "pool"}},
        {{"write", "5", "--text", "abc"}, "", {"id", "offset", "written"}},
        {{"read", "5", "--length", "3"}, "", {"id", "offset", "length", "hex"}},
        {{"key", "install", "3"}, "0123456789abcdef\n", {"slot", "installed"}},
        {{"key", "change", "3"}, "0123456789abcdef\n", {"slot", "changed"}},
        {{"key", "delete", "3"}, "", {"slot", "removed"}},
        {{"random", "4"}, "", {"length", "hex"}},
        {{"md5", "abc"}, "", {"md5", "length"}},
        {{"hmac-md5", "abc"}, "k\n", {"hmac_md5", "length"}},
        {{"hmac-setup", "1", "2"}, "k\n", {"inner", "outer", "checked"}},
        {{"hmac", "1", "2", "abc"}, "", {"hmac_md5", "length"}},
        {{"tea", "encrypt", "--key", "hi"}, "k\n", {"ciphertext"}},
        {{"label"}, "", {"label"}},
        {{"label", "new"}, "", {"label", "set"}},
        {{"property", "get", "0"}, "", {"property", "name", "value", "hex"}},
        {{"property", "set", "8"}, "", {"property", "set"}},
        {{"rm", "5"}, "", {"id", "removed"}},
        {{"rmdir", "0x40"}, "", {"id", "removed"}},
    };
    for (const auto &c : cases) {
        std::set<std::string> members;
        // The loop ranges over a data member of the result directly, which keeps a temporary
        // result alive until the loop ends. Reaching the map through a function such as operator[]
        // would not.
        for (const auto &member : Json(c.args, c.strInput).mapMembers)
            members.insert(member.first);
        // Sets are compared, so the order of members does not count, but a missing or additional
        // name fails. Values are not looked at here.
        EXPECT_EQ(members, c.members) << Describe(c.args);
    }
}

TEST_F(KovrToolTest, JsonOfAShellScriptIsOneValueALine)
{
    InitToken();
    // A quote, a backslash and a control character all need escaping in JSON: the reader refuses a
    // raw byte below 0x20, and a bare quote would end the string early.
    Ok({"label", "quote \" and \\ and \x01"});
    const std::string strOut = Ok({"--json", "shell"}, "label\nls\nstat 0xFE\nproperty get 3\n");
    std::vector<JSON_VALUE> values;
    std::size_t iStart = 0;
    // Cuts the output at each newline and parses the pieces one by one. A value spread over two
    // lines would make ParseJson throw, and text after the last newline is not counted, so each
    // value must end its own line.
    for (std::size_t iEnd; (iEnd = strOut.find('\n', iStart)) != std::string::npos;
         iStart = iEnd + 1)
        values.push_back(ParseJson(strOut.substr(iStart, iEnd - iStart)));
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0]["label"].strValue, "quote \" and \\ and \x01");
    // Nothing was created in this root, so only the label and name files are listed.
    EXPECT_EQ(values[1]["entries"].vecItems.size(), 2u);
    EXPECT_EQ(values[2]["size"].Int(), 32);
    EXPECT_EQ(values[3]["value"].Int(), 0);
}

} // namespace
} // namespace kovrand::test
