// SPDX-License-Identifier: BSD-2-Clause
// Counts the token exchanges of the run: every HID service call goes on to
// the platform underneath (the operating system's or the virtual one), and
// each report read back ends one exchange, which the progress line hears of.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/hid_services.h"

namespace kovrand::tool {

class CExchangeMeter : public platform::IHidServices {
public:
    // Wraps the current platform and takes its place until destroyed.
    CExchangeMeter();
    ~CExchangeMeter() override;
    CExchangeMeter(const CExchangeMeter &) = delete;
    CExchangeMeter &operator=(const CExchangeMeter &) = delete;

    // Exchanges of the whole run so far, of every meter.
    static std::uint64_t Exchanges();

    platform::HidList GetInterfaceList() override;
    bool EnumInterface(platform::HidList list, std::uint32_t iIndex) override;
    bool GetInterfacePathSize(platform::HidList list, std::uint32_t iIndex, std::size_t *pSize) override;
    bool GetInterfacePath(platform::HidList list, std::uint32_t iIndex, char *pBuffer,
                          std::size_t iSize) override;
    void DestroyInterfaceList(platform::HidList list) override;
    platform::OpenOutcome OpenExclusive(const char *szPath, platform::HidHandle *phDevice) override;
    platform::OpenOutcome OpenToExamine(const char *szPath, const platform::HidAttributes &wanted,
                                        platform::HidHandle *phDevice) override;
    void Close(platform::HidHandle hDevice) override;
    bool GetAttributes(platform::HidHandle hDevice, platform::HidAttributes *pAttributes) override;
    bool GetPreparsedData(platform::HidHandle hDevice, platform::HidPreparsed *pData) override;
    bool GetFeatureReportLength(platform::HidPreparsed data, std::uint16_t *pLength) override;
    bool FreePreparsedData(platform::HidPreparsed data) override;
    bool GetProductString(platform::HidHandle hDevice, void *pBuffer, std::size_t iSize) override;
    bool GetSerialNumberString(platform::HidHandle hDevice, void *pBuffer, std::size_t iSize) override;
    bool SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport, std::size_t iLength) override;
    bool FlushQueue(platform::HidHandle hDevice) override;
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport, std::size_t iLength) override;

private:
    platform::IHidServices &m_Inner;
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
};

} // namespace kovrand::tool
