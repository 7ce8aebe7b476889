// SPDX-License-Identifier: BSD-2-Clause
// What ships beside the tool stays in step with it: kovr --version is the
// project's version, the manual page has a section for every command naming
// each of its options, the bash completion offers what the help lists, and
// the shell edits lines and recalls them on a terminal.
#include "tool_fixture.h"

#include <iterator>
#include <set>
#include <sstream>
#include <utility>

namespace kovrand::test {
namespace {

using ::testing::HasSubstr;

// The entries under one heading of a help text: the first word of each
// line indented by two spaces ("-h,--help" gives both names).
std::vector<std::string> HelpEntries(const std::string &strHelp, const std::string &strHeading)
{
    std::vector<std::string> entries;
    std::istringstream lines(strHelp);
    std::string strLine;
    bool bInside = false;
    while (std::getline(lines, strLine)) {
        if (!strLine.empty() && strLine[0] != ' ') {
            bInside = strLine == strHeading;
            continue;
        }
        if (!bInside || strLine.size() < 3 || strLine[2] == ' ')
            continue;
        std::string strWord = strLine.substr(2, strLine.find(' ', 2) - 2);
        for (std::size_t iComma; (iComma = strWord.find(',')) != std::string::npos;
             strWord.erase(0, iComma + 1))
            entries.push_back(strWord.substr(0, iComma));
        entries.push_back(strWord);
    }
    return entries;
}

// The options of a help text that take a value, with the value's name
// ("--out FILE" gives --out and FILE).
std::vector<std::pair<std::string, std::string>> HelpValues(const std::string &strHelp)
{
    std::vector<std::pair<std::string, std::string>> values;
    std::istringstream lines(strHelp);
    for (std::string strLine; std::getline(lines, strLine);) {
        if (strLine.rfind("  --", 0) != 0)
            continue;
        std::istringstream words(strLine.substr(0, strLine.find("  ", 2)));
        std::string strName, strValue;
        if (words >> strName >> strValue)
            values.emplace_back(strName, strValue);
    }
    return values;
}

// Roff spells a hyphen "\-".
std::string Roff(std::string strText)
{
    for (std::size_t i = 0; (i = strText.find('-', i)) != std::string::npos; i += 2)
        strText.insert(i, "\\");
    return strText;
}

// The part of the manual page from a heading to the next one.
std::string Section(const std::string &strPage, const std::string &strHeading)
{
    // The heading ends with the name: "kovr rm" is not "kovr rmdir".
    std::size_t iStart = strPage.find(strHeading + "\"");
    if (iStart == std::string::npos)
        iStart = strPage.find(strHeading + " ");
    if (iStart == std::string::npos)
        iStart = strPage.find(strHeading + "\n");
    if (iStart == std::string::npos)
        return {};
    std::size_t iEnd = strPage.find("\n.S", iStart + strHeading.size());
    return strPage.substr(iStart, iEnd == std::string::npos ? std::string::npos : iEnd - iStart);
}

TEST_F(KovrToolTest, VersionIsTheProjects)
{
    const KOVR_RUN run = Host({"--version"});
    EXPECT_EQ(run.iExitCode, 0);
    EXPECT_EQ(run.strOut,
              std::string("kovr ") + KOVRAND_VERSION + " (C interface version 1.1.0.0)\n");
}

TEST_F(KovrToolTest, ManualPageNamesEveryCommandAndOption)
{
    std::ifstream in(KOVR_MAN_PAGE);
    const std::string strPage((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    ASSERT_FALSE(strPage.empty()) << KOVR_MAN_PAGE;
    const std::string strTop = Host({"--help"}).strOut;
    const std::string strGlobal = Section(strPage, ".SH OPTIONS");
    for (const std::string &strOption : HelpEntries(strTop, "Options:"))
        EXPECT_THAT(strGlobal, HasSubstr(Roff(strOption))) << "global option " << strOption;
    // The value of an option has one name in the help and the manual page.
    for (const auto &[strOption, strValue] : HelpValues(strTop))
        EXPECT_THAT(strGlobal, HasSubstr(Roff(strOption) + " \" " + strValue)) << strOption;

    std::vector<std::vector<std::string>> pending;
    for (const std::string &strCommand : HelpEntries(strTop, "Commands:"))
        pending.push_back({strCommand});
    int iLeaves = 0;
    while (!pending.empty()) {
        const std::vector<std::string> path = pending.back();
        pending.pop_back();
        std::vector<std::string> args = path;
        args.push_back("--help");
        const std::string strHelp = Host(args).strOut;
        const std::vector<std::string> subcommands = HelpEntries(strHelp, "Commands:");
        for (const std::string &strSub : subcommands) {
            std::vector<std::string> deeper = path;
            deeper.push_back(strSub);
            pending.push_back(deeper);
        }
        if (!subcommands.empty())
            continue;
        ++iLeaves;
        std::string strName = "kovr";
        for (const std::string &strWord : path)
            strName += " " + strWord;
        SCOPED_TRACE(strName);
        const std::string strSection = Section(strPage, ".SS \"" + Roff(strName));
        ASSERT_FALSE(strSection.empty()) << "no section for " << strName;
        for (const std::string &strOption : HelpEntries(strHelp, "Options:"))
            if (strOption != "-h" && strOption != "--help") {
                EXPECT_THAT(strSection, HasSubstr(Roff(strOption))) << strName << " " << strOption;
            }
        for (const auto &[strOption, strValue] : HelpValues(strHelp))
            EXPECT_THAT(strSection, HasSubstr(Roff(strOption) + " \" " + strValue))
                << strName << " " << strOption;
    }
    EXPECT_GE(iLeaves, 30);
}

// What the completion offers after the words typed (the last one being
// the word completed).
std::string Complete(const std::vector<std::string> &words)
{
    std::string strWords = "'" KOVR_BINARY "'";
    for (const std::string &strWord : words)
        strWords += " '" + strWord + "'";
    const std::string strScript = std::string("source '") + KOVR_COMPLETION + "'\nCOMP_WORDS=(" +
                                  strWords + ")\nCOMP_CWORD=" + std::to_string(words.size()) +
                                  "\n_kovr\necho \"${COMPREPLY[*]}\"\n";
    const std::string strPath = std::filesystem::temp_directory_path() /
                                ("kovr-complete-" + std::to_string(::getpid()) + ".sh");
    {
        std::ofstream out(strPath);
        out << strScript;
    }
    FILE *pRun = ::popen(("bash '" + strPath + "'").c_str(), "r");
    std::string strOut;
    char abChunk[512];
    for (std::size_t n; pRun != nullptr && (n = std::fread(abChunk, 1, sizeof abChunk, pRun)) > 0;)
        strOut.append(abChunk, n);
    if (pRun != nullptr)
        ::pclose(pRun);
    std::filesystem::remove(strPath);
    return strOut;
}

TEST_F(KovrToolTest, BashCompletionOffersWhatTheHelpLists)
{
    struct CASE {
        std::vector<std::string> vecWords;
        std::string strOffered;
    };
    const std::vector<CASE> cases = {
        {{"ke"}, "key\n"},
        {{"key", ""}, "install change delete list\n"},
        {{"--virtual", "x.tok", "key", "d"}, "delete\n"},
        {{"key", "delete", "--"}, "--force --help\n"},
        {{"--js"}, "--json\n"},
        {{"decrypt-file", "--strip"}, "--strip-padding\n"},
        {{"encrypt-file", "--mode", ""}, "ecb cbc cfb\n"},
    };
    for (const CASE &c : cases)
        EXPECT_EQ(Complete(c.vecWords), c.strOffered) << Describe(c.vecWords);
    std::istringstream offered(Complete({""}));
    const std::set<std::string> all{std::istream_iterator<std::string>(offered),
                                    std::istream_iterator<std::string>()};
    for (const std::string &strCommand : HelpEntries(Host({"--help"}).strOut, "Commands:"))
        EXPECT_EQ(all.count(strCommand), 1u) << strCommand;
}

TEST_F(KovrToolTest, ShellLinesAreEditedAndRecalledOnATerminal)
{
#if !defined(KOVR_LINE_EDITING)
    GTEST_SKIP() << "kovr was built without libedit";
#endif
    InitToken();
    // A backspace takes the 8 back; the up arrow brings the line again.
    const KOVR_RUN run = RunKovrOnTerminal(Folder(), {"--virtual", "token.tok", "shell"},
                                           {"stat 8\x7f"
                                            "9",
                                            "\x1b[A", "quit"});
    EXPECT_EQ(run.iExitCode, 0) << run.strOut;
    const std::string strError = "cannot report file 0x09: error 10";
    const std::size_t iFirst = run.strOut.find(strError);
    ASSERT_NE(iFirst, std::string::npos) << run.strOut;
    EXPECT_NE(run.strOut.find(strError, iFirst + 1), std::string::npos) << run.strOut;
    EXPECT_EQ(run.strOut.find("0x08"), std::string::npos);
}

} // namespace
} // namespace kovrand::test
