// Interim: the hidraw backend replaces this with real enumeration.
#include "platform/hid_services.h"

namespace kovrand::platform {

namespace {
// Answers HID calls as if no device were present. The list call succeeds with a fixed id, but no
// index in that list names an interface, so an enumeration ends at once. Opening fails, and the
// calls that would fill an output return false and leave it untouched. There is no state, so the
// calls need neither order nor locking, and OsHidServices can share one instance.
class CNoHidServices final : public IHidServices {
public:
    // Not 0, which CHidrawServices returns when listing fails: this is an empty list.
    HidList GetInterfaceList() override { return 1; }
    bool EnumInterface(HidList, std::uint32_t) override { return false; }
    bool GetInterfacePathSize(HidList, std::uint32_t, std::size_t *) override { return false; }
    bool GetInterfacePath(HidList, std::uint32_t, char *, std::size_t) override { return false; }
    void DestroyInterfaceList(HidList) override {}
    OpenOutcome OpenExclusive(const char *, HidHandle *) override { return OpenOutcome::Failed; }
    void Close(HidHandle) override {}
    bool GetAttributes(HidHandle, HidAttributes *) override { return false; }
    bool GetPreparsedData(HidHandle, HidPreparsed *) override { return false; }
    bool GetFeatureReportLength(HidPreparsed, std::uint16_t *) override { return false; }
    bool FreePreparsedData(HidPreparsed) override { return false; }
    bool GetProductString(HidHandle, void *, std::size_t) override { return false; }
    bool GetSerialNumberString(HidHandle, void *, std::size_t) override { return false; }
    bool SetFeature(HidHandle, const std::uint8_t *, std::size_t) override { return false; }
    bool FlushQueue(HidHandle) override { return false; }
    bool GetFeature(HidHandle, std::uint8_t *, std::size_t) override { return false; }
};
} // namespace

IHidServices &OsHidServices()
{
    static CNoHidServices services;
    return services;
}

} // namespace kovrand::platform
