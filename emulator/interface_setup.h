// SPDX-License-Identifier: BSD-2-Clause
// What an interface of the virtual HID platform is made of: its identity,
// the ways it misbehaves during the enumeration and the open, and the
// options of a virtual token put on the platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/build_constants.h"
#include "emulator/token_state.h"
#include "emulator/virtual_token.h"
#include "platform/hid_services.h"

namespace kovrand::emulator {

using InterfaceId = std::size_t; // position in the order of adding
using TokenPtr = std::shared_ptr<CVirtualToken>;

// Ways an interface can misbehave during the enumeration and the open.
struct INTERFACE_FAULTS {
    bool bPathReadFails = false;       // GetInterfacePath fails
    std::size_t iReportedPathSize = 0; // what GetInterfacePathSize says; 0: the real size
    bool bHeldElsewhere = false;       // another program has it open: SharingViolation
    bool bOpenFails = false;           // open fails otherwise
    bool bAttributesFail = false;
    bool bPreparsedFails = false;
    bool bCapsFails = false;
    bool bFreePreparsedFails = false;
    bool bProductStringFails = false;
    bool bSerialStringFails = false;
};

// An interface that is not a virtual token (its exchanges fail).
struct INTERFACE_SETUP {
    std::string strPath; // empty: the platform names it
    std::uint16_t wVendorId = 0x046D;
    std::uint16_t wProductId = 0xC52B;
    std::uint16_t wVersion = 0x0100;
    std::uint16_t wFeatureLength = 0;
    platform::HidUsage usage = {0x01, 0x06}; // a keyboard's
    std::string strProduct = "USB Receiver";
    std::string strSerial;
    // Bytes the product or serial string call copies as they are, in place
    // of the UTF-16 form of strProduct or strSerial: cut at the caller's
    // buffer, not necessarily terminated, the rest of the buffer zero.
    std::optional<std::vector<std::uint8_t>> vecRawProduct;
    std::optional<std::vector<std::uint8_t>> vecRawSerial;
    INTERFACE_FAULTS faults;

    // A few interfaces the enumeration must cope with.
    static INTERFACE_SETUP Foreign();       // other vendor and product
    static INTERFACE_SETUP ShortReports();  // token ids and product, 64-byte feature reports
    static INTERFACE_SETUP WrongProduct();  // token ids and length, another product string
    static INTERFACE_SETUP HeldElsewhere(); // a foreign interface another program holds
    static INTERFACE_SETUP OpenFails();     // a foreign interface that cannot be opened
    static INTERFACE_SETUP LongDetail();    // GetInterfacePathSize reports more than 4096 bytes
    // The identity of a token (ids, product, report length, this serial),
    // to be answered by a reply hook.
    static INTERFACE_SETUP TokenIdentity(const std::string &strSerial = kDefaultSerial);
};

enum class TokenMemory {
    Formatted, // an empty file system in area 1, as from the factory
    Blank,     // every memory byte 0xFF
};

// The top-level collection of a token: one vendor-defined usage.
constexpr platform::HidUsage kTokenUsage = {0xFF00, 0x01};

struct TOKEN_OPTIONS {
    std::string strSerial; // empty: the platform's next default serial
    std::uint16_t wVersion = kDefaultVersion;
    std::uint16_t wVendorId = device::kTokenVendorId;
    std::uint16_t wProductId = device::kTokenProductId;
    std::string strProduct = device::kTokenProductString;
    std::uint16_t wFeatureLength = platform::kFeatureBufferSize;
    std::array<std::uint8_t, 4> abInfo = TOKEN_IDENTITY{}.abInfo;
    TokenMemory eMemory = TokenMemory::Formatted;
    // Backs the token by this image file: an existing image is loaded (its
    // own identity and contents win over the options), a missing one is
    // created from the options. Empty: the token lives in memory.
    std::string strImagePath;
    std::optional<std::uint64_t> qwRandomSeed; // deterministic command 1
    std::string strPath;                       // empty: the platform names it
};

} // namespace kovrand::emulator
