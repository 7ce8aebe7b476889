// SPDX-License-Identifier: BSD-2-Clause
#include "platform/linux/report_descriptor.h"

#include <array>
#include <cstddef>

namespace kovrand::platform::hidraw {

namespace {

// Item types and the tags this reader needs.
constexpr unsigned kTypeMain = 0;
constexpr unsigned kTypeGlobal = 1;
constexpr unsigned kTypeLocal = 2;
constexpr unsigned kTypeReserved = 3;
constexpr std::uint8_t kLongItemPrefix = 0xFE;

constexpr unsigned kMainInput = 0x8;
constexpr unsigned kMainOutput = 0x9;
constexpr unsigned kMainCollection = 0xA;
constexpr unsigned kMainFeature = 0xB;
constexpr unsigned kMainEndCollection = 0xC;

constexpr unsigned kGlobalUsagePage = 0x0;
constexpr unsigned kGlobalReportSize = 0x7;
constexpr unsigned kGlobalReportId = 0x8;
constexpr unsigned kGlobalReportCount = 0x9;
constexpr unsigned kGlobalPush = 0xA;
constexpr unsigned kGlobalPop = 0xB;

constexpr unsigned kLocalUsage = 0x0;

constexpr std::size_t kStackDepth = 32;
// A report's bits, id byte included, must fit a 16-bit byte count.
constexpr std::uint64_t kMaxReportBits = (0xFFFFull - 1) * 8;

enum ReportKind { Input, Output, Feature, KindCount };

// Global items stay in force across main items until changed. Push and pop save and restore them
// as a whole, the report id included.
struct GLOBAL_STATE {
    std::uint32_t dwUsagePage = 0;
    std::uint32_t dwReportSize = 0;
    std::uint32_t dwReportCount = 0;
    std::uint32_t dwReportId = 0; // 0: no id declared
};

// Item data is little-endian: the bytes 34 12 give 0x1234, and an item without data gives 0. iSize
// is at most 4, which keeps the shift below 32.
std::uint32_t ItemValue(const std::uint8_t *pData, std::size_t iSize)
{
    std::uint32_t dwValue = 0;
    for (std::size_t i = 0; i < iSize; ++i)
        dwValue |= std::uint32_t(pData[i]) << (8 * i);
    return dwValue;
}

// Rounds the longest report up to whole bytes and adds the id byte: 504 bits give 63 + 1 = 64. A
// kind with no bits stays 0 rather than 1. kMaxReportBits gives exactly 0xFFFF, so the cast loses
// nothing.
std::uint16_t LengthOf(const std::array<std::uint64_t, 256> &bits)
{
    std::uint64_t qwLongest = 0;
    for (const std::uint64_t qwBits : bits)
        if (qwBits > qwLongest)
            qwLongest = qwBits;
    return qwLongest == 0 ? 0 : std::uint16_t((qwLongest + 7) / 8 + 1);
}

} // namespace

// Walks the items once, adding the bits of each input, output and feature item to the total for
// its kind and report id, then takes the longest report of each kind. *pLengths is written only on
// Ok, so after a failure it holds what the caller put there.
DescriptorStatus ParseReportDescriptor(std::span<const std::uint8_t> descriptor,
                                       REPORT_LENGTHS *pLengths)
{
    if (descriptor.empty())
        return DescriptorStatus::Empty;

    // Indexed by kind, then report id. Slot 0 collects the reports of a descriptor without ids;
    // declared ids are held to 1 to 255, so the index stays in range.
    std::array<std::array<std::uint64_t, 256>, KindCount> bits{};
    std::array<GLOBAL_STATE, kStackDepth> stack{};
    std::size_t iDepth = 0;
    GLOBAL_STATE state;
    std::size_t iCollections = 0;
    bool bNumbered = false, bUnnumbered = false;
    // The first usage since the last main item (a four-byte usage names its
    // own page in the high half), and the first top-level collection's.
    bool bHaveUsage = false, bHaveTop = false;
    std::uint32_t dwFirstUsage = 0;
    std::uint32_t dwTopUsage = 0; // page << 16 | usage

    const std::size_t iEnd = descriptor.size();
    std::size_t iPos = 0;
    while (iPos < iEnd) {
        const std::uint8_t bPrefix = descriptor[iPos];
        // Tested before the prefix is split: read as a short item, 0xFE would mean two data bytes,
        // and the walk would lose its place.
        if (bPrefix == kLongItemPrefix) {
            // Long items carry vendor data only: skipped whole.
            if (iEnd - iPos < 3)
                return DescriptorStatus::Truncated;
            const std::size_t iDataSize = descriptor[iPos + 1];
            // Compares with the bytes that remain. The check above ensures there are at least
            // three, so the subtraction cannot wrap.
            if (iEnd - iPos - 3 < iDataSize)
                return DescriptorStatus::Truncated;
            iPos += 3 + iDataSize;
            continue;
        }
        // Size codes 0 to 2 are byte counts and code 3 means four bytes. The prefix 0x05 splits
        // into size 1, type 1 (global) and tag 0 (usage page).
        const std::size_t iSize = (bPrefix & 3) == 3 ? 4 : (bPrefix & 3);
        const unsigned uType = (bPrefix >> 2) & 3;
        const unsigned uTag = bPrefix >> 4;
        if (iEnd - iPos - 1 < iSize)
            return DescriptorStatus::Truncated;
        const std::uint32_t dwValue = ItemValue(descriptor.data() + iPos + 1, iSize);
        iPos += 1 + iSize;

        if (uType == kTypeMain) {
            int iKind = -1;
            switch (uTag) {
            case kMainInput:
                iKind = Input;
                break;
            case kMainOutput:
                iKind = Output;
                break;
            case kMainFeature:
                iKind = Feature;
                break;
            case kMainCollection:
                // Only the first collection opened outside any other counts; nested and later
                // top-level ones leave the usage alone.
                if (iCollections == 0 && !bHaveTop) {
                    bHaveTop = true;
                    // Page 0x01 with the short usage 0x06 gives 0x00010006; a four-byte usage of
                    // 0x00010006 already holds its page and is taken whole.
                    dwTopUsage = dwFirstUsage > 0xFFFF ? dwFirstUsage
                                                       : state.dwUsagePage << 16 | dwFirstUsage;
                }
                ++iCollections;
                break;
            case kMainEndCollection:
                if (iCollections == 0)
                    return DescriptorStatus::UnbalancedCollection;
                --iCollections;
                break;
            default:
                break; // reserved main tags carry no report data
            }
            bHaveUsage = false; // local items hold until the next main item
            dwFirstUsage = 0;
            if (iKind < 0)
                continue;
            (state.dwReportId != 0 ? bNumbered : bUnnumbered) = true;
            // Checked at each data item, so an id declared after an unnumbered report is rejected
            // at the next input, output or feature item.
            if (bNumbered && bUnnumbered)
                return DescriptorStatus::MixedNumbering;
            // Widened first, so the product of two 32-bit values fits. Testing the item alone
            // before the sum matters: a huge item could otherwise wrap the sum to a small number
            // and pass.
            const std::uint64_t qwItemBits =
                std::uint64_t(state.dwReportSize) * state.dwReportCount;
            // One report may be built from several items, so their bits add up here.
            std::uint64_t &qwTotal = bits[std::size_t(iKind)][state.dwReportId];
            if (qwItemBits > kMaxReportBits || qwTotal + qwItemBits > kMaxReportBits)
                return DescriptorStatus::ReportTooLong;
            qwTotal += qwItemBits;
        } else if (uType == kTypeGlobal) {
            switch (uTag) {
            case kGlobalUsagePage:
                state.dwUsagePage = dwValue & 0xFFFF;
                break;
            case kGlobalReportSize:
                state.dwReportSize = dwValue;
                break;
            case kGlobalReportCount:
                state.dwReportCount = dwValue;
                break;
            case kGlobalReportId:
                // 0 must be refused, since the state uses it for "no id declared"; above 255 the
                // value would run past the table.
                if (dwValue == 0 || dwValue > 255)
                    return DescriptorStatus::BadReportId;
                state.dwReportId = dwValue;
                break;
            case kGlobalPush:
                if (iDepth == kStackDepth)
                    return DescriptorStatus::StackOverflow;
                stack[iDepth++] = state;
                break;
            case kGlobalPop:
                if (iDepth == 0)
                    return DescriptorStatus::StackUnderflow;
                state = stack[--iDepth];
                break;
            default:
                break; // logical and physical ranges, units
            }
        } else if (uType == kTypeLocal) {
            // Only the first usage before a main item is kept, since a collection is named by one
            // usage.
            if (uTag == kLocalUsage && !bHaveUsage) {
                bHaveUsage = true;
                dwFirstUsage = iSize == 4 ? dwValue : dwValue & 0xFFFF;
            }
        } else if (uType == kTypeReserved) {
            continue; // reserved short items are skipped like long ones
        }
        // Other local items (designators, strings) change nothing here.
    }
    // Each end was matched as it came, so what remains here is a collection never closed.
    if (iCollections != 0)
        return DescriptorStatus::UnbalancedCollection;

    pLengths->wInputLength = LengthOf(bits[Input]);
    pLengths->wOutputLength = LengthOf(bits[Output]);
    pLengths->wFeatureLength = LengthOf(bits[Feature]);
    pLengths->bNumbered = bNumbered;
    pLengths->wUsagePage = std::uint16_t(dwTopUsage >> 16);
    pLengths->wUsage = std::uint16_t(dwTopUsage & 0xFFFF);
    return DescriptorStatus::Ok;
}

} // namespace kovrand::platform::hidraw
