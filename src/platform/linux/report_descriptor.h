// SPDX-License-Identifier: BSD-2-Clause
// The lengths of a HID interface's reports, read from its report descriptor.
// A pure function over the descriptor's bytes: it is what stands in for the
// preparsed data and capabilities of other platforms, and it must survive
// any input (the descriptor comes from the device).
#pragma once

#include <cstdint>
#include <span>

namespace kovrand::platform::hidraw {

// Longest report of each kind in bytes, counted as Windows counts them: the
// report's data bytes plus one byte for the report id, also when the
// descriptor numbers no reports (the id is then 0). 0 when there is no
// report of that kind.
struct REPORT_LENGTHS {
    std::uint16_t wInputLength = 0;
    std::uint16_t wOutputLength = 0;
    std::uint16_t wFeatureLength = 0;
    bool bNumbered = false; // the descriptor uses report ids
    // The usage page and usage of the first top-level collection (both 0
    // when the descriptor opens none), as Windows reports them in its caps.
    std::uint16_t wUsagePage = 0;
    std::uint16_t wUsage = 0;
};

enum class DescriptorStatus {
    Ok,
    Empty,                // no bytes at all
    Truncated,            // an item's data runs past the end
    BadReportId,          // report id 0 or above 255
    MixedNumbering,       // reports both with and without an id
    StackOverflow,        // too many nested pushes
    StackUnderflow,       // pop without push
    UnbalancedCollection, // end collection without collection, or one left open
    ReportTooLong,        // a report longer than a 16-bit length can count
};

DescriptorStatus ParseReportDescriptor(std::span<const std::uint8_t> descriptor,
                                       REPORT_LENGTHS *pLengths);

} // namespace kovrand::platform::hidraw
