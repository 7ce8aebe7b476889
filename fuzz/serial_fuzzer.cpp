// SPDX-License-Identifier: BSD-2-Clause
// Recognising tokens among HID interfaces that report anything: the serial
// number parser ParseHex8 against its definition, NarrowString over a full
// buffer with no terminator, and the enumeration and opening of up to four
// virtual interfaces (identities, feature lengths, raw product and serial
// strings, failures at every step) through the device table and through
// kovr_OpenDevice. Every handle, list and preparsed block must be released.
//
// Input: a flags byte for the parser, 16 serial characters, then per
// interface a flags word, a feature length, and product and serial strings
// (a length byte and that many raw bytes each).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/hid_token_device.h"
#include "emulator/virtual_hid_platform.h"
#include "kovrandapi.h"
#include "support/fuzz_input.h"

using namespace kovrand;
using device::CHidTokenDevice;

namespace {

[[noreturn]] void Fail(const char *szWhat)
{
    std::fprintf(stderr, "%s\n", szWhat);
    std::abort();
}

// ParseHex8 as defined: exactly the 8 characters from iStart; a character
// that is not a hexadecimal digit, the terminator and positions past the end
// of the text are passed over without shifting.
std::uint32_t ReferenceHex8(const char *szText, std::size_t iStart)
{
    const std::size_t iLength = std::strlen(szText);
    std::uint32_t dwValue = 0;
    for (std::size_t i = iStart; i < iStart + 8; ++i) {
        if (i >= iLength)
            continue;
        const char c = szText[i];
        int iDigit = -1;
        if (c >= '0' && c <= '9')
            iDigit = c - '0';
        else if (c >= 'a' && c <= 'f')
            iDigit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            iDigit = c - 'A' + 10;
        if (iDigit >= 0)
            dwValue = dwValue * 16 + std::uint32_t(iDigit);
    }
    return dwValue;
}

emulator::INTERFACE_SETUP Interface(fuzz::CFuzzInput &input)
{
    emulator::INTERFACE_SETUP setup = emulator::INTERFACE_SETUP::TokenIdentity();
    const std::uint16_t wFlags = input.Word();
    const std::uint16_t wLength = input.Word();
    const std::vector<std::uint8_t> product = input.Bytes(input.Byte());
    const std::vector<std::uint8_t> serial = input.Bytes(input.Byte());
    setup.faults.bPathReadFails = (wFlags & 0x0001) != 0;
    if ((wFlags & 0x0002) != 0)
        setup.faults.iReportedPathSize = platform::kDetailBufferSize + 1;
    if ((wFlags & 0x000C) == 0x0004)
        setup.faults.bHeldElsewhere = true;
    else if ((wFlags & 0x000C) == 0x0008)
        setup.faults.bOpenFails = true;
    setup.faults.bAttributesFail = (wFlags & 0x0010) != 0;
    if ((wFlags & 0x0020) != 0)
        setup.wVendorId = wLength; // a foreign device
    setup.faults.bPreparsedFails = (wFlags & 0x0040) != 0;
    setup.faults.bCapsFails = (wFlags & 0x0080) != 0;
    setup.faults.bFreePreparsedFails = (wFlags & 0x0100) != 0;
    if ((wFlags & 0x0200) != 0)
        setup.wFeatureLength = wLength;
    setup.faults.bProductStringFails = (wFlags & 0x0400) != 0;
    if ((wFlags & 0x0800) != 0)
        setup.vecRawProduct = product;
    setup.faults.bSerialStringFails = (wFlags & 0x1000) != 0;
    if ((wFlags & 0x2000) != 0)
        setup.vecRawSerial = serial;
    else
        setup.strSerial.assign(serial.begin(), serial.end());
    setup.wVersion = wLength;
    return setup;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t iSize)
{
    fuzz::CFuzzInput input(pData, iSize);

    // The parser, on text that may be shorter than its window.
    const std::uint8_t bParser = input.Byte();
    std::vector<std::uint8_t> serialText = input.Bytes(16);
    serialText.push_back(0);
    const char *szSerial = reinterpret_cast<const char *>(serialText.data());
    for (const std::size_t iStart : {std::size_t(0), std::size_t(8), std::size_t(bParser % 20)})
        if (CHidTokenDevice::ParseHex8(szSerial, iStart) != ReferenceHex8(szSerial, iStart))
            Fail("ParseHex8 differs from its definition");

    // Narrowing a buffer that holds no terminator at all.
    std::uint8_t abWide[platform::kStringBufferSize];
    std::memset(abWide, 'A', sizeof abWide);
    input.CopyTo(abWide, bParser & 0x80 ? sizeof abWide : 0);
    CHidTokenDevice::NarrowString(abWide);

    emulator::CVirtualHidPlatform services;
    services.EnableHandleChecks(true);
    const int nInterfaces = 1 + (bParser >> 5 & 3);
    for (int i = 0; i < nInterfaces; ++i)
        services.AddInterface(Interface(input));
    services.SetListFails((bParser & 0x10) != 0);
    services.SetReplyHook([](const std::uint8_t *, std::uint8_t *pReply) {
        pReply[1] = 0x5A; // a token that answers: the open-time load may go on
        return true;
    });

    {
        CHidTokenDevice table(services);
        for (int iMode = 1; iMode <= 3; ++iMode)
            for (int iIndex = -1; iIndex <= nInterfaces; ++iIndex) {
                std::uint32_t dwSelected = 0;
                table.Enumerate(&dwSelected, iMode, iIndex);
                if (table.GetDeviceCount() < 0 || table.GetDeviceCount() > device::kMaxTokens)
                    Fail("the slot count left its range");
                for (const int iSelect : {1, 2, -1, 0}) {
                    std::uint32_t dwTokenId = dwSelected ^ 0x88888888u;
                    std::uint16_t wVersion = 0;
                    platform::HidHandle hDevice = 0;
                    if (table.OpenToken(iSelect, dwSelected, &dwTokenId, &wVersion, &hDevice) ==
                            0 &&
                        hDevice == 0)
                        Fail("a slot opened without a handle");
                    table.CloseAll();
                }
            }
        table.CloseAll();
    }
    services.CheckAllReleased();

    {
        platform::ScopedHidServices scope(services);
        KOVR_CONTEXT pContext = nullptr;
        if (kovr_CreateContext(&pContext, 0, 0) == KOVR_OK) {
            for (const std::int32_t iMode : {1, 0, 3, 0})
                kovr_OpenDevice(pContext, iMode, 0);
            kovr_CloseDevice(pContext);
            kovr_DeleteContext(pContext);
        }
    }
    services.CheckAllReleased();
    return 0;
}
