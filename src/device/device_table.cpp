// SPDX-License-Identifier: BSD-2-Clause
// The device table: the scan of the HID interfaces for tokens, and opening
// and closing the one a context uses.
#include "device/hid_token_device.h"

#include <cstring>

#include "crypto/hex.h"
#include "kovrandapi.h"

namespace kovrand::device {

using platform::HidHandle;
using platform::OpenOutcome;

namespace {

// What the scan looks for, so that a platform can leave other devices alone.
constexpr platform::HidAttributes kTokenIds = {kTokenVendorId, kTokenProductId, 0};

} // namespace

CHidTokenDevice::CHidTokenDevice() : CHidTokenDevice(platform::CurrentHidServices()) {}

CHidTokenDevice::CHidTokenDevice(platform::IHidServices &services) : m_services(services) {}

// Forgets the handle without closing it, so CloseAll closes every entry before it clears any.
void CHidTokenDevice::ClearEntry(TOKEN_ENTRY &entry)
{
    entry.szDevicePath.clear();
    entry.hDevice = 0;
    entry.dwTokenId = 0;
    entry.dwSerialLow = 0;
    entry.wVersion = 0;
}

// Turns two-byte characters into a C string in place by keeping the low byte of each pair: 41 00
// 42 00 00 00 becomes 41 42 00. The write index never passes the read index 2 * i, so no character
// is lost before it is read.
void CHidTokenDevice::NarrowString(std::uint8_t *pWideText)
{
    for (std::size_t i = 0; i < platform::kStringBufferSize / 2; ++i) {
        pWideText[i] = pWideText[2 * i];
        if (pWideText[i] == 0)
            break;
    }
}

// Reads up to eight characters from iStart as hex. A text that ends earlier gives the value of the
// digits it has, and one that ends before iStart gives 0.
std::uint32_t CHidTokenDevice::ParseHex8(const char *szText, std::size_t iStart)
{
    const std::size_t iLength = std::strlen(szText);
    std::uint32_t dwValue = 0;
    for (std::size_t i = iStart; i < iStart + 8 && i < iLength; ++i) {
        const int iDigit = crypto::HexDigitValue(szText[i]);
        // A character that is no hex digit still uses up one of the eight positions, so "12G4"
        // gives 0x124.
        if (iDigit < 0)
            continue; // skipped without shifting
        dwValue = dwValue * 16 + std::uint32_t(iDigit);
    }
    return dwValue;
}

std::uint32_t CHidTokenDevice::CheckCaps(HidHandle hDevice)
{
    platform::HidPreparsed preparsed = 0;
    if (!m_services.GetPreparsedData(hDevice, &preparsed))
        return TOKEN_E_PREPARSED_DATA;
    std::uint32_t dwResult = 0;
    std::uint16_t wFeatureLength = 0;
    if (!m_services.GetFeatureReportLength(preparsed, &wFeatureLength))
        dwResult = TOKEN_E_CAPS;
    else if (wFeatureLength != platform::kFeatureBufferSize)
        dwResult = TOKEN_E_NOT_TOKEN;
    // The preparsed data is released whatever the length check found, and a failed release
    // replaces that check's result.
    if (!m_services.FreePreparsedData(preparsed))
        dwResult = TOKEN_E_FREE_PREPARSED;
    return dwResult;
}

// Rebuilds the table from nothing, which also closes a token opened earlier. The result is a scan
// error if one is left at the end, otherwise the number of tokens found.
std::uint32_t CHidTokenDevice::Enumerate(std::uint32_t *pdwSelected, int iSelectMode, int iIndex)
{
    CloseAll();
    std::uint32_t dwScan = 0;

    const platform::HidList list = m_services.GetInterfaceList();
    if (list == 0) {
        dwScan = TOKEN_E_DEVICE_LIST;
    } else {
        std::string strPath;
        std::uint8_t abString[platform::kStringBufferSize];
        for (int i = 0; i < kMaxInterfaces && m_nDevices < kMaxTokens; ++i) {
            if (!m_services.EnumInterface(list, std::uint32_t(i))) {
                // At the end of the list, one accepted token is enough to drop the errors that
                // other interfaces left behind.
                if (m_nDevices > 0)
                    dwScan = 0;
                break;
            }
            std::size_t iSize = 0;
            m_services.GetInterfacePathSize(list, std::uint32_t(i), &iSize);
            if (iSize > platform::kDetailBufferSize) {
                dwScan = TOKEN_E_DETAIL_TOO_LONG;
                break;
            }
            char szDetail[platform::kDetailBufferSize] = {};
            if (!m_services.GetInterfacePath(list, std::uint32_t(i), szDetail, sizeof szDetail)) {
                dwScan = TOKEN_E_INTERFACE_DETAIL;
                continue;
            }
            szDetail[platform::kDetailBufferSize - 1] = 0;

            // The candidate is examined in the first unused entry. It joins the table only when
            // m_nDevices is incremented, so after a rejection the next interface reuses the entry.
            TOKEN_ENTRY &entry = m_Entries[m_nDevices];
            HidHandle hDevice = 0;
            const OpenOutcome outcome = m_services.OpenToExamine(szDetail, kTokenIds, &hDevice);
            if (outcome == OpenOutcome::SharingViolation) {
                // This exit bypasses the common release at the end, so it frees the list itself;
                // *pdwSelected stays as the caller set it.
                m_services.DestroyInterfaceList(list);
                return KOVR_E_IN_USE;
            }
            if (outcome != OpenOutcome::Opened) {
                dwScan = TOKEN_E_OPEN_FAILED;
                continue;
            }
            entry.hDevice = hDevice;

            // Every interface that is not accepted is closed before the next.
            auto reject = [&](std::uint32_t dwReason) {
                if (dwReason != 0)
                    dwScan = dwReason;
                m_services.Close(hDevice);
                entry.hDevice = 0;
            };

            platform::HidAttributes attributes;
            if (!m_services.GetAttributes(hDevice, &attributes) ||
                attributes.wVendorId != kTokenVendorId ||
                attributes.wProductId != kTokenProductId) {
                reject(0); // a foreign device leaves the scan result alone
                continue;
            }
            if (const std::uint32_t dwCaps = CheckCaps(hDevice); dwCaps != 0) {
                reject(dwCaps);
                continue;
            }
            std::memset(abString, 0, sizeof abString);
            if (!m_services.GetProductString(hDevice, abString, sizeof abString)) {
                reject(TOKEN_E_PRODUCT_STRING);
                continue;
            }
            NarrowString(abString);
            if (std::strcmp(reinterpret_cast<const char *>(abString), kTokenProductString) != 0) {
                reject(TOKEN_E_NOT_TOKEN);
                continue;
            }
            std::memset(abString, 0, sizeof abString);
            if (!m_services.GetSerialNumberString(hDevice, abString, sizeof abString)) {
                reject(TOKEN_E_SERIAL_STRING);
                continue;
            }
            NarrowString(abString);
            abString[sizeof abString - 1] = 0;

            const char *szSerial = reinterpret_cast<const char *>(abString);
            // The low serial is characters 8 to 15, and the token id is the first eight XORed with
            // it: "0000001200000034" gives serial 0x34 and id 0x12 ^ 0x34 = 0x26.
            entry.dwSerialLow = ParseHex8(szSerial, 8);
            entry.dwTokenId = ParseHex8(szSerial, 0) ^ entry.dwSerialLow;
            entry.wVersion = attributes.wVersion;
            entry.szDevicePath = szDetail;
            // An accepted token is closed too; the table keeps its path, by which OpenToken opens
            // it again for exclusive use.
            m_services.Close(hDevice);
            entry.hDevice = 0;
            ++m_nDevices;
        }
    }

    // With no token found, entry 0 is still cleared and the first-token mode yields 0. In the
    // other mode an index outside the table leaves *pdwSelected unchanged.
    if (iSelectMode == kSelectFirst)
        *pdwSelected = m_Entries[0].dwSerialLow;
    else if (iIndex >= 0 && iIndex < m_nDevices)
        *pdwSelected = m_Entries[iIndex].dwSerialLow;

    if (list != 0)
        m_services.DestroyInterfaceList(list);
    return dwScan != 0 ? dwScan : std::uint32_t(m_nDevices);
}

// Picks an entry from the last scan and opens it exclusively. *pdwTokenId is input when iSelect is
// -1, and is set to the entry's id before the open is tried.
std::uint32_t CHidTokenDevice::OpenToken(int iSelect, std::uint32_t dwSerialLow,
                                         std::uint32_t *pdwTokenId, std::uint16_t *pwVersion,
                                         HidHandle *phDevice)
{
    if (m_nDevices == 0)
        return TOKEN_E_NOT_FOUND;
    int iFound = -1, iCount = 0;
    for (int i = 0; i < m_nDevices && iFound < 0; ++i) {
        if (iSelect > 0) {
            // A positive iSelect counts matches of the serial: with 2 and matches at entries 0 and
            // 3, entry 3 is taken.
            if (m_Entries[i].dwSerialLow == dwSerialLow && ++iCount == iSelect)
                iFound = i;
        } else if (iSelect == -1) {
            if (m_Entries[i].dwTokenId == *pdwTokenId)
                iFound = i;
        } else {
            // Zero, or a negative value other than -1, takes the first token.
            iFound = 0;
        }
    }
    if (iFound < 0)
        return TOKEN_E_NOT_FOUND;

    TOKEN_ENTRY &entry = m_Entries[iFound];
    *pdwTokenId = entry.dwTokenId;
    HidHandle hDevice = 0;
    const OpenOutcome outcome = m_services.OpenExclusive(entry.szDevicePath.c_str(), &hDevice);
    if (outcome != OpenOutcome::Opened) {
        // For an entry with a nonzero serial, every failed open is reported as in use; the
        // not-found result is left for a zero serial without a sharing violation.
        if (entry.dwSerialLow != 0 || outcome == OpenOutcome::SharingViolation)
            return KOVR_E_IN_USE;
        return TOKEN_E_NOT_FOUND;
    }
    // The current entry changes only after a successful open, so CloseCurrent acts on the token
    // opened last.
    entry.hDevice = hDevice;
    m_iCurrent = iFound;
    *pwVersion = entry.wVersion;
    *phDevice = hDevice;
    return 0;
}

void CHidTokenDevice::CloseCurrent()
{
    TOKEN_ENTRY &entry = m_Entries[m_iCurrent];
    if (entry.hDevice != 0) {
        m_services.Close(entry.hDevice);
        entry.hDevice = 0;
    }
}

void CHidTokenDevice::CloseAll()
{
    // CloseCurrent works on m_iCurrent, so the loop moves that index through the whole table,
    // unused entries included; their zero handles are skipped.
    for (int i = 0; i < kMaxTokens; ++i) {
        m_iCurrent = i;
        CloseCurrent();
    }
    for (TOKEN_ENTRY &entry : m_Entries)
        ClearEntry(entry);
    m_nDevices = 0;
    m_iCurrent = 0;
}

} // namespace kovrand::device
