// SPDX-License-Identifier: BSD-2-Clause
// One run of the tool against the library: the context, the token chosen by
// --index / --serial (or the only one present), and the virtual tokens of
// --virtual. The token is opened when a command first needs it, so the
// host-only commands never touch a device.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device_selection.h"
#include "kovrandapi.h"
#include "platform/hid_services.h"

namespace kovrand::tool {

class CExchangeMeter;
class CFrameCapture;
class CVirtualTokens;

struct DEVICE_OPTIONS {
    std::vector<std::string> vecImages; // --virtual
    int iIndex = -1;                    // --index, -1: not given
    std::string strSerial;              // --serial, empty: not given
    int iLatencyMs = 0;                 // --virtual-latency
    std::string strCapture;             // --capture, empty: none
    std::string strCaptureCommand;      // the command line a capture names
};

class CSession {
public:
    explicit CSession(DEVICE_OPTIONS options);
    ~CSession();
    CSession(const CSession &) = delete;
    CSession &operator=(const CSession &) = delete;

    // The chosen token's context, opened on first use.
    KOVR_CONTEXT Token();
    // Every token present. A token this session holds is opened again
    // afterwards, in the directory it was in.
    std::vector<TOKEN_ROW> List();
    // The image behind a virtual token, or "".
    std::string ImageOf(const std::string &strSerial);
    // True for a virtual token whose image this run created.
    bool IsNewImage(const std::string &strSerial);
    // Why a virtual token's image could not be saved or held since the last
    // call (naming the file), or "".
    std::string TakeImageError();
    bool IsVirtual() const { return !m_Options.vecImages.empty(); }
    const std::string &OpenSerial() const { return m_strSerial; }

    // Runs fn with the token this session holds closed, so that fn sees it
    // as any program would; it is opened again afterwards, in the directory
    // it was in.
    void WhileReleased(const std::function<void()> &fn);

    // The HID platform of the run (the virtual one with --virtual), for the
    // commands that look at the interfaces themselves.
    platform::IHidServices &Platform();

    // Closes the token and the context (the run's last exchange).
    void Close();
    // Writes the --capture file with the run's exit code (true when there
    // is none); false with strError set when it cannot be written.
    bool WriteCapture(int iExit, std::string &strError);

    // Asks for a level's PIN and presents it; level 0 does nothing.
    void PresentPinFor(int iLevel);

private:
    KOVR_CONTEXT Context();
    void UsePlatform();
    void Open();
    void OpenBySerial(const std::string &strSerial);

    DEVICE_OPTIONS m_Options;
    std::unique_ptr<CVirtualTokens> m_pVirtual;
    // Layers over the platform, each installed over the one before and
    // destroyed before it.
    std::unique_ptr<CFrameCapture> m_pCapture; // --capture
    std::unique_ptr<CExchangeMeter> m_pMeter;  // over the platform, for progress
    KOVR_CONTEXT m_pContext = nullptr;
    bool m_bOpen = false;
    std::string m_strSerial;
};

} // namespace kovrand::tool
