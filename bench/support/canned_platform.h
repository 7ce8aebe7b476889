// A HID platform with one token and nothing else to pay for: the interface
// list, the identity and the open are constants, and an exchange either
// goes straight to a virtual token (recording the frames if asked) or is
// answered from such a recording without any token at all. Replaying a
// recorded operation leaves only the library's own work to measure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "emulator/virtual_token.h"
#include "platform/hid_services.h"

namespace kovrand::bench {

class CCannedHidPlatform : public platform::IHidServices {
public:
    explicit CCannedHidPlatform(std::shared_ptr<emulator::CVirtualToken> pToken);

    std::unique_ptr<platform::ScopedHidServices> Install();

    // Exchanges go to the token; nothing is kept.
    void PassThrough();
    // Exchanges go to the token and are kept; a recording starts empty.
    void Record();
    // Exchanges are answered from the recording, in order and over again
    // from its start; the token sees nothing. Each request is compared with
    // the recorded one, so that a replay that went another way is noticed.
    void Replay();

    std::size_t RecordedCount() const { return m_requests.size(); }
    const std::vector<emulator::TokenFrame> &RecordedRequests() const { return m_requests; }
    std::uint64_t Mismatches() const { return m_qwMismatches; }
    std::uint64_t ExchangeCount() const { return m_qwExchanges; }

    // platform::IHidServices.
    platform::HidList GetInterfaceList() override;
    bool EnumInterface(platform::HidList list, std::uint32_t iIndex) override;
    bool GetInterfacePathSize(platform::HidList list, std::uint32_t iIndex,
                              std::size_t *pSize) override;
    bool GetInterfacePath(platform::HidList list, std::uint32_t iIndex, char *pBuffer,
                          std::size_t iSize) override;
    void DestroyInterfaceList(platform::HidList list) override;
    platform::OpenOutcome OpenExclusive(const char *szPath, platform::HidHandle *phDevice) override;
    void Close(platform::HidHandle hDevice) override;
    bool GetAttributes(platform::HidHandle hDevice, platform::HidAttributes *pAttributes) override;
    bool GetPreparsedData(platform::HidHandle hDevice, platform::HidPreparsed *pData) override;
    bool GetFeatureReportLength(platform::HidPreparsed data, std::uint16_t *pLength) override;
    bool FreePreparsedData(platform::HidPreparsed data) override;
    bool GetProductString(platform::HidHandle hDevice, void *pBuffer, std::size_t iSize) override;
    bool GetSerialNumberString(platform::HidHandle hDevice, void *pBuffer,
                               std::size_t iSize) override;
    bool SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                    std::size_t iLength) override;
    bool FlushQueue(platform::HidHandle hDevice) override;
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override;

private:
    enum class Mode { PassThrough, Record, Replay };

    std::shared_ptr<emulator::CVirtualToken> m_pToken;
    Mode m_eMode = Mode::PassThrough;
    std::vector<emulator::TokenFrame> m_requests;
    std::vector<emulator::TokenFrame> m_replies;
    std::size_t m_iCursor = 0;
    std::uint64_t m_qwMismatches = 0;
    std::uint64_t m_qwExchanges = 0;
    emulator::TokenFrame m_reply{};
};

} // namespace kovrand::bench
