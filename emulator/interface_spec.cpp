#include "device/build_constants.h"
#include "emulator/virtual_hid_platform.h"

namespace kovrand::emulator {

INTERFACE_SPEC INTERFACE_SPEC::Foreign()
{
    return INTERFACE_SPEC{};
}

INTERFACE_SPEC INTERFACE_SPEC::ShortReports()
{
    INTERFACE_SPEC spec;
    spec.wVendorId = device::kTokenVendorId;
    spec.wProductId = device::kTokenProductId;
    spec.wFeatureLength = 64;
    spec.szProduct = device::kTokenProductString;
    spec.szSerial = "FEDCBA9876543210";
    return spec;
}

INTERFACE_SPEC INTERFACE_SPEC::WrongProduct()
{
    INTERFACE_SPEC spec = ShortReports();
    spec.wFeatureLength = device::kTokenFeatureReportLength;
    spec.szProduct = "HID Token2";
    return spec;
}

INTERFACE_SPEC INTERFACE_SPEC::HeldElsewhere()
{
    INTERFACE_SPEC spec;
    spec.faults.bHeldElsewhere = true;
    return spec;
}

INTERFACE_SPEC INTERFACE_SPEC::OpenFails()
{
    INTERFACE_SPEC spec;
    spec.faults.bOpenFails = true;
    return spec;
}

INTERFACE_SPEC INTERFACE_SPEC::LongDetail()
{
    INTERFACE_SPEC spec;
    spec.faults.iReportedPathSize = 4097;
    return spec;
}

} // namespace kovrand::emulator
