// SPDX-License-Identifier: BSD-2-Clause
// Key slots and key files: key list shows every slot and what uses it; a
// slot that a key file is bound to is not changed or deleted by number
// unless forced; initialisation says which keys it erases and which it keeps.
#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Key files 0x30 and 0x31 in the root (slots 23 and 22), 0x12 in directory
// 0x40 'docs' (slot 21), and a key installed by number in slot 4.
class KovrKeySlotTest : public KovrToolTest {
protected:
    void SetUp() override
    {
        KovrToolTest::SetUp();
        InitToken();
        Ok({"hmac-setup", "0x30", "0x31"}, "hmac key\n");
        Ok({"mkdir", "0x40", "--name", "docs"});
        Ok({"shell"}, "cd name:docs\ncreate 0x12 --key\n");
        Ok({"key", "install", "4"}, "abcdefghijklmnop\n");
    }
};

TEST_F(KovrKeySlotTest, KeyListShowsEverySlot)
{
    const std::string strList = Ok({"key", "list"});
    EXPECT_THAT(strList, HasSubstr("SLOT  STATE     USED BY\n0     free"));
    EXPECT_THAT(strList, HasSubstr("\n4     in use    no key file (installed by number)\n"));
    EXPECT_THAT(strList, HasSubstr("\n21    key file  key file 0x12 in directory 0x40 'docs'\n"));
    EXPECT_THAT(strList, HasSubstr("\n22    key file  key file 0x31 in / (the root)\n"));
    EXPECT_THAT(strList, HasSubstr("\n23    key file  key file 0x30 in / (the root)\n"));

    const JSON_VALUE json = Json({"key", "list"});
    ASSERT_EQ(json["slots"].vecItems.size(), 24u);
    EXPECT_EQ(json["slots"][0]["state"].strValue, "free");
    EXPECT_EQ(json["slots"][4]["state"].strValue, "in_use");
    EXPECT_EQ(json["slots"][21]["state"].strValue, "key_file");
    EXPECT_EQ(json["slots"][21]["key_files"][0]["id"].Int(), 0x12);
    EXPECT_EQ(json["slots"][21]["key_files"][0]["directory"].Int(), 0x40);
}

struct BOUND_CASE {
    std::vector<std::string> vecArgs;
    std::string strInput;
    std::string strMessage;
};

TEST_F(KovrKeySlotTest, ABoundSlotIsRefusedUnlessForced)
{
    const std::string strHmac = Ok({"hmac", "0x30", "0x31", "message"});
    const std::vector<BOUND_CASE> cases = {
        {{"key", "delete", "23"},
         "",
         "refused: slot 23 holds the key of key file 0x30 in / (the root); deleting it"},
        {{"key", "change", "22"},
         "00112233445566778899aabbccddeeff\n",
         "refused: slot 22 holds the key of key file 0x31 in / (the root); changing it"},
        {{"key", "delete", "21"}, "", "key file 0x12 in directory 0x40 'docs'"},
    };
    for (const BOUND_CASE &c : cases) {
        SCOPED_TRACE(Describe(c.vecArgs));
        const KOVR_RUN run = Kovr(c.vecArgs, c.strInput);
        EXPECT_EQ(run.iExitCode, 1);
        EXPECT_THAT(run.strErr, HasSubstr(c.strMessage));
        EXPECT_THAT(run.strErr,
                    HasSubstr("(write or remove the key file instead, or give --force)"));
    }
    // Nothing changed: the key files still give the same HMAC, and a new key
    // file takes a slot of its own.
    EXPECT_EQ(Ok({"hmac", "0x30", "0x31", "message"}), strHmac);
    Ok({"create", "0x32", "--key"});
    EXPECT_THAT(Ok({"key", "list"}),
                HasSubstr("\n20    key file  key file 0x32 in / (the root)\n"));

    // Slots that no key file names, and forced deletions, go through.
    EXPECT_THAT(Ok({"key", "delete", "4"}), HasSubstr("Key in slot 4 deleted."));
    EXPECT_THAT(Ok({"key", "delete", "23", "--force"}), HasSubstr("Key in slot 23 deleted."));
    EXPECT_THAT(Ok({"key", "list"}),
                HasSubstr("\n23    key file, no key  key file 0x30 in / (the root)\n"));
}

TEST_F(KovrKeySlotTest, InitialisationSaysWhatItErasesAndKeeps)
{
    const std::string strErased =
        "Erased: every file and directory, with the data areas overwritten (0xFF), and the keys in "
        "slots 21, 22 and 23 (of key file 0x12 in directory 0x40 'docs', key file 0x31 in / (the "
        "root) "
        "and key file 0x30 in / (the root)).";
    const std::string strKept =
        "Kept: the key in slot 4, which no key file uses ('kovr key delete SLOT' removes one).";
    // Asked on a terminal and declined: nothing changes.
    const KOVR_RUN declined = RunKovrOnTerminal(
        Folder(), {"--virtual", "token.tok", "init", "--level", "2"}, {kPin2, "no"});
    EXPECT_EQ(declined.iExitCode, 2);
    EXPECT_THAT(declined.strOut, HasSubstr(strErased + " " + strKept + " [y/N] no"));
    EXPECT_THAT(Ok({"ls"}), HasSubstr("0x30"));

    Ok({"create", "5", "--size", "24"});
    Ok({"write", "5", "--text", "the old holder's data"});
    ASSERT_THAT(ReadFile("token.tok"), HasSubstr("the old holder's data"));

    const KOVR_RUN forced = Kovr({"init", "--force", "--level", "2"},
                                 std::string(kPin2) + "\n" + kPin1 + "\n" + kPin2 + "\n");
    ASSERT_EQ(forced.iExitCode, 0) << forced.strErr;
    EXPECT_THAT(forced.strOut, HasSubstr(strErased + "\n" + strKept + "\n"));
    EXPECT_THAT(Ok({"ls"}), Not(HasSubstr("0x30")));
    // What the text says is what happened: the key files' slots are free,
    // the slot-4 key still enciphers, and the old data are gone.
    const std::string strList = Ok({"key", "list"});
    for (const char *szFree : {"\n21    free", "\n22    free", "\n23    free"})
        EXPECT_THAT(strList, HasSubstr(szFree));
    EXPECT_THAT(strList, HasSubstr("\n4     in use"));
    const KOVR_RUN gone =
        Kovr({"tea", "encrypt", "--slot", "23", "--level", "1", "x"}, std::string(kPin1) + "\n");
    EXPECT_THAT(gone.strErr, HasSubstr("error 33"));
    EXPECT_EQ(Ok({"tea", "encrypt", "--slot", "4", "--level", "1", "x"}, std::string(kPin1) + "\n"),
              Host({"tea", "encrypt", "--key", "x"}, "abcdefghijklmnop\n").strOut);
    EXPECT_THAT(ReadFile("token.tok"), Not(HasSubstr("the old holder's data")));
}

} // namespace
} // namespace kovrand::test
