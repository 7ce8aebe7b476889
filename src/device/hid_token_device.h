// SPDX-License-Identifier: BSD-2-Clause
// The device: the table of tokens found among the HID interfaces
// (device_table.cpp), the frame exchange with the open one
// (token_exchange.cpp), every token command (token_commands.cpp,
// init_frame.cpp) and the area rewrite that the file system writes memory
// with (area_rewrite.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "device/build_constants.h"
#include "device/command_result.h"
#include "device/token_device.h"
#include "device/token_report.h"
#include "platform/hid_services.h"

namespace kovrand::device {

constexpr int kMaxTokens = 32;
constexpr int kMaxInterfaces = 128;
constexpr int kMaxHmacMessage = 55;

// One token the scan found.
struct TOKEN_ENTRY {
    std::string szDevicePath; // kept whole, however long
    platform::HidHandle hDevice = 0;
    std::uint32_t dwTokenId = 0;   // first half of the serial XOR the second
    std::uint32_t dwSerialLow = 0; // second half of the serial
    std::uint16_t wVersion = 0;
};

// What command 4 reports.
struct TOKEN_STATUS {
    std::uint8_t abInfo[4];
    std::uint8_t bSecurityState;
    std::uint32_t dwConfig;
};

// Selection modes of Enumerate.
constexpr int kSelectFirst = 1;

class CHidTokenDevice : public CTokenDevice {
public:
    // Works through the platform that is current when the table is made.
    CHidTokenDevice();
    explicit CHidTokenDevice(platform::IHidServices &services);
    ~CHidTokenDevice() override = default;
    CHidTokenDevice(const CHidTokenDevice &) = delete;
    CHidTokenDevice &operator=(const CHidTokenDevice &) = delete;

    // The device table.
    std::uint32_t Enumerate(std::uint32_t *pdwSelected, int iSelectMode, int iIndex);
    // 0 and the open handle at *phDevice, 21, or TOKEN_E_NOT_FOUND.
    std::uint32_t OpenToken(int iSelect, std::uint32_t dwSerialLow, std::uint32_t *pdwTokenId,
                            std::uint16_t *pwVersion, platform::HidHandle *phDevice);
    void CloseAll();
    void CloseCurrent();
    std::uint32_t CheckCaps(platform::HidHandle hDevice);
    static void NarrowString(std::uint8_t *pWideText);
    static std::uint32_t ParseHex8(const char *szText, std::size_t iStart);

    int GetDeviceCount() const { return m_nDevices; }
    const TOKEN_ENTRY &GetEntry(int i) const { return m_Entries[i]; }
    int GetCurrentIndex() const { return m_iCurrent; }

    // The exchange with the open token.
    std::uint32_t Transact(const TOKEN_REPORT *pRequest, std::uint8_t *pReply);
    std::uint32_t SendReport(platform::HidHandle hDevice, const TOKEN_REPORT *pRequest);
    std::uint32_t ReceiveReport(platform::HidHandle hDevice, std::uint8_t *pReply);

    // Command functions, one per token command.
    COMMAND_RESULT GetRandom(std::int32_t *piValues);
    COMMAND_RESULT SetTokenFlag(std::uint8_t bValue);
    COMMAND_RESULT GetStatus(TOKEN_STATUS *pStatus);
    // Command 5: a block of committed memory, whatever rewrite is open.
    COMMAND_RESULT ReadCommitted(std::uint8_t bArea, std::uint8_t bBlock, std::uint8_t *pBlock);
    // Command 7 (area, 0), command 6 (0, block), command 7 (0, 1).
    COMMAND_RESULT OpenRewrite(std::uint8_t bArea);
    COMMAND_RESULT StageBlock(std::uint8_t bBlock, const std::uint8_t *pBlock);
    COMMAND_RESULT CompleteRewrite();
    COMMAND_RESULT CreateKey(std::uint8_t bKind, std::uint8_t bFieldA, std::uint8_t bFieldB,
                             std::uint8_t bSlot, const std::uint8_t *pKey);
    COMMAND_RESULT UpdateKey(std::uint8_t bSlot, const std::uint8_t *pKey);
    // Command 10 sent at once, past any write-back (DeleteKey goes through it).
    COMMAND_RESULT EraseKeySlot(std::uint8_t bSlot);
    COMMAND_RESULT HmacMd5(std::uint8_t bSlot1, std::uint8_t bSlot2, const std::uint8_t *pMessage,
                           std::uint16_t wLength, std::uint8_t *pDigest);
    COMMAND_RESULT GetKeyTable(std::uint8_t *pTable);
    COMMAND_RESULT FindFreeKeySlot(std::uint8_t *pbSlot);
    COMMAND_RESULT VerifyCode(std::uint8_t bLevel, const std::uint8_t *pCode);
    COMMAND_RESULT ChangeCode(std::uint8_t bLevel, const std::uint8_t *pCode);
    COMMAND_RESULT ResetSecurity();
    COMMAND_RESULT TeaBlock(std::uint8_t bDirection, std::uint8_t bSlot, std::uint8_t *pBlock);
    COMMAND_RESULT SetTokenValue(const std::uint8_t *pValue);
    COMMAND_RESULT InitToken(const char *szCode1, const char *szCode2, int iConfig, int iCount1,
                             int iCount2);

    // CTokenDevice: the file system's operations.
    bool ReadBlock(std::uint8_t bArea, std::uint8_t bBlock, std::uint8_t *pBlock) override;
    bool WriteBlock(std::uint8_t bArea, std::uint8_t bBlock, const std::uint8_t *pBlock) override;
    AreaWrite WriteArea(std::uint8_t bArea, const std::uint8_t *pImage,
                        const std::uint8_t *pChanged, std::uint8_t *pArea) override;
    bool DeleteKey(std::uint8_t bSlot) override;
    int GetAreaCount() override { return kAreaCount; }
    int GetSecurityState() override;

private:
    // One command: builds the request, exchanges it and copies iReplyLen
    // reply data bytes to pReplyData whatever the result; both frames are
    // wiped before it returns.
    COMMAND_RESULT Command(std::uint8_t bCommand, std::uint8_t bP1, std::uint8_t bP2,
                           const std::uint8_t *pData, std::size_t iDataLen,
                           std::uint8_t *pReplyData = nullptr, std::size_t iReplyLen = 0);
    bool CurrentTokenOpen() const { return m_Entries[m_iCurrent].hDevice != 0; }
    static void ClearEntry(TOKEN_ENTRY &entry);

    platform::IHidServices &m_services;
    // The two frames of the command being exchanged. They belong to the
    // device, not to the stack, so that a test can see what a command left
    // in them: nothing, since requests carry codes and keys.
    TOKEN_REPORT m_Request = {};
    std::uint8_t m_abReply[platform::kFeatureBufferSize] = {};
    int m_nDevices = 0;
    TOKEN_ENTRY m_Entries[kMaxTokens]; // the last array: see the table's bound test
    int m_iCurrent = 0;
};

// The 8-byte code of a PIN: the first half of its MD5 digest.
void PinToCode(const void *pPin, std::size_t iPinLen, std::uint8_t *pCode);

} // namespace kovrand::device
