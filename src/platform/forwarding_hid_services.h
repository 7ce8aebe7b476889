// SPDX-License-Identifier: BSD-2-Clause
// HID services that pass every call on to another platform. A layer that
// watches or changes a few calls (counting exchanges, injecting faults,
// keeping a trace, adding latency) derives from this and overrides only
// those; the platform underneath must outlive it.
#pragma once

#include "platform/hid_services.h"

namespace kovrand::platform {

class CForwardingHidServices : public IHidServices {
public:
    explicit CForwardingHidServices(IHidServices &inner) : m_Inner(inner) {}
    CForwardingHidServices(const CForwardingHidServices &) = delete;
    CForwardingHidServices &operator=(const CForwardingHidServices &) = delete;

    HidList GetInterfaceList() override;
    bool EnumInterface(HidList list, std::uint32_t iIndex) override;
    bool GetInterfacePathSize(HidList list, std::uint32_t iIndex, std::size_t *pSize) override;
    bool GetInterfacePath(HidList list, std::uint32_t iIndex, char *pBuffer,
                          std::size_t iSize) override;
    void DestroyInterfaceList(HidList list) override;
    OpenOutcome OpenExclusive(const char *szPath, HidHandle *phDevice) override;
    OpenOutcome OpenToExamine(const char *szPath, const HidAttributes &wanted,
                              HidHandle *phDevice) override;
    void Close(HidHandle hDevice) override;
    bool GetAttributes(HidHandle hDevice, HidAttributes *pAttributes) override;
    bool GetPreparsedData(HidHandle hDevice, HidPreparsed *pData) override;
    bool GetFeatureReportLength(HidPreparsed data, std::uint16_t *pLength) override;
    bool FreePreparsedData(HidPreparsed data) override;
    bool GetTopLevelUsage(HidPreparsed data, HidUsage *pUsage) override;
    bool GetProductString(HidHandle hDevice, void *pBuffer, std::size_t iSize) override;
    bool GetSerialNumberString(HidHandle hDevice, void *pBuffer, std::size_t iSize) override;
    bool SetFeature(HidHandle hDevice, const std::uint8_t *pReport, std::size_t iLength) override;
    bool FlushQueue(HidHandle hDevice) override;
    bool GetFeature(HidHandle hDevice, std::uint8_t *pReport, std::size_t iLength) override;

protected:
    IHidServices &Inner() const { return m_Inner; }

private:
    IHidServices &m_Inner;
};

} // namespace kovrand::platform
