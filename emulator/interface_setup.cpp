// SPDX-License-Identifier: BSD-2-Clause
#include "device/build_constants.h"
#include "emulator/interface_setup.h"

namespace kovrand::emulator {

INTERFACE_SETUP INTERFACE_SETUP::Foreign() { return INTERFACE_SETUP{}; }

INTERFACE_SETUP INTERFACE_SETUP::TokenIdentity(const std::string &strSerial)
{
    INTERFACE_SETUP setup;
    setup.wVendorId = device::kTokenVendorId;
    setup.wProductId = device::kTokenProductId;
    setup.wVersion = kDefaultVersion;
    setup.wFeatureLength = platform::kFeatureBufferSize;
    setup.usage = kTokenUsage;
    setup.strProduct = device::kTokenProductString;
    setup.strSerial = strSerial;
    return setup;
}

INTERFACE_SETUP INTERFACE_SETUP::ShortReports()
{
    INTERFACE_SETUP setup = TokenIdentity("FEDCBA9876543210");
    setup.wFeatureLength = 64;
    return setup;
}

INTERFACE_SETUP INTERFACE_SETUP::WrongProduct()
{
    INTERFACE_SETUP setup = ShortReports();
    setup.wFeatureLength = platform::kFeatureBufferSize;
    setup.strProduct = "HID Token2";
    return setup;
}

INTERFACE_SETUP INTERFACE_SETUP::HeldElsewhere()
{
    INTERFACE_SETUP setup;
    setup.faults.bHeldElsewhere = true;
    return setup;
}

INTERFACE_SETUP INTERFACE_SETUP::OpenFails()
{
    INTERFACE_SETUP setup;
    setup.faults.bOpenFails = true;
    return setup;
}

INTERFACE_SETUP INTERFACE_SETUP::LongDetail()
{
    INTERFACE_SETUP setup;
    setup.faults.iReportedPathSize = platform::kDetailBufferSize + 1;
    return setup;
}

} // namespace kovrand::emulator
