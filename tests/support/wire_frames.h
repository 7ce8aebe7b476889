// SPDX-License-Identifier: BSD-2-Clause
// Request frames of every token command, written out byte by byte from the
// command frame tables (the frame's fields, each command's P1, P2 and data
// bytes). The device tests compare what the library sends with them and
// the virtual token's tests feed them to the token, so that neither side's
// byte positions or check byte can drift with the other's. Nothing here is computed by the code
// under test: the codes are MD5 digests taken by hand, the check bytes XORed by hand.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kovrand::test::wire {

using WIRE_FRAME = std::array<std::uint8_t, 69>;
using PIN_CODE = std::array<std::uint8_t, 8>;

// The 69 bytes of a frame's text: hexadecimal bytes separated by spaces,
// "XX*N" for N copies of XX. A text that does not make exactly 69 bytes
// fails the calling test.
WIRE_FRAME FrameOf(std::string_view svText);

// PIN codes: the first 8 bytes of the MD5 digest of the PIN's text.
inline constexpr PIN_CODE kCode1111 = {0xB5, 0x9C, 0x67, 0xBF, 0x19, 0x6A, 0x47, 0x58};
inline constexpr PIN_CODE kCode2222 = {0x93, 0x4B, 0x53, 0x58, 0x00, 0xB1, 0xCB, 0xA8};
inline constexpr PIN_CODE kCode1234 = {0x81, 0xDC, 0x9B, 0xDB, 0x52, 0xD0, 0x4D, 0xC2};
// "1234" with its terminator, five bytes.
inline constexpr PIN_CODE kCode1234Nul = {0xBD, 0x32, 0xF0, 0xA9, 0xEC, 0x1A, 0x52, 0x58};
inline constexpr PIN_CODE kCodeOne = {0xF9, 0x7C, 0x5D, 0x29, 0x94, 0x1B, 0xFB, 0x1B};
inline constexpr PIN_CODE kCodeTwo = {0xB8, 0xA9, 0xF7, 0x15, 0xDB, 0xB6, 0x4F, 0xD5};
inline constexpr PIN_CODE kCodeU = {0x7B, 0x77, 0x4E, 0xFF, 0xE4, 0xA3, 0x49, 0xC6};
inline constexpr PIN_CODE kCodeA = {0x0C, 0xC1, 0x75, 0xB9, 0xC0, 0xF1, 0xB6, 0xA8};
inline constexpr PIN_CODE kCodeA2 = {0x69, 0x3A, 0x9F, 0xDD, 0x4C, 0x2F, 0xD0, 0x70};

// The frames. Each comment names the command function and the arguments
// that send it.

// GetRandom
inline constexpr const char *kGetRandom = "00 01 00 00" // report id, command, P1, P2
                                          " 00*64"
                                          " 01"; // check

// SetTokenFlag(1)
inline constexpr const char *kSetTokenFlag = "00 02 01 00" // report id, command, P1, P2
                                             " 00*64"
                                             " 03"; // check

// GetStatus, GetSecurityState
inline constexpr const char *kGetStatus = "00 04 00 00" // report id, command, P1, P2
                                          " 00*64"
                                          " 04"; // check

// ReadCommitted(2, 5)
inline constexpr const char *kReadCommitted = "00 05 02 05" // report id, command, P1, P2
                                              " 00*64"
                                              " 02"; // check

// OpenRewrite(3)
inline constexpr const char *kOpenRewrite = "00 07 03 00" // report id, command, P1, P2
                                            " 00*64"
                                            " 04"; // check

// StageBlock(7, bytes 01..40)
inline constexpr const char *kStageBlock =
    "00 06 00 07"                                      // report id, command, P1, P2
    " 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10" // the block
    " 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20"
    " 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30"
    " 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 40"
    " 41"; // check

// CompleteRewrite
inline constexpr const char *kCompleteRewrite = "00 07 00 01" // report id, command, P1, P2
                                                " 00*64"
                                                " 06"; // check

// CreateKey(2, 3, 3, 4, bytes 01..10): attribute 0xF5
inline constexpr const char *kCreateKey =
    "00 08 F5 04"                                      // report id, command, P1, P2
    " 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10" // the key
    " 00*48"
    " E9"; // check

// UpdateKey(4, bytes F0..FF)
inline constexpr const char *kUpdateKey =
    "00 09 00 04"                                      // report id, command, P1, P2
    " F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF" // the key
    " 00*48"
    " 0D"; // check

// EraseKeySlot(4)
inline constexpr const char *kEraseKeySlot = "00 0A 00 04" // report id, command, P1, P2
                                             " 00*64"
                                             " 0E"; // check

// HmacMd5(4, 4, "twenty bytes of text", 20)
inline constexpr const char *kHmacMd5 =
    "00 0B 04 04"                                      // report id, command, P1, P2
    " 74 77 65 6E 74 79 20 62 79 74 65 73 20 6F 66 20" // the message
    " 74 65 78 74"
    " 00*43"
    " 14"  // its length
    " 57"; // check

// GetKeyTable, FindFreeKeySlot
inline constexpr const char *kGetKeyTable = "00 0C 00 00" // report id, command, P1, P2
                                            " 00*64"
                                            " 0C"; // check

// VerifyCode(2, code of "2222")
inline constexpr const char *kVerifyCode = "00 0D 02 00"              // report id, command, P1, P2
                                           " 93 4B 53 58 00 B1 CB A8" // code of "2222"
                                           " 00*56"
                                           " 0E"; // check

// ChangeCode(1, code of "1234")
inline constexpr const char *kChangeCode = "00 0E 01 00"              // report id, command, P1, P2
                                           " 81 DC 9B DB 52 D0 4D C2" // code of "1234"
                                           " 10"                      // its XOR
                                           " 00*55"
                                           " 0F"; // check

// ResetSecurity
inline constexpr const char *kResetSecurity = "00 0F 00 00" // report id, command, P1, P2
                                              " 00*64"
                                              " 0F"; // check

// TeaBlock(1, 4, bytes 01..08)
inline constexpr const char *kTeaBlock = "00 15 01 04"              // report id, command, P1, P2
                                         " 01 02 03 04 05 06 07 08" // the block
                                         " 00*56"
                                         " 18"; // check

// SetTokenValue(bytes 11..18)
inline constexpr const char *kSetTokenValue = "00 16 00 00" // report id, command, P1, P2
                                              " 11 12 13 14 15 16 17 18" // the value
                                              " 00*56"
                                              " 1E"; // check

// InitToken("1111", "2222", 2, 3, 15)
inline constexpr const char *kInit1111 = "00 8D 4B D7"              // report id, command, P1, P2
                                         " A5"                      // marker
                                         " B5 9C 67 BF 19 6A 47 58" // code of "1111"
                                         " 9D"                      // its XOR
                                         " 93 4B 53 58 00 B1 CB A8" // code of "2222"
                                         " 01"                      // its XOR
                                         " 02"                      // configuration
                                         " 03 00 07"                // level 1: 3 tries, mask
                                         " 0F 7F FF"                // level 2: 15 tries, mask
                                         " 3C C3"                   // fixed bytes
                                         " 00*36"
                                         " C2"; // check

// InitToken("one", "two", 3, 4, 15)
inline constexpr const char *kInitOneTwo = "00 8D 4B D7"              // report id, command, P1, P2
                                           " A5"                      // marker
                                           " F9 7C 5D 29 94 1B FB 1B" // code of "one"
                                           " 9E"                      // its XOR
                                           " B8 A9 F7 15 DB B6 4F D5" // code of "two"
                                           " 04"                      // its XOR
                                           " 03"                      // configuration
                                           " 04 00 0F"                // level 1: 4 tries, mask
                                           " 0F 7F FF"                // level 2: 15 tries, mask
                                           " 3C C3"                   // fixed bytes
                                           " 00*36"
                                           " CC"; // check

// InitToken("u", "a", 2, 3, 3)
inline constexpr const char *kInitUA = "00 8D 4B D7"              // report id, command, P1, P2
                                       " A5"                      // marker
                                       " 7B 77 4E FF E4 A3 49 C6" // code of "u"
                                       " 75"                      // its XOR
                                       " 0C C1 75 B9 C0 F1 B6 A8" // code of "a"
                                       " 2E"                      // its XOR
                                       " 02"                      // configuration
                                       " 03 00 07"                // level 1: 3 tries, mask
                                       " 03 00 07"                // level 2: 3 tries, mask
                                       " 3C C3"                   // fixed bytes
                                       " 00*36"
                                       " 49"; // check

// InitToken("u2", "a2", 4, 5, 5)
inline constexpr const char *kInitU2A2 = "00 8D 4B D7"              // report id, command, P1, P2
                                         " A5"                      // marker
                                         " 27 0C 1B 08 4F 3F 14 6E" // code of "u2"
                                         " 32"                      // its XOR
                                         " 69 3A 9F DD 4C 2F D0 70" // code of "a2"
                                         " D2"                      // its XOR
                                         " 04"                      // configuration
                                         " 05 00 1F"                // level 1: 5 tries, mask
                                         " 05 00 1F"                // level 2: 5 tries, mask
                                         " 3C C3"                   // fixed bytes
                                         " 00*36"
                                         " 4F"; // check

} // namespace kovrand::test::wire
