// SPDX-License-Identifier: BSD-2-Clause
// The token's side of a capture: its interfaces put on a virtual HID
// platform (identity only), and every exchange answered from the records.
// A request must equal the recorded one in every byte that is not
// blanked; the first that does not, or an exchange the capture does not
// have, is the mismatch, and every exchange fails from then on.
#pragma once

#include <mutex>
#include <string>

#include "capture_file.h"
#include "emulator/virtual_token_platform.h"
#include "platform/forwarding_hid_services.h"

namespace kovrand::test {

class CReplayPlatform : public platform::CForwardingHidServices {
public:
    // Puts the capture's interfaces on bus, which must outlive this.
    CReplayPlatform(emulator::CVirtualHidPlatform &bus, CAPTURE capture);

    // Empty while the run follows the capture.
    std::string Mismatch() const;
    // Records not played yet (a run that stopped early leaves some).
    std::size_t Unplayed() const;

    bool SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                    std::size_t iLength) override;
    bool FlushQueue(platform::HidHandle hDevice) override;
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override;

private:
    const CAPTURE_RECORD *Next() const;
    bool Fails(const std::string &strWhat);

    const CAPTURE m_Capture;
    mutable std::mutex m_Mutex;
    std::size_t m_iNext = 0;
    std::string m_strMismatch;
};

// A frame as hex, blanked bytes as "__", for messages.
std::string FrameText(const CAPTURED_FRAME &frame);

} // namespace kovrand::test
