// SPDX-License-Identifier: BSD-2-Clause
// --capture FILE: every frame of the run, both ways, recorded as a layer
// over the HID platform and written out when the run ends, in the text form
// of docs/captures.md. The byte positions that carry a PIN code, a key or
// an initialisation code are blanked by command (and with them the check
// byte, an XOR of theirs), so that a capture can be sent with a report.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/forwarding_hid_services.h"

namespace kovrand::tool {

// The frame bytes of a request that carry a secret, for its command byte;
// empty when none does. The check byte (68) goes with any of them.
std::vector<std::size_t> SecretBytesOf(std::uint8_t bCommand);

// A frame as a capture line's text: 69 hex bytes, "__" for a blanked one,
// runs of one value written "XX*N".
std::string CaptureFrameText(const std::uint8_t *pFrame, const std::vector<bool> &blanked);

class CFrameCapture : public platform::CForwardingHidServices {
public:
    // Wraps the current platform and takes its place until destroyed;
    // strCommand is the command line the capture names (its options that
    // name hosts files or virtual tokens left out).
    CFrameCapture(std::string strPath, std::string strCommand);
    ~CFrameCapture() override;
    CFrameCapture(const CFrameCapture &) = delete;
    CFrameCapture &operator=(const CFrameCapture &) = delete;

    // Writes the file, ending with the run's exit code; false with strError
    // set when it cannot.
    bool Write(int iExit, std::string &strError);

    platform::OpenOutcome OpenExclusive(const char *szPath, platform::HidHandle *phDevice) override;
    platform::OpenOutcome OpenToExamine(const char *szPath, const platform::HidAttributes &wanted,
                                        platform::HidHandle *phDevice) override;
    void Close(platform::HidHandle hDevice) override;
    bool GetAttributes(platform::HidHandle hDevice, platform::HidAttributes *pAttributes) override;
    bool GetPreparsedData(platform::HidHandle hDevice, platform::HidPreparsed *pData) override;
    bool GetFeatureReportLength(platform::HidPreparsed data, std::uint16_t *pLength) override;
    bool GetProductString(platform::HidHandle hDevice, void *pBuffer, std::size_t iSize) override;
    bool GetSerialNumberString(platform::HidHandle hDevice, void *pBuffer,
                               std::size_t iSize) override;
    bool SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                    std::size_t iLength) override;
    bool FlushQueue(platform::HidHandle hDevice) override;
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override;

private:
    // What the run learnt of an interface while it examined it.
    struct SEEN {
        std::string strPath;
        platform::HidAttributes attributes;
        std::uint16_t wFeatureLength = 0;
        std::string strProduct;
    };
    void Add(std::string strLine);
    SEEN *SeenOf(platform::HidHandle hDevice);

    const std::string m_strPath;
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
    std::mutex m_Mutex;
    std::vector<std::string> m_vecInterfaces; // "interface ..." lines, in the order met
    std::vector<std::string> m_vecPathsRecorded;
    std::vector<std::string> m_vecFrames;
    std::map<platform::HidHandle, SEEN> m_mapHandles;
    std::map<platform::HidPreparsed, platform::HidHandle> m_mapPreparsed;
    std::string m_strCommand;
};

} // namespace kovrand::tool
