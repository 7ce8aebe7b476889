// SPDX-License-Identifier: BSD-2-Clause
#include "device_selection.h"

#include "errors.h"
#include "factory_state.h"
#include "token_properties.h"

namespace kovrand::tool {

namespace {

// Walks the tokens by opening one after another, sorting each status into a token that is open, no
// token left, or a failure. FindTokens makes a row of each open token and closes the context at
// the end; OpenTokenAt takes the same walk but stops at the position asked for and leaves that
// token open. Both start with mode 1, which sets the process's cursor afresh.
bool IsOpen(KOVR_STATUS status)
{
    return status == KOVR_OK || status == KOVR_E_NO_ROOM || status == KOVR_E_CONTEXT;
}

TOKEN_ROW Describe(KOVR_CONTEXT pContext, int iIndex, KOVR_STATUS dwOpen, bool bLabels)
{
    TOKEN_ROW row;
    row.iIndex = iIndex;
    row.dwOpenStatus = dwOpen;
    row.strSerial = SerialText(pContext);
    row.strVersion = VersionText(pContext);
    // A token that is open without a usable file system keeps an empty label and is not tested for
    // factory state.
    if (bLabels && dwOpen == KOVR_OK) {
        try {
            row.strLabel = ReadLabel(pContext);
        } catch (const CStatusError &) {
            // A token without a label file is listed all the same.
            row.bFactoryState = IsFactoryState(pContext);
        }
    }
    return row;
}

} // namespace

std::vector<TOKEN_ROW> FindTokens(KOVR_CONTEXT pContext, bool bLabels)
{
    std::vector<TOKEN_ROW> rows;
    KOVR_STATUS status = kovr_OpenDevice(pContext, 1, 0);
    for (int iIndex = 0; IsOpen(status); ++iIndex) {
        rows.push_back(Describe(pContext, iIndex, status, bLabels));
        status = kovr_OpenDevice(pContext, 0, 0);
    }
    // Closed before the check, so that the context holds no token even when Check throws.
    kovr_CloseDevice(pContext);
    if (status != KOVR_E_NO_TOKEN)
        Check(status, "cannot look for tokens");
    return rows;
}

KOVR_STATUS OpenTokenAt(KOVR_CONTEXT pContext, int iIndex)
{
    KOVR_STATUS status = kovr_OpenDevice(pContext, 1, 0);
    // Index 2 takes the mode 1 call and two mode 0 calls.
    for (int i = 0; i < iIndex && IsOpen(status); ++i)
        status = kovr_OpenDevice(pContext, 0, 0);
    if (IsOpen(status))
        return status;
    if (status == KOVR_E_NO_TOKEN)
        throw CStatusError(status, iIndex == 0 ? std::string("no token found")
                                               : "no token at index " + std::to_string(iIndex));
    Check(status, "cannot open the token at index " + std::to_string(iIndex));
    return status;
}

std::string NormalizeSerial(const std::string &strSerial)
{
    std::string strOut;
    for (char c : strSerial) {
        if (c >= 'a' && c <= 'f')
            c = char(c - 'a' + 'A');
        // The loop changes a copy of the character, so the message shows the serial as typed.
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            throw CUsageError("--serial: '" + strSerial + "' is not a hexadecimal serial number");
        strOut += c;
    }
    if (strOut.size() != 16)
        throw CUsageError("--serial: '" + strSerial + "' is not 16 hexadecimal digits");
    return strOut;
}

} // namespace kovrand::tool
