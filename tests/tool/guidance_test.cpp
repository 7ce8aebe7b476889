// SPDX-License-Identifier: BSD-2-Clause
// What guides a newcomer: a factory token says what it lacks and what to
// do, init asks for the level-2 PIN first, a refused PIN names the blocked
// level and its way out, ids read one way and say so, help speaks the
// tool's words, and with --json a failure is a JSON object too.
#include <functional>
#include <sstream>

#include "tool_fixture.h"

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs the kovr tool as a user would and checks what it says when something is missing, refused or
// mistyped: exit status, standard output, standard error and JSON fields. The runs of one test
// build on each other, because the token they change keeps its state from run to run, so the order
// of the calls matters. The help test first walks the command tree through AllHelp and then
// searches each page for unwanted words. The wording is matched literally, so a changed message in
// the tool needs the same change here.
constexpr const char *kFactory =
    "this token has no file system yet (factory state): run `kovr init`";

TEST_F(KovrToolTest, FactoryTokenSaysWhatToDo)
{
    // Only the name makes this fail on a factory token: the same mkdir without --name succeeds
    // further down.
    const KOVR_RUN mkdir = Kovr({"mkdir", "--auto", "--name", "docs"});
    EXPECT_EQ(mkdir.iExitCode, 1);
    // Cutting at the command's own line drops whatever was printed before it, such as the notice
    // that a new image was created. The rest is compared whole, so extra text after the message
    // fails too.
    EXPECT_EQ(mkdir.strErr.substr(mkdir.strErr.find("kovr: mkdir")),
              std::string("kovr: mkdir: cannot create the directory: ") + kFactory + "\n");
    EXPECT_THAT(Kovr({"label"}).strErr, HasSubstr(kFactory));
    EXPECT_THAT(Kovr({"verify", "--level", "1"}, "1111\n").strErr,
                HasSubstr("this token has no PINs yet (factory state): run `kovr init`"));
    // What needs no system file still works.
    Ok({"mkdir", "--auto"});
    EXPECT_THAT(Ok({"ls"}), HasSubstr("0x90  dir"));

    // The newlines at both ends pin the complete line, so nothing may be added after the advice.
    EXPECT_THAT(
        Ok({"info"}),
        HasSubstr("\nlabel                 factory state: no file system yet, run `kovr init`\n"));
    // In JSON the label stays present as null, and the reason stands under the same key in
    // "unavailable", in the same words as the text output.
    const JSON_VALUE info = Json({"info"});
    EXPECT_TRUE(info["factory_state"].bValue);
    EXPECT_TRUE(info["label"].eKind == JSON_VALUE::Kind::Null);
    EXPECT_EQ(info["unavailable"]["label"].strValue, kFactory);
    EXPECT_THAT(Ok({"list"}), HasSubstr("factory state (run kovr init)"));

    // Initialising must flip the flag and also show up in list, which reports the file system for
    // each token.
    InitToken();
    EXPECT_FALSE(Json({"info"})["factory_state"].bValue);
    EXPECT_TRUE(Json({"list"})["tokens"][0]["file_system"].bValue);
}

TEST_F(KovrToolTest, InitAsksForTheLevel2PinFirst)
{
    InitToken();
    // The first line is the level-2 PIN: a wrong one ends the run at once.
    const KOVR_RUN wrong = Kovr({"init", "--force"}, "9999\n3333\n4444\n");
    EXPECT_EQ(wrong.iExitCode, 1);
    EXPECT_THAT(wrong.strErr, HasSubstr("kovr: init: the level-2 PIN was refused"));
    // The right one, then the new PINs.
    const KOVR_RUN right = Kovr({"init", "--force"}, std::string(kPin2) + "\n3333\n4444\n");
    EXPECT_EQ(right.iExitCode, 0) << right.strErr;
    // 4444 was the last line given to init, so this also proves the order of the new PINs: level 1
    // first, then level 2.
    EXPECT_EQ(Kovr({"verify", "--level", "2"}, "4444\n").iExitCode, 0);
}

TEST_F(KovrToolTest, InitAsksForTheLevel2PinFirstOnATerminal)
{
    InitToken();
    // Only one answer is typed, so init has to stop by itself after the refusal. On a terminal the
    // prompts and the error are both looked for in strOut.
    const KOVR_RUN wrong =
        RunKovrOnTerminal(Folder(), {"--virtual", "token.tok", "init"}, {"9999"});
    EXPECT_EQ(wrong.iExitCode, 1);
    EXPECT_THAT(wrong.strOut, StartsWith("Level-2 PIN: "));
    EXPECT_THAT(wrong.strOut, HasSubstr("the level-2 PIN was refused"));
    EXPECT_THAT(wrong.strOut, Not(HasSubstr("New level-1 PIN")));
}

TEST_F(KovrToolTest, BlockedLevelSaysHowToUnblockIt)
{
    InitToken();
    // Five wrong tries use up level 1. The sixth run gives the right PIN and must still be
    // refused, which only a blocked level explains.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Kovr({"verify", "--level", "1"}, "9999\n").iExitCode, 1);
    const KOVR_RUN blocked = Kovr({"verify", "--level", "1"}, std::string(kPin1) + "\n");
    EXPECT_EQ(blocked.iExitCode, 1);
    EXPECT_THAT(blocked.strErr,
                HasSubstr("kovr: verify: the level-1 PIN was refused: level 1 is blocked after "
                          "its last try (unblock it with `kovr change-pin --level 1 "
                          "--using-level2`), or the PIN is wrong"));
    // The way out that the message names works.
    Ok({"change-pin", "--level", "1", "--using-level2"}, std::string(kPin2) + "\n5555\n");
    EXPECT_EQ(Kovr({"verify", "--level", "1"}, "5555\n").iExitCode, 0);
    // Level 2 has just accepted its right PIN, yet one wrong try already gets both explanations:
    // the message offers blocking as a possible cause, not as a finding.
    EXPECT_THAT(
        Kovr({"verify", "--level", "2"}, "9999\n").strErr,
        HasSubstr(
            "level 2 is blocked after its last try (a blocked level 2 cannot be unblocked), or "
            "the PIN is wrong"));
}

TEST_F(KovrToolTest, IdsReadOneWayAndSaySo)
{
    InitToken();
    Ok({"mkdir", "0x90", "--name", "docs"});
    // Without 0x the digits are decimal: 90 is 5 * 16 + 10, so 0x5A, a directory that was not
    // made. The note has to show both readings.
    const KOVR_RUN decimal = Kovr({"ls", "90"});
    EXPECT_EQ(decimal.iExitCode, 1);
    EXPECT_THAT(decimal.strErr, HasSubstr("cannot enter directory 0x5A: "));
    EXPECT_THAT(decimal.strErr,
                HasSubstr("(90 is decimal, 0x5A; the id ls shows as 0x90 is typed 0x90)\n"));
    EXPECT_THAT(Ok({"ls", "0x90"}), HasSubstr("Directory 0x90"));
    // 144 is 9 * 16, so the decimal form reaches the same directory as 0x90.
    EXPECT_THAT(Ok({"ls", "144"}), HasSubstr("Directory 0x90"));
    // Slots and other numbers follow the same rule.
    Ok({"key", "install", "0x10"}, "abcdefghijklmnop\n");
    // The slot was typed as 0x10 and is listed in decimal as 16. The key above has the 16
    // characters a to p, the exact length that key install demands.
    EXPECT_THAT(Ok({"key", "list"}), HasSubstr("\n16    in use"));
    EXPECT_THAT(Ok({"create", "0x20", "--size", "0x10"}),
                HasSubstr("Data file 0x20 created: 16 bytes"));
    // A refusal that does not come from the id has no note.
    EXPECT_THAT(Kovr({"stat", "9"}).strErr, Not(HasSubstr("decimal")));
    // A command of two words is two elements, because each element becomes one argument of the
    // run.
    for (const std::vector<std::string> &command :
         std::vector<std::vector<std::string>>{{"ls"},
                                               {"mkdir"},
                                               {"rmdir"},
                                               {"create"},
                                               {"rm"},
                                               {"stat"},
                                               {"read"},
                                               {"write"},
                                               {"hmac"},
                                               {"hmac-setup"},
                                               {"key", "install"},
                                               {"key", "change"},
                                               {"key", "delete"},
                                               {"tea", "encrypt"},
                                               {"tea", "decrypt"}}) {
        std::vector<std::string> args = command;
        args.push_back("--help");
        EXPECT_THAT(Host(args).strOut,
                    HasSubstr("Ids and slots: ids are hexadecimal when written 0x.. (as ls "
                              "shows them), decimal otherwise."))
            << Describe(args);
    }
}

// Every command's help, with the commands found through the help itself.
std::vector<std::string> AllHelp(const std::function<KOVR_RUN(std::vector<std::string>)> &run)
{
    std::vector<std::string> pages;
    // One empty path stands for the tool itself, so the first page fetched is the top-level help.
    // Paths are taken from the end, which makes the walk depth-first; the order of the pages does
    // not matter to the caller.
    std::vector<std::vector<std::string>> pending = {{}};
    while (!pending.empty()) {
        // The path is copied before pop_back, which destroys the element it came from.
        std::vector<std::string> path = pending.back();
        pending.pop_back();
        std::vector<std::string> args = path;
        args.push_back("--help");
        const std::string strHelp = run(args).strOut;
        pages.push_back(strHelp);
        const std::size_t iCommands = strHelp.find("\nCommands:\n");
        // A page without a command list belongs to a command with nothing below it, and this is
        // what ends the walk.
        if (iCommands == std::string::npos)
            continue;
        // 11 is the length of the heading with its two newlines, so reading starts at the first
        // command.
        std::istringstream lines(strHelp.substr(iCommands + 11));
        // The rfind from position 0 tests for a prefix of two spaces. The first line without it,
        // such as a blank one, ends the list.
        for (std::string strLine; std::getline(lines, strLine) && strLine.rfind("  ", 0) == 0;) {
            std::vector<std::string> deeper = path;
            // The name runs from column 2 to the first space or comma: "  quit, exit " gives
            // "quit", as the comma is at 6 and 6 - 2 is 4. Further names on the line are not
            // followed. A line indented deeper than two spaces would give an empty name, so
            // descriptions must not wrap inside the list.
            deeper.push_back(strLine.substr(2, strLine.find_first_of(" ,", 2) - 2));
            pending.push_back(deeper);
        }
    }
    return pages;
}

TEST_F(KovrToolTest, HelpSpeaksTheToolsWords)
{
    const std::vector<std::string> pages =
        AllHelp([this](std::vector<std::string> args) { return Host(args); });
    // Guards the loop below: if the heading or the indentation changed, the walk would find few
    // pages and the search for unwanted words would pass almost unused.
    EXPECT_GT(pages.size(), 30u);
    // The search is for case-sensitive substrings, so a capitalised word such as PRINT fails as
    // well because it contains INT.
    for (const std::string &strPage : pages)
        for (const char *szParser :
             {"INT", "TEXT:", "UINT", "Excludes", "REQUIRED", "kovr_", "[1 - ", "Subcommands",
              "SUBCOMMAND", "Positionals", "Print this help"})
            EXPECT_THAT(strPage, Not(HasSubstr(szParser))) << strPage;
    EXPECT_THAT(Host({"init", "--help"}).strOut,
                HasSubstr("--retries1 N            retry count of the level-1 PIN "
                          "(1-15, default 5)"));
    // A value is named by what it is.
    EXPECT_THAT(Host({"read", "--help"}).strOut, HasSubstr("\n  --out FILE "));
    EXPECT_THAT(Host({"tea", "encrypt", "--help"}).strOut, HasSubstr("\n  --in FILE "));
    EXPECT_THAT(Host({"encrypt-file", "--help"}).strOut, HasSubstr("\n  --iv HEX "));
    // The version and the number of functions are part of the expected text, so both need updating
    // here when the exported interface changes.
    EXPECT_THAT(Host({"--help"}).strOut,
                HasSubstr("the C interface version 1.1.0.0 (which the library reports to "
                          "programs) changes only with the 31 functions it exports"));

    // No arguments: the list of commands, as a usage mistake.
    const KOVR_RUN bare = Host({});
    EXPECT_EQ(bare.iExitCode, 2);
    // Nothing may reach standard output, where a script would take the list for a result.
    EXPECT_EQ(bare.strOut, "");
    EXPECT_THAT(bare.strErr, HasSubstr("\nCommands:\n  list "));

    // Parser errors in one style, pointing at the command's help.
    EXPECT_THAT(Host({"ls", "--frob"}).strErr,
                HasSubstr("kovr: unexpected argument '--frob' (see kovr ls --help)"));
    EXPECT_THAT(Host({"create", "5", "--size"}).strErr,
                HasSubstr("kovr: --size needs a value (see kovr create --help)"));
    // Arguments left over, in the order typed.
    EXPECT_THAT(Host({"ls", "a", "b", "c"}).strErr,
                HasSubstr("kovr: unexpected arguments 'b' 'c' (see kovr ls --help)"));

    // The shell's help lists the shell's own commands, and its errors point at "help".
    const KOVR_RUN shell = Kovr({"shell", "--keep-going"}, "help\nls --frob\nhelp bogus\n");
    EXPECT_THAT(shell.strOut, HasSubstr("\n  cd "));
    EXPECT_THAT(shell.strOut, HasSubstr("\n  help "));
    EXPECT_THAT(shell.strOut, HasSubstr("\n  quit, exit "));
    EXPECT_THAT(shell.strOut, Not(HasSubstr("Usage:")));
    EXPECT_THAT(shell.strOut, Not(HasSubstr("\n  shell ")));
    EXPECT_THAT(shell.strErr,
                HasSubstr("kovr: line 2: unexpected argument '--frob' (see help ls)"));
    EXPECT_THAT(shell.strErr, HasSubstr("kovr: line 3: help: no command 'bogus' (see help)"));
    // Inside the shell, help is a command of its own, so no error may point to the option form.
    EXPECT_THAT(shell.strErr, Not(HasSubstr("--help")));
}

TEST_F(KovrToolTest, JsonFailuresAreJsonObjects)
{
    InitToken();
    WriteFile("script.txt", "");
    // One failing run. iExit is expected both as the exit status of the process and as "exit" in
    // the JSON object, and strMessage is only the beginning of the message, so its tail may vary.
    struct CASE {
        std::vector<std::string> vecArgs;
        std::string strInput;
        int iExit;
        std::string strName; // empty: null code and name
        std::string strMessage;
    };
    // The rows put --json before the command, after it, and on a line typed into a shell that was
    // started without it. In that last row the line does not even parse, and the failure must
    // still be an object.
    const CASE cases[] = {
        {{"stat", "9", "--json"},
         "",
         1,
         "KOVR_E_NO_FILE",
         "stat: cannot report file 0x09: error 10: "},
        {{"--json", "verify", "--level", "1"},
         "9999\n",
         1,
         "KOVR_E_REFUSED",
         "verify: the level-1 PIN was refused"},
        {{"verify", "--level", "3", "--json"}, "", 2, "", "--level: 3 is out of range (1 to 2)"},
        {{"--json", "write", "5", "missing.bin"}, "", 4, "", "write: cannot read missing.bin"},
        {{"--json", "shell"},
         "ls\nstat 9\n",
         1,
         "KOVR_E_NO_FILE",
         "line 2: stat: cannot report file 0x09"},
        {{"shell"}, "ls --json --frob\n", 2, "", "line 1: unexpected argument '--frob'"},
    };
    for (const CASE &c : cases) {
        const KOVR_RUN run = Kovr(c.vecArgs, c.strInput);
        EXPECT_EQ(run.iExitCode, c.iExit) << Describe(c.vecArgs) << "\n" << run.strErr;
        // Other output can come first: in the shell row, ls succeeds before stat fails. The search
        // also requires "error" to be the first key of the object.
        const std::size_t iError = run.strOut.find("{\"error\"");
        // This has to be an ASSERT, since the position is used to cut the string next.
        ASSERT_NE(iError, std::string::npos) << Describe(c.vecArgs) << "\n" << run.strOut;
        // The object must fit on one line, because it is cut at the next newline.
        const JSON_VALUE error =
            ParseJson(run.strOut.substr(iError, run.strOut.find('\n', iError) - iError));
        EXPECT_EQ(error["exit"].Int(), c.iExit) << Describe(c.vecArgs);
        EXPECT_THAT(error["error"]["message"].strValue, StartsWith(c.strMessage))
            << Describe(c.vecArgs);
        // Usage mistakes and host-file errors carry no library code, so both fields must be null.
        // For the others only the name is compared.
        if (c.strName.empty()) {
            EXPECT_TRUE(error["error"]["code"].eKind == JSON_VALUE::Kind::Null)
                << Describe(c.vecArgs);
            EXPECT_TRUE(error["error"]["name"].eKind == JSON_VALUE::Kind::Null)
                << Describe(c.vecArgs);
        } else {
            EXPECT_EQ(error["error"]["name"].strValue, c.strName) << Describe(c.vecArgs);
        }
        // The line on standard error says the same.
        EXPECT_THAT(run.strErr, HasSubstr("kovr: " + error["error"]["message"].strValue))
            << Describe(c.vecArgs);
    }
}

TEST_F(KovrToolTest, SmallerStumblingBlocks)
{
    InitToken();
    Ok({"mkdir", "0x90", "--name", "docs"});
    Ok({"create", "3", "--size", "8", "--dir", "name:docs"});
    // ls takes --dir as every file command does.
    EXPECT_THAT(Ok({"ls", "--dir", "name:docs"}), HasSubstr("Directory 0x90\n"));
    // A directory given twice, as an argument and through --dir, is a usage mistake even though
    // both exist.
    EXPECT_EQ(Kovr({"ls", "/", "--dir", "name:docs"}).iExitCode, 2);

    // cd .. in the shell is the root; a bare word says how a name is typed.
    EXPECT_THAT(Ok({"shell"}, "cd 0x90\ncd .. --json\n"), HasSubstr("{\"directory\":0}"));
    // A directory called docs does exist here, so the refusal is about how the name was typed.
    const KOVR_RUN byName = Kovr({"shell"}, "cd docs\n");
    EXPECT_EQ(byName.iExitCode, 2);
    EXPECT_THAT(byName.strErr,
                HasSubstr("kovr: line 1: cd: directory id: 'docs' is not a number (a directory by "
                          "its name is name:docs)"));
}

TEST_F(KovrToolTest, KeyLengthIsCheckedBeforeTheRepeatOnATerminal)
{
    InitToken();
    // "short" has 5 characters, not 16. Being told so before the repeat prompt spares the user
    // from typing a useless key twice, and no second answer is supplied here.
    const KOVR_RUN shortKey =
        RunKovrOnTerminal(Folder(), {"--virtual", "token.tok", "key", "install", "4"}, {"short"});
    EXPECT_EQ(shortKey.iExitCode, 2);
    EXPECT_THAT(shortKey.strOut,
                HasSubstr("the key must be exactly 16 characters (this one has 5)"));
    EXPECT_THAT(shortKey.strOut, Not(HasSubstr("Repeat")));
}

TEST_F(KovrToolTest, ShellPromptNamesTheDirectoryOnATerminal)
{
    InitToken();
    Ok({"mkdir", "0x90", "--name", "docs"});
    const KOVR_RUN shell = RunKovrOnTerminal(Folder(), {"--virtual", "token.tok", "shell"},
                                             {"cd 0x90", "cd ..", "quit"});
    EXPECT_EQ(shell.iExitCode, 0) << shell.strOut;
    // The terminal echoes what is typed, so the next command follows the prompt on the same line.
    // The prompt shows the id and then the name.
    EXPECT_THAT(shell.strOut, HasSubstr("kovr /0x90 docs> cd .."));
    // A terminal ends lines with \r\n. The root has no name, so its prompt is just the slash.
    EXPECT_THAT(shell.strOut, HasSubstr("cd ..\r\nkovr /> "));
}

} // namespace
} // namespace kovrand::test
