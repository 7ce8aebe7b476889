// SPDX-License-Identifier: BSD-2-Clause
// The command sequence of each operation: one area rewrite (the token's 18
// commands) per changed area, whose own reads are the only reads of that
// area (the name file, whose records decide the change, excepted), data
// committed before the entry that names it, the entry removed before its
// units and key slots.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/token_fixture.h"

namespace kovrand::test {
namespace {

constexpr std::uint16_t kSize480 = 480;

class CommitTraceTest : public TokenTest {
public:
    using TokenTest::CreateData;
    using TokenTest::CreateKey;
    using TokenTest::CreateSystemFiles;
    using TokenTest::m_pContext;
    using TokenTest::SetSecurityState;

public:
    KOVR_STATUS OpenFile(std::uint8_t bId)
    {
        FILE_INFO info{};
        return kovr_OpenFile(m_pContext, 0, bId, &info, sizeof info);
    }

    // The trace after the context check, with each complete area rewrite
    // shown as "rewrite A", block reads as "read A.B" and any other command
    // as "cmd C P1 P2" (hexadecimal command).
    std::vector<std::string> Summary() const
    {
        const std::vector<COMMAND_TRIPLE> commands = CommandsAfterCheck();
        std::vector<std::string> summary;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const COMMAND_TRIPLE &c = commands[i];
            if (c.bCommand == 7 && c.bP2 == 0 && c.bP1 != 0) {
                const std::vector<COMMAND_TRIPLE> rewrite = AreaRewrite(c.bP1);
                if (i + rewrite.size() <= commands.size() &&
                    std::equal(rewrite.begin(), rewrite.end(), commands.begin() + long(i))) {
                    summary.push_back("rewrite " + std::to_string(c.bP1));
                    i += rewrite.size() - 1;
                    continue;
                }
            }
            if (c.bCommand == 5)
                summary.push_back("read " + std::to_string(c.bP1) + "." + std::to_string(c.bP2));
            else
                summary.push_back("cmd " + Hex(c.bCommand) + " " + std::to_string(c.bP1) + " " +
                                  std::to_string(c.bP2));
        }
        return summary;
    }
    static std::string Hex(std::uint8_t b)
    {
        static const char kDigits[] = "0123456789ABCDEF";
        return std::string{kDigits[b >> 4], kDigits[b & 15]};
    }
    static std::vector<std::string> Reads(int iArea, int iFirst, int iLast)
    {
        std::vector<std::string> reads;
        for (int i = iFirst; i <= iLast; ++i)
            reads.push_back("read " + std::to_string(iArea) + "." + std::to_string(i));
        return reads;
    }
};

struct TRACE_CASE {
    const char *szWhat;
    std::function<void(CommitTraceTest &)> fnPrepare; // then the trace is cleared
    std::function<KOVR_STATUS(CommitTraceTest &)> fnCall;
    std::vector<std::string> vecExpected;
};

TEST_F(CommitTraceTest, EachChangedAreaIsRewrittenOnceAndReadByItsRewrite)
{
    using T = CommitTraceTest;
    const std::vector<std::uint8_t> data(kSize480, 0x3C);
    const TRACE_CASE cases[] = {
        // Units 1..31 fill area 2 from byte 16: all eight blocks.
        {"a write of 480 bytes",
         [&](T &t) {
             ASSERT_EQ(t.CreateData(1, kSize480), KOVR_OK);
             ASSERT_EQ(t.OpenFile(1), KOVR_OK);
         },
         [&](T &t) {
             std::uint16_t wWritten = 0;
             return kovr_Write(t.m_pContext, 0, 0, data.data(), kSize480, &wWritten);
         },
         {"rewrite 2"}},
        // The rewrite's reads show nothing to change: it is never completed.
        {"a write of the bytes the file holds",
         [&](T &t) {
             ASSERT_EQ(t.CreateData(1, kSize480), KOVR_OK);
             ASSERT_EQ(t.OpenFile(1), KOVR_OK);
             std::uint16_t wWritten = 0;
             ASSERT_EQ(kovr_Write(t.m_pContext, 0, 0, data.data(), kSize480, &wWritten), KOVR_OK);
         },
         [&](T &t) {
             std::uint16_t wWritten = 0;
             return kovr_Write(t.m_pContext, 0, 0, data.data(), kSize480, &wWritten);
         },
         [] {
             std::vector<std::string> opened{"cmd 07 2 0"};
             const std::vector<std::string> reads = T::Reads(2, 0, 7);
             opened.insert(opened.end(), reads.begin(), reads.end());
             return opened;
         }()},
        {"a read of 480 bytes",
         [&](T &t) {
             ASSERT_EQ(t.CreateData(1, kSize480), KOVR_OK);
             ASSERT_EQ(t.OpenFile(1), KOVR_OK);
         },
         [&](T &t) {
             std::vector<std::uint8_t> bytes(kSize480);
             std::uint16_t wRead = 0;
             return kovr_Read(t.m_pContext, 0, 0, bytes.data(), kSize480, &wRead);
         },
         T::Reads(2, 0, 7)},
        // The data area (the stored size and the fill) before area 1 (the
        // units, the count and the entry).
        {"creating a data file of 480 bytes",
         nullptr,
         [](T &t) { return t.CreateData(1, kSize480); },
         {"cmd 04 0 0", "rewrite 2", "rewrite 1"}},
        // Units 33..39: area 3, blocks 0 and 1.
        {"creating a protected file of 100 bytes",
         [](T &t) { t.SetSecurityState(1); },
         [](T &t) { return t.CreateData(1, 100, 1, 1); },
         {"cmd 04 0 0", "rewrite 3", "rewrite 1"}},
        // Units 40..63 in area 3 and 65.. in area 4: both data areas, then area 1.
        {"creating a protected file across two areas",
         [](T &t) {
             t.SetSecurityState(1);
             ASSERT_EQ(t.CreateData(1, 100, 1, 1), KOVR_OK);
         },
         [](T &t) { return t.CreateData(2, 560, 1, 1); },
         {"cmd 04 0 0", "rewrite 3", "rewrite 4", "rewrite 1"}},
        // The entry, the units and the count in one rewrite, then the units
        // overwritten in a rewrite of their area.
        {"deleting a data file",
         [](T &t) { ASSERT_EQ(t.CreateData(1, kSize480), KOVR_OK); },
         [](T &t) { return kovr_DeleteFile(t.m_pContext, 0, 1); },
         {"cmd 04 0 0", "rewrite 1", "rewrite 2"}},
        // The key slot goes once no entry names it.
        {"deleting a key file",
         [](T &t) { ASSERT_EQ(t.CreateKey(2), KOVR_OK); },
         [](T &t) { return kovr_DeleteFile(t.m_pContext, 0, 2); },
         {"cmd 04 0 0", "rewrite 1", "cmd 0A 0 23"}},
        // The name records before the entry: area 2 (the name file), then area 1.
        {"creating a named directory",
         [](T &t) { t.CreateSystemFiles(); },
         [](T &t) {
             FILE_INFO info{};
             info.bId = 0x90;
             return kovr_CreateDir(t.m_pContext, 0, "work", nullptr, &info, sizeof info);
         },
         {"read 2.0", "read 2.1", "read 2.2", "rewrite 2", "rewrite 1"}},
        // The entries, units and count (area 1), then the records (area 2),
        // then the key slot.
        {"deleting a named directory with a data file and a key file",
         [](T &t) {
             t.CreateSystemFiles();
             FILE_INFO info{};
             info.bId = 0x90;
             ASSERT_EQ(kovr_CreateDir(t.m_pContext, 0, "work", nullptr, &info, sizeof info),
                       KOVR_OK);
             ASSERT_EQ(t.CreateData(1, 40), KOVR_OK);
             ASSERT_EQ(t.CreateKey(2), KOVR_OK);
             ASSERT_EQ(kovr_ChangeDir(t.m_pContext, 0, 0, nullptr), KOVR_OK);
         },
         [](T &t) { return kovr_DeleteDir(t.m_pContext, DIR_BY_NAME, 0, "work"); },
         {"read 2.0", "read 2.1", "read 2.2", "cmd 04 0 0", "rewrite 1", "rewrite 2",
          "cmd 0A 0 23"}},
        // The slot is installed first; the entry names it in one rewrite.
        {"creating a key file",
         nullptr,
         [](T &t) { return t.CreateKey(2); },
         {"cmd 04 0 0", "cmd 0C 0 0", "cmd 08 3 23", "rewrite 1"}},
    };
    // Each case starts from the factory token's area 1 and data areas of
    // zeros, so that every fill changes bytes.
    const std::vector<std::uint8_t> factory = Token().ReadMemory(1, 0, 512);
    for (const TRACE_CASE &c : cases) {
        SCOPED_TRACE(c.szWhat);
        Token().WriteMemory(1, 0, factory);
        for (int iArea = 2; iArea <= 4; ++iArea)
            Token().WriteMemory(iArea, 0, std::vector<std::uint8_t>(512, 0));
        ASSERT_EQ(Reopen(), KOVR_OK);
        SetSecurityState(0);
        if (c.fnPrepare)
            c.fnPrepare(*this);
        m_Platform.ClearTrace();
        ASSERT_EQ(c.fnCall(*this), KOVR_OK);
        EXPECT_EQ(Summary(), c.vecExpected);
        EXPECT_TRUE(FileSystemConsistent(Token()));
        EXPECT_TRUE(CacheMatchesToken(Context(), Token()));
    }
}

} // namespace
} // namespace kovrand::test
