// SPDX-License-Identifier: BSD-2-Clause
#include "session.h"

#include <cstdio>

#include "access_levels.h"
#include "errors.h"
#include "exchange_meter.h"
#include "frame_capture.h"
#include "pin_prompt.h"
#include "status_names.h"
#include "token_properties.h"
#include "virtual_tokens.h"

namespace kovrand::tool {

namespace {

// The token is usable at this point, so a status other than KOVR_OK is only a warning on standard
// error and the command goes on.
void WarnWithoutFileSystem(const std::string &strSerial, KOVR_STATUS status)
{
    if (status != KOVR_OK)
        std::fprintf(stderr, "kovr: token %s is open without its file system (%s)\n",
                     strSerial.c_str(), DescribeStatus(status).c_str());
}

} // namespace

// Nothing is opened here. The platform, the context and the token are each made when a method
// first needs them.
CSession::CSession(DEVICE_OPTIONS options) : m_Options(std::move(options)) {}

CSession::~CSession() { Close(); }

void CSession::Close()
{
    // The device is closed before its context is deleted. The null pointer makes a second call
    // harmless, as when the destructor follows an explicit Close, and lets Context make a new one.
    if (m_pContext != nullptr) {
        kovr_CloseDevice(m_pContext);
        kovr_DeleteContext(m_pContext);
        m_pContext = nullptr;
    }
    m_bOpen = false;
}

void CSession::UsePlatform()
{
    // The null tests make this cheap to repeat, so the methods that depend on the platform simply
    // call it first.
    if (!m_Options.vecImages.empty() && m_pVirtual == nullptr)
        m_pVirtual = std::make_unique<CVirtualTokens>(m_Options.vecImages,
                                                      std::uint32_t(m_Options.iLatencyMs));
    if (!m_Options.strCapture.empty() && m_pCapture == nullptr)
        m_pCapture =
            std::make_unique<CFrameCapture>(m_Options.strCapture, m_Options.strCaptureCommand);
}

bool CSession::WriteCapture(int iExit, std::string &strError)
{
    if (m_Options.strCapture.empty())
        return true;
    // Makes sure m_pCapture exists even when the command ended before anything touched the
    // platform.
    UsePlatform();
    return m_pCapture->Write(iExit, strError);
}

platform::IHidServices &CSession::Platform()
{
    UsePlatform();
    return platform::CurrentHidServices();
}

KOVR_CONTEXT CSession::Context()
{
    UsePlatform();
    // The context's device table takes the platform in place when it is made.
    if (m_pMeter == nullptr)
        m_pMeter = std::make_unique<CExchangeMeter>();
    if (m_pContext == nullptr)
        Check(kovr_CreateContext(&m_pContext, 0, 0), "cannot create a context");
    return m_pContext;
}

std::string CSession::ImageOf(const std::string &strSerial)
{
    UsePlatform();
    return m_pVirtual != nullptr ? m_pVirtual->ImageOf(strSerial) : std::string();
}

std::string CSession::TakeImageError()
{
    // Does not set up the platform: without virtual tokens there can be no image error to take.
    return m_pVirtual != nullptr ? m_pVirtual->TakeStoreError() : std::string();
}

bool CSession::IsNewImage(const std::string &strSerial)
{
    UsePlatform();
    return m_pVirtual != nullptr && m_pVirtual->IsNew(strSerial);
}

KOVR_CONTEXT CSession::Token()
{
    // Opens on the first call and again after Close, List or WhileReleased has cleared m_bOpen.
    if (!m_bOpen)
        Open();
    return m_pContext;
}

// The comparison is exact, so strSerial must already be normalised: Open does that for the user's
// text, and m_strSerial holds a serial that was matched or read from the token.
void CSession::OpenBySerial(const std::string &strSerial)
{
    KOVR_CONTEXT pContext = Context();
    for (const TOKEN_ROW &row : FindTokens(pContext, false)) {
        if (row.strSerial != strSerial)
            continue;
        const KOVR_STATUS status = OpenTokenAt(pContext, row.iIndex);
        // Two tokens whose serials end alike are one token to the library.
        if (SerialText(pContext) != strSerial)
            throw CToolError(kExitStatus, "token " + strSerial +
                                              " cannot be opened on its own: "
                                              "another token's serial ends in the same 8 digits");
        // Set only after the serial was compared, so Token does not hand out a token that was
        // refused above.
        m_bOpen = true;
        m_strSerial = strSerial;
        WarnWithoutFileSystem(m_strSerial, status);
        return;
    }
    throw CStatusError(KOVR_E_NO_TOKEN, "no token with serial " + strSerial);
}

void CSession::Open()
{
    KOVR_CONTEXT pContext = Context();
    // A serial takes precedence over an index, and a negative index means that none was given.
    // With neither, the token must be the only one present, since picking one of several could
    // change the wrong token.
    if (!m_Options.strSerial.empty()) {
        OpenBySerial(NormalizeSerial(m_Options.strSerial));
        return;
    }
    KOVR_STATUS status;
    if (m_Options.iIndex >= 0) {
        status = OpenTokenAt(pContext, m_Options.iIndex);
    } else {
        const std::vector<TOKEN_ROW> rows = FindTokens(pContext, false);
        if (rows.empty())
            throw CStatusError(KOVR_E_NO_TOKEN, "no token found");
        if (rows.size() > 1) {
            std::string strMessage =
                std::to_string(rows.size()) +
                " tokens are present; choose one with --index N or --serial HEX:";
            for (const TOKEN_ROW &row : rows)
                strMessage +=
                    "\n  index " + std::to_string(row.iIndex) + "  serial " + row.strSerial;
            throw CUsageError(strMessage);
        }
        status = OpenTokenAt(pContext, 0);
    }
    m_bOpen = true;
    m_strSerial = SerialText(pContext);
    WarnWithoutFileSystem(m_strSerial, status);
}

std::vector<TOKEN_ROW> CSession::List()
{
    KOVR_CONTEXT pContext = Context();
    if (!m_bOpen)
        return FindTokens(pContext, true);
    std::uint8_t bDirId = 0;
    const bool bHaveDir = kovr_GetCurrentDir(pContext, 0, &bDirId, 0, 0) == KOVR_OK;
    // Cleared before the search: if that or the reopening throws, the session counts as closed and
    // the next Token call opens it again.
    m_bOpen = false;
    std::vector<TOKEN_ROW> rows = FindTokens(pContext, true);
    OpenBySerial(m_strSerial);
    // Reopening does not bring back the shell's place, so the directory noted above is selected
    // again, unless it could not be read.
    if (bHaveDir)
        kovr_ChangeDir(pContext, 0, bDirId, nullptr);
    return rows;
}

void CSession::WhileReleased(const std::function<void()> &fn)
{
    if (!m_bOpen) {
        fn();
        return;
    }
    std::uint8_t bDirId = 0;
    // Has to be asked while the device is still open.
    const bool bHaveDir = kovr_GetCurrentDir(m_pContext, 0, &bDirId, 0, 0) == KOVR_OK;
    kovr_CloseDevice(m_pContext);
    // While fn runs the session counts as closed, so fn must not call Token, which would open the
    // token again.
    m_bOpen = false;
    auto reopen = [&] {
        OpenBySerial(m_strSerial);
        if (bHaveDir)
            kovr_ChangeDir(m_pContext, 0, bDirId, nullptr);
    };
    // The token is reopened on both ways out. If reopening fails after fn has thrown, its
    // exception replaces the one from fn.
    try {
        fn();
    } catch (...) {
        reopen();
        throw;
    }
    reopen();
}

void CSession::PresentPinFor(int iLevel)
{
    // Level 0 needs no PIN, so neither the token is opened nor a question asked.
    if (iLevel == 0)
        return;
    // The token is opened before the question, so nobody types a PIN for a token that is not
    // there.
    KOVR_CONTEXT pContext = Token();
    CSecret pin = ReadSecret("level-" + std::to_string(iLevel) + " PIN");
    PresentPin(pContext, iLevel, pin);
}

} // namespace kovrand::tool
