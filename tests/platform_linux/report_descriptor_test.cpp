// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fake_hidraw_tree.h"
#include "platform/linux/report_descriptor.h"

namespace {

using kovrand::platform::hidraw::DescriptorStatus;
using kovrand::platform::hidraw::ParseReportDescriptor;
using kovrand::platform::hidraw::REPORT_LENGTHS;
using Bytes = std::vector<std::uint8_t>;

// Concatenates the fragments in order with nothing between them, so each fragment must hold whole
// items unless a case means to cut one. Join({Id(1), Size(8)}) gives 85 01 75 08.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Pieces of descriptors.
const Bytes kOpen = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01}; // vendor page, application
const Bytes kClose = {0xC0};
Bytes Size(std::uint8_t bBits) { return {0x75, bBits}; }
// The prefix 0x96 announces two data bytes, which HID stores low byte first: Count(68) gives 96 44
// 00 and Count(0x8000) gives 96 00 80. The two-byte form is needed for counts above 255.
Bytes Count(std::uint16_t wCount)
{
    return {0x96, std::uint8_t(wCount), std::uint8_t(wCount >> 8)};
}
Bytes Id(std::uint8_t bId) { return {0x85, bId}; }
// The two main-item builders below have the same shape: a usage, then the item that declares the
// report. That item uses the report size and count in force when it is reached, so Size and Count
// must come earlier in a Join.
const Bytes kFeature = {0x09, 0x01, 0xB1, 0x02};
const Bytes kInput = {0x09, 0x01, 0x81, 0x02};
const Bytes kOutput = {0x09, 0x01, 0x91, 0x02};
// Push and pop act on the global items, such as report size, count and usage page. Usages are
// local items and are not saved.
const Bytes kPush = {0xA4};
const Bytes kPop = {0xB4};

// One descriptor the parser must accept, with the lengths it must report. A length is the data
// bytes plus one for the report id, counted even when reports are unnumbered, so 68 data bytes
// read as 69. A kind of report that the descriptor does not declare has length 0, not 1.
struct LENGTH_CASE {
    const char *szName;
    Bytes vecDescriptor;
    std::uint16_t wFeature, wInput, wOutput;
    // True when the descriptor contains a report id item, as in the rows built with Id().
    bool bNumbered;
};

class DescriptorLengths : public testing::TestWithParam<LENGTH_CASE> {};

TEST_P(DescriptorLengths, CountsTheLongestReportPlusTheIdByte)
{
    const LENGTH_CASE &c = GetParam();
    REPORT_LENGTHS lengths;
    // An assertion, because the lengths say nothing about the row once parsing has failed.
    ASSERT_EQ(ParseReportDescriptor(c.vecDescriptor, &lengths), DescriptorStatus::Ok);
    EXPECT_EQ(lengths.wFeatureLength, c.wFeature);
    EXPECT_EQ(lengths.wInputLength, c.wInput);
    EXPECT_EQ(lengths.wOutputLength, c.wOutput);
    EXPECT_EQ(lengths.bNumbered, c.bNumbered);
}

// BitFields holds 3 + 5 + 528 + 1 = 537 bits, which round up to 68 bytes, or 69 with the id.
// PushPop adds 16 * 2 bits before the pop and 8 * 4 after it: 64 bits, 8 bytes, length 9.
// LongestOfSeveralIds sizes each id on its own and takes 32 + 1 = 33. The long item carries B1 02
// C0 as data; read as items, those bytes would declare a feature report and close the collection
// too early.
INSTANTIATE_TEST_SUITE_P(
    Table, DescriptorLengths,
    testing::Values(
        LENGTH_CASE{"TokenUnnumbered68", kovrand::test::FeatureDescriptor(69), 69, 0, 0, false},
        LENGTH_CASE{"Numbered68", Join({kOpen, Id(1), Size(8), Count(68), kFeature, kClose}), 69, 0,
                    0, true},
        LENGTH_CASE{"SixtyFourBytes", kovrand::test::FeatureDescriptor(65), 65, 0, 0, false},
        LENGTH_CASE{"LongestOfSeveralIds",
                    Join({kOpen, Id(1), Size(8), Count(8), kFeature, Id(2), Count(32), kFeature,
                          Id(3), Count(4), kFeature, kClose}),
                    33, 0, 0, true},
        // Bit fields add up across items and round up to whole bytes.
        LENGTH_CASE{"BitFields",
                    Join({kOpen, Size(1), Count(3), kFeature, Size(5), Count(1), kFeature, Size(8),
                          Count(66), kFeature, Size(1), Count(1), kFeature, kClose}),
                    69, 0, 0, false},
        // Pop brings back the report size and count that push saved.
        LENGTH_CASE{"PushPop",
                    Join({kOpen, Size(8), Count(4), kPush, Size(16), Count(2), kFeature, kPop,
                          kFeature, kClose}),
                    9, 0, 0, false},
        // Long items and reserved short items are skipped.
        LENGTH_CASE{"LongAndReservedItems",
                    Join({kOpen,
                          {0xFE, 0x03, 0x10, 0xB1, 0x02, 0xC0},
                          {0x0D, 0x44},
                          Size(8),
                          Count(68),
                          kFeature,
                          kClose}),
                    69, 0, 0, false},
        LENGTH_CASE{"InputOutputNoFeature",
                    Join({kOpen, Size(8), Count(8), kInput, Count(1), kOutput, kClose}), 0, 9, 2,
                    false},
        LENGTH_CASE{"NestedCollections",
                    Join({kOpen, {0xA1, 0x02}, Size(8), Count(68), kFeature, kClose, kClose}), 69,
                    0, 0, false}),
    [](const testing::TestParamInfo<LENGTH_CASE> &info) { return info.param.szName; });

// One malformed descriptor and the status that must name its fault.
struct ERROR_CASE {
    const char *szName;
    Bytes vecDescriptor;
    DescriptorStatus eStatus;
};

class DescriptorErrors : public testing::TestWithParam<ERROR_CASE> {};

TEST_P(DescriptorErrors, AreRefusedAndLeaveTheOutputAlone)
{
    const ERROR_CASE &c = GetParam();
    REPORT_LENGTHS lengths;
    // A marker no row would produce, so that a parser which clears or partly fills the output
    // before it finds the fault is caught below.
    lengths.wFeatureLength = 0x1234;
    EXPECT_EQ(ParseReportDescriptor(c.vecDescriptor, &lengths), c.eStatus);
    EXPECT_EQ(lengths.wFeatureLength, 0x1234);
}

// Parentheses pick the vector constructor that takes a count and a value; braces would ask for a
// two-element list.
Bytes Pushes(int iCount) { return Bytes(std::size_t(iCount), 0xA4); }

// The Truncated rows announce more than they hold: 0x26 wants two data bytes and gets one, 0x97
// wants four and gets two. Id bytes 00 01 read as 256. ManyItemsTooLong adds two reports of 0x8000
// bytes, each of which fits 16 bits while their sum, 65536, does not. Garbage has several faults,
// and the first one met, an end without a collection, decides the status.
INSTANTIATE_TEST_SUITE_P(
    Table, DescriptorErrors,
    testing::Values(
        ERROR_CASE{"Empty", {}, DescriptorStatus::Empty},
        ERROR_CASE{"ItemDataCutShort", {0x06, 0x00, 0xFF, 0x26, 0xFF}, DescriptorStatus::Truncated},
        ERROR_CASE{"FourByteItemCutShort", {0x97, 0x01, 0x02}, DescriptorStatus::Truncated},
        ERROR_CASE{"LongItemHeaderCutShort", {0xFE, 0x05}, DescriptorStatus::Truncated},
        ERROR_CASE{
            "LongItemDataCutShort", {0xFE, 0x05, 0x10, 0x01, 0x02}, DescriptorStatus::Truncated},
        ERROR_CASE{"ReportIdZero", Join({kOpen, Id(0), kClose}), DescriptorStatus::BadReportId},
        ERROR_CASE{"ReportIdAbove255", Join({kOpen, {0x86, 0x00, 0x01}, kClose}),
                   DescriptorStatus::BadReportId},
        ERROR_CASE{"MixedNumbering",
                   Join({kOpen, Size(8), Count(4), kFeature, Id(1), kFeature, kClose}),
                   DescriptorStatus::MixedNumbering},
        ERROR_CASE{"PopWithoutPush", Join({kOpen, kPop, kClose}), DescriptorStatus::StackUnderflow},
        ERROR_CASE{"PushTooDeep", Join({kOpen, Pushes(33), kClose}),
                   DescriptorStatus::StackOverflow},
        ERROR_CASE{"EndWithoutCollection", {0xC0}, DescriptorStatus::UnbalancedCollection},
        ERROR_CASE{"CollectionLeftOpen", Join({kOpen, Size(8), Count(68), kFeature}),
                   DescriptorStatus::UnbalancedCollection},
        ERROR_CASE{"ReportTooLong",
                   Join({kOpen,
                         {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF},
                         kFeature,
                         kClose}),
                   DescriptorStatus::ReportTooLong},
        ERROR_CASE{"ManyItemsTooLong",
                   Join({kOpen, Size(8), Count(0x8000), kFeature, kFeature, kClose}),
                   DescriptorStatus::ReportTooLong},
        ERROR_CASE{
            "Garbage", {0xC0, 0x13, 0x37, 0xB4, 0xFF}, DescriptorStatus::UnbalancedCollection}),
    [](const testing::TestParamInfo<ERROR_CASE> &info) { return info.param.szName; });

// Each case pairs a descriptor with the page and usage expected for its first top-level
// collection. In the extended usage, the data 01 00 0C 00 is 0x000C0001: the high half is the page
// and the low half the usage, which overrides page 1 set before it. A descriptor without a
// collection still parses and gives 0 for both.
TEST(ReportDescriptor, TopLevelUsageIsTheFirstCollectionsWithItsPage)
{
    struct CASE {
        const char *szName;
        Bytes vecDescriptor;
        std::uint16_t wPage, wUsage;
    };
    const CASE cases[] = {
        {"token", kovrand::test::FeatureDescriptor(69), 0xFF00, 0x01},
        {"keyboard", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0}, 0x0001, 0x0006},
        // A four-byte usage names its own page.
        {"extended usage",
         {0x05, 0x01, 0x0B, 0x01, 0x00, 0x0C, 0x00, 0xA1, 0x01, 0xC0},
         0x000C,
         0x0001},
        // The first usage before the collection; the second collection,
        // nested ones and a pushed page do not count.
        {"first of several",
         Join({{0x05, 0x01, 0x09, 0x02, 0x09, 0x03, 0xA4, 0xA1, 0x01, 0x05, 0x09, 0x09, 0x01, 0xA1,
                0x00, 0xC0, 0xC0, 0xB4},
               kOpen,
               kClose}),
         0x0001, 0x0002},
        {"no collection", Join({Size(8), Count(1), kFeature}), 0, 0},
    };
    for (const CASE &c : cases) {
        REPORT_LENGTHS lengths;
        // This ends the whole test at the first case that fails to parse, so the case name is
        // streamed to tell which one it was.
        ASSERT_EQ(ParseReportDescriptor(c.vecDescriptor, &lengths), DescriptorStatus::Ok)
            << c.szName;
        EXPECT_EQ(lengths.wUsagePage, c.wPage) << c.szName;
        EXPECT_EQ(lengths.wUsage, c.wUsage) << c.szName;
    }
}

// Cuts the descriptor at each length from 0 to one byte short of the whole.
TEST(ReportDescriptor, NoPrefixOfTheTokenDescriptorPassesAsAToken)
{
    const Bytes full = kovrand::test::FeatureDescriptor(69);
    for (std::size_t i = 0; i < full.size(); ++i) {
        REPORT_LENGTHS lengths;
        const Bytes prefix(full.begin(), full.begin() + std::ptrdiff_t(i));
        const DescriptorStatus status = ParseReportDescriptor(prefix, &lengths);
        // A cut between items can leave a well-formed descriptor, for instance before a collection
        // opens, so a status of Ok is allowed as long as the length is not the token's 69.
        EXPECT_TRUE(status != DescriptorStatus::Ok || lengths.wFeatureLength != 69)
            << "prefix " << i;
    }
}

} // namespace
