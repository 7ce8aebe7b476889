// SPDX-License-Identifier: BSD-2-Clause
// The name file's record list and GUID text, on plain bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "fs/guid_text.h"
#include "fs/name_records.h"

namespace kovrand::fs {
namespace {

using FILE_IMAGE = std::array<std::uint8_t, kNameFileSize>;

// Packs the records from offset 0 without gaps and fills the rest with bFill. The copy has no
// bounds check, so the records together must not exceed kNameFileSize.
FILE_IMAGE Image(const std::vector<std::vector<std::uint8_t>> &records, std::uint8_t bFill = 0)
{
    FILE_IMAGE file;
    file.fill(bFill);
    std::size_t p = 0;
    for (const auto &record : records) {
        std::memcpy(file.data() + p, record.data(), record.size());
        p += record.size();
    }
    return file;
}

// Gives sixteen consecutive byte values that wrap at 256: Guid(0xFF) is FF, 00, 01 and so on. The
// first byte is what the list end rules look at.
std::vector<std::uint8_t> Guid(std::uint8_t bFirst)
{
    std::vector<std::uint8_t> guid(16);
    for (int i = 0; i < 16; ++i)
        guid[i] = std::uint8_t(bFirst + i);
    return guid;
}

// 0xFF is what a newly created data file is filled with, so this is the name file before its first
// record.
TEST(NameRecordsTest, NewNameFileReadsAsEmpty)
{
    FILE_IMAGE file;
    file.fill(0xFF);
    EXPECT_TRUE(ListNameRecords(file.data()).empty());
    EXPECT_EQ(NameRecordsEnd(file.data()), 0u);
}

TEST(NameRecordsTest, NameAndGuidRecordsFollowEachOther)
{
    const FILE_IMAGE file = Image({MakeNameRecord(0x90, "abc", 3),
                                   MakeGuidRecord(0x91, Guid(1).data()),
                                   {0x92, 3, 0}}); // both bits: a GUID record, no name
    const std::vector<NAME_RECORD> records = ListNameRecords(file.data());
    ASSERT_EQ(records.size(), 2u) << "the third record's first data byte is 0";
    EXPECT_TRUE(records[0].IsName());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(records[0].pData), records[0].iDataLen),
              "abc");
    EXPECT_TRUE(records[1].IsGuid());
    // A name record is 3 bytes plus its text, so "abc" fills offsets 0 to 5. The GUID record after
    // it takes 19 bytes, which puts the end of the list at 25, where the third record would start.
    EXPECT_EQ(records[1].iOffset, 6u);
    EXPECT_EQ(NameRecordsEnd(file.data()), 6u + 19u);
}

TEST(NameRecordsTest, ListEndRules)
{
    struct CASE {
        const char *szWhat;
        FILE_IMAGE abFile;
        std::size_t nRecords;
    };
    std::vector<std::uint8_t> guid00 = Guid(0), guidFF = Guid(0xFF);
    // 3 + 122 bytes fill offsets 0 to 124 and leave 3, one fewer than the shortest name record
    // with any text.
    FILE_IMAGE tail = Image({MakeNameRecord(1, std::string(122, 'x').c_str(), 122)});
    FILE_IMAGE reachesPast = tail;
    reachesPast[125] = 2, reachesPast[126] = 2, reachesPast[127] = 9; // 9 bytes would pass 127
    // 3 + 121 = 124 bytes, then 3 + 1 = 4 more, so the second record ends exactly at byte 127 and
    // must still be listed.
    FILE_IMAGE lastFits =
        Image({MakeNameRecord(1, std::string(121, 'x').c_str(), 121), MakeNameRecord(2, "a", 1)});
    const CASE cases[] = {
        {"dir id 0 ends it", Image({{0, 2, 1, 'a'}}), 0},
        {"a GUID beginning with 0x00", Image({MakeGuidRecord(1, guid00.data())}), 0},
        {"a GUID beginning with 0xFF", Image({MakeGuidRecord(1, guidFF.data())}), 0},
        {"an empty name last", Image({MakeNameRecord(1, "b", 1), MakeNameRecord(2, "", 0)}), 1},
        {"fewer than 4 bytes left", tail, 1},
        {"a record reaching past the end", reachesPast, 1},
        {"a record ending at the last byte", lastFits, 2},
    };
    for (const CASE &c : cases)
        EXPECT_EQ(ListNameRecords(c.abFile.data()).size(), c.nRecords) << c.szWhat;
}

TEST(NameRecordsTest, AppendZerosTheRestAndRefusesWhatDoesNotFit)
{
    FILE_IMAGE file;
    file.fill(0xFF);
    ASSERT_TRUE(AppendNameRecords(file.data(), {MakeNameRecord(0x90, "abc", 3)}));
    // The 0xFF left from the new file has to become 0 behind the last record, up to the final
    // byte; the zero directory id found there ends the list.
    EXPECT_EQ(file[6], 0);
    EXPECT_EQ(file[127], 0);
    // Both records of one directory go in with a single call and bring the length to 6 + 19 + 5 =
    // 30 bytes.
    ASSERT_TRUE(AppendNameRecords(
        file.data(), {MakeGuidRecord(0x91, Guid(1).data()), MakeNameRecord(0x91, "de", 2)}));
    EXPECT_EQ(ListNameRecords(file.data()).size(), 3u);
    const FILE_IMAGE before = file;
    // 128 - 30 leaves 98 bytes, and 3 of them go to the record's header, so 95 characters fit and
    // 96 do not. The refused call must leave the file as it was; the later one, shorter by one
    // character, fills it to the last byte.
    const std::string strBig(128 - 30 - 3 + 1, 'z'); // one byte too many
    EXPECT_FALSE(
        AppendNameRecords(file.data(), {MakeNameRecord(0x92, strBig.c_str(), strBig.size())}));
    EXPECT_EQ(file, before);
    EXPECT_TRUE(
        AppendNameRecords(file.data(), {MakeNameRecord(0x92, strBig.c_str(), strBig.size() - 1)}));
    EXPECT_EQ(ListNameRecords(file.data()).size(), 4u);
}

TEST(NameRecordsTest, RemoveTakesEveryRecordOfTheDirectory)
{
    FILE_IMAGE file = Image({MakeNameRecord(0x90, "abc", 3), MakeGuidRecord(0x91, Guid(1).data()),
                             MakeNameRecord(0x91, "de", 2), MakeNameRecord(0x92, "fgh", 3)});
    // Takes out the GUID and the name record of 0x91, 19 + 5 = 24 bytes from the middle, and moves
    // the record of 0x92 down from offset 30 to 6. The expected image is filled with 0, so the
    // freed tail must be zeroed too.
    EXPECT_EQ(RemoveNameRecords(file.data(), 0x91), 2);
    const FILE_IMAGE expected =
        Image({MakeNameRecord(0x90, "abc", 3), MakeNameRecord(0x92, "fgh", 3)});
    EXPECT_EQ(file, expected);
    // A directory without records is not an error: the count is 0 and the file stays the same.
    EXPECT_EQ(RemoveNameRecords(file.data(), 0x91), 0);
    EXPECT_EQ(file, expected);
}

TEST(NameRecordsTest, NamePrefixRules)
{
    // Guid(0x61) begins with 61 62 63, the characters "abc". The name checks on the second record
    // below therefore fail because of its type and not because its bytes differ.
    const FILE_IMAGE file =
        Image({MakeNameRecord(0x90, "abc", 3), MakeGuidRecord(0x91, Guid(0x61).data())});
    const std::vector<NAME_RECORD> records = ListNameRecords(file.data());
    // Lookups: the given name may be the start of the stored one.
    EXPECT_TRUE(NameMatches(records[0], "abc"));
    EXPECT_TRUE(NameMatches(records[0], "ab"));
    EXPECT_FALSE(NameMatches(records[0], "abcd"));
    EXPECT_FALSE(NameMatches(records[0], "abd"));
    EXPECT_FALSE(NameMatches(records[1], "abc")) << "a GUID record holds no name";
    // Creation: the stored name may not be the start of the new one.
    EXPECT_TRUE(NameDuplicates(records[0], "abc"));
    EXPECT_TRUE(NameDuplicates(records[0], "abcd"));
    EXPECT_FALSE(NameDuplicates(records[0], "ab"));
    EXPECT_FALSE(NameDuplicates(records[1], "abc"));
    EXPECT_TRUE(GuidMatches(records[1], Guid(0x61).data()));
    EXPECT_FALSE(GuidMatches(records[1], Guid(0x62).data()));
    EXPECT_FALSE(GuidMatches(records[0], Guid(0x61).data()));
}

// The first three groups are stored with their bytes reversed, the last two as written: 6B29FC40
// becomes 40 FC 29 6B and CA47 becomes 47 CA, while B31D stays B3 1D. Braces, dashes and the case
// of the digits make no difference to the result.
TEST(GuidTextTest, TextFormsAndByteOrder)
{
    const std::array<std::uint8_t, 16> expected = {0x40, 0xFC, 0x29, 0x6B, 0x47, 0xCA, 0x67, 0x10,
                                                   0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
    for (const char *szText :
         {"{6B29FC40-CA47-1067-B31D-00DD010662DA}", "6B29FC40-CA47-1067-B31D-00DD010662DA",
          "6B29FC40CA471067B31D00DD010662DA", "6b29fc40-ca47-1067-b31d-00dd010662da",
          "{6B29FC40CA471067B31D00DD010662DA}"}) {
        std::array<std::uint8_t, 16> guid{};
        EXPECT_TRUE(ParseGuidText(szText, guid.data())) << szText;
        EXPECT_EQ(guid, expected) << szText;
    }
}

TEST(GuidTextTest, TextThatDoesNotConvert)
{
    for (const char *szText : {
             "6B29FC40CA471067B31D00DD010662D",         // 31 characters
             "{6B29FC40-CA47-1067}B31D-00DD010662DA",   // a brace before the end
             "{6B29FC40-CA47-1067-B31D-00DD010662DA}}", // 39 characters
             "6B29FC40CA471067B31D00DD010662DA0",       // a 33rd digit
             "6B29FC40 CA471067B31D00DD010662DA",       // a space
             "6B29FC40CA471067B31D00DD010662DG",        // not a digit
         }) {
        std::array<std::uint8_t, 16> guid{};
        EXPECT_FALSE(ParseGuidText(szText, guid.data())) << szText;
    }
    std::array<std::uint8_t, 16> guid{};
    // Filled with 7 so that a write would show. A null text counts as success and leaves the GUID
    // alone, whereas a null output is a failure.
    guid.fill(7);
    EXPECT_TRUE(ParseGuidText(nullptr, guid.data()));
    EXPECT_EQ(guid[0], 7) << "no text, nothing written";
    EXPECT_FALSE(ParseGuidText("6B29FC40CA471067B31D00DD010662DA", nullptr));
}

TEST(GuidTextTest, MissingTrailingDigitsReadAsZero)
{
    // 32 characters of which 4 are dashes: 28 digits, the last two bytes 0.
    std::array<std::uint8_t, 16> guid{};
    // With 7 in each byte beforehand, the zeros at 14 and 15 show that missing digits are written
    // as 0 and not skipped. The text passes because its 32 characters, dashes included, are
    // enough, although one of 31 is refused.
    guid.fill(7);
    ASSERT_TRUE(ParseGuidText("6B29FC40-CA47-1067-B31D-00DD0106", guid.data()));
    EXPECT_EQ(guid[13], 0x06);
    EXPECT_EQ(guid[14], 0);
    EXPECT_EQ(guid[15], 0);
}

} // namespace
} // namespace kovrand::fs
