#include "status_names.h"

#include <cstdio>

#include "errors.h"

namespace kovrand::tool {

namespace {

#define KOVR_STATUS_ROW(name, meaning) {name, #name, meaning}

constexpr STATUS_NAME kStatusNames[] = {
    KOVR_STATUS_ROW(KOVR_OK, "success"),
    KOVR_STATUS_ROW(KOVR_E_NOT_SUPPORTED, "not supported in this state or with this selector"),
    KOVR_STATUS_ROW(KOVR_E_REFUSED,
                    "refused by the token, the security state, the access mode or a transfer"),
    KOVR_STATUS_ROW(KOVR_E_NO_TOKEN, "no token at the chosen position"),
    KOVR_STATUS_ROW(KOVR_E_BAD_CONTEXT, "no open token, or the token does not answer"),
    KOVR_STATUS_ROW(KOVR_E_NO_DIRECTORY, "no directory with that id, name or GUID"),
    KOVR_STATUS_ROW(KOVR_E_NO_FILE, "no such file in the current directory"),
    KOVR_STATUS_ROW(KOVR_E_EXISTS, "the file or directory already exists"),
    KOVR_STATUS_ROW(KOVR_E_NO_ROOM,
                    "no room, a failed write of file-system data, or a refused key operation"),
    KOVR_STATUS_ROW(KOVR_E_INVALID_ARG, "invalid argument"),
    KOVR_STATUS_ROW(KOVR_E_BEYOND_END, "read beyond the end of the file"),
    KOVR_STATUS_ROW(KOVR_E_NO_KEY_SLOT, "the open key file has no key slot"),
    KOVR_STATUS_ROW(KOVR_E_IN_USE, "the token is held by another program"),
    KOVR_STATUS_ROW(KOVR_E_NO_NAME_RECORD, "the current directory has no name or GUID"),
    KOVR_STATUS_ROW(KOVR_E_DEVICE_TABLE,
                    "the device table cannot be made, or the token refused the flag"),
    KOVR_STATUS_ROW(KOVR_E_SLOT_IN_USE, "the key slot is already in use"),
    KOVR_STATUS_ROW(KOVR_E_SLOT_EMPTY, "the key slot holds no key"),
    KOVR_STATUS_ROW(KOVR_E_CONTEXT, "no context, or the token's directory could not be loaded"),
    KOVR_STATUS_ROW(TOKEN_E_NOT_FOUND, "the token was not found"),
    KOVR_STATUS_ROW(TOKEN_E_NOT_OPEN, "the token is not open"),
    KOVR_STATUS_ROW(TOKEN_E_OPEN_FAILED, "the token could not be opened"),
    KOVR_STATUS_ROW(TOKEN_E_GET_FEATURE, "the token's reply could not be read"),
    KOVR_STATUS_ROW(TOKEN_E_SET_FEATURE, "the request could not be sent to the token"),
    KOVR_STATUS_ROW(TOKEN_E_INTERFACE_DETAIL, "a HID interface path could not be read"),
    KOVR_STATUS_ROW(TOKEN_E_PREPARSED_DATA, "a HID interface description could not be read"),
    KOVR_STATUS_ROW(TOKEN_E_CAPS, "a HID interface's capabilities could not be read"),
    KOVR_STATUS_ROW(TOKEN_E_FREE_PREPARSED, "a HID interface description could not be released"),
    KOVR_STATUS_ROW(TOKEN_E_FLUSH, "the token's input queue could not be flushed"),
    KOVR_STATUS_ROW(TOKEN_E_DEVICE_LIST, "the list of HID interfaces could not be read"),
    KOVR_STATUS_ROW(TOKEN_E_SERIAL_STRING, "a serial number could not be read"),
    KOVR_STATUS_ROW(TOKEN_E_PRODUCT_STRING, "a product string could not be read"),
    KOVR_STATUS_ROW(TOKEN_E_DETAIL_TOO_LONG, "a HID interface path is too long"),
    KOVR_STATUS_ROW(TOKEN_E_NOT_TOKEN, "the device is not a token"),
    KOVR_STATUS_ROW(TOKEN_E_STATUS_62, "the token rejected the request as malformed"),
    KOVR_STATUS_ROW(TOKEN_E_STATUS_61, "the token refused the command"),
    KOVR_STATUS_ROW(TOKEN_E_STATUS_UNKNOWN, "the token answered with an unknown status"),
    KOVR_STATUS_ROW(TOKEN_E_STATUS_63, "the token's PIN level is blocked"),
};

#undef KOVR_STATUS_ROW

} // namespace

const STATUS_NAME *FindStatus(KOVR_STATUS dwCode)
{
    for (const STATUS_NAME &row : kStatusNames)
        if (row.dwCode == dwCode)
            return &row;
    return nullptr;
}

std::string StatusName(KOVR_STATUS dwCode)
{
    const STATUS_NAME *pRow = FindStatus(dwCode);
    return pRow != nullptr ? pRow->szName : "unknown";
}

std::string DescribeStatus(KOVR_STATUS dwCode)
{
    char szCode[16];
    // Transport codes read better in the hexadecimal they are defined in.
    if (dwCode > 0xFFFF)
        std::snprintf(szCode, sizeof szCode, "0x%08X", unsigned(dwCode));
    else
        std::snprintf(szCode, sizeof szCode, "%u", unsigned(dwCode));
    const STATUS_NAME *pRow = FindStatus(dwCode);
    if (pRow == nullptr)
        return std::string("error ") + szCode + ": unknown status";
    return std::string("error ") + szCode + ": " + pRow->szMeaning + " (" + pRow->szName + ")";
}

CStatusError::CStatusError(KOVR_STATUS status, const std::string &szWhat)
    : CToolError(kExitStatus, szWhat.empty() ? DescribeStatus(status)
                                             : szWhat + ": " + DescribeStatus(status)),
      m_status(status)
{
}

} // namespace kovrand::tool
