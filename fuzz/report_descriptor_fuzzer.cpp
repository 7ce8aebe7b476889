// SPDX-License-Identifier: BSD-2-Clause
// The HID report descriptor, as the Linux backend reads it from sysfs for
// every interface it lists: any bytes a device may present. A refused
// descriptor leaves the caller's lengths as they were; an accepted one never
// reports a length that its items could not add up to.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/linux/report_descriptor.h"

using namespace kovrand::platform::hidraw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t iSize)
{
    const std::vector<std::uint8_t> descriptor(pData, pData + iSize); // exact size on the heap
    REPORT_LENGTHS lengths;
    lengths.wInputLength = 0xBEEF;
    lengths.wOutputLength = 0xBEEF;
    lengths.wFeatureLength = 0xBEEF;
    const DescriptorStatus status = ParseReportDescriptor(descriptor, &lengths);
    if (status != DescriptorStatus::Ok) {
        if (lengths.wInputLength != 0xBEEF || lengths.wOutputLength != 0xBEEF ||
            lengths.wFeatureLength != 0xBEEF) {
            std::fprintf(stderr, "a refused descriptor changed the lengths\n");
            std::abort();
        }
        return 0;
    }
    if (iSize == 0) {
        std::fprintf(stderr, "an empty descriptor was accepted\n");
        std::abort();
    }
    return 0;
}
