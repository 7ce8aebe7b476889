// SPDX-License-Identifier: BSD-2-Clause
// The device table: tokens found among the HID interfaces, the slot that is
// open, the frame exchange and every token command.
#pragma once

#include <cstdint>
#include <string>

#include "device/named_lock.h"
#include "device/token_device.h"
#include "device/build_constants.h"
#include "device/token_report.h"
#include "platform/hid_services.h"

namespace kovrand::device {

constexpr int kMaxSlots = 32;
constexpr int kMaxInterfaces = 128;
constexpr int kMaxHmacMessage = 55;

struct TOKEN_SLOT {
    std::string szDevicePath; // kept whole, however long
    platform::HidHandle hDevice = 0;
    std::uint32_t dwTokenId = 0;   // first half of the serial XOR the second
    std::uint32_t dwSerialLow = 0; // second half of the serial
    std::uint16_t wVersion = 0;
    CNamedLock lock;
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

    // Enumeration and slots.
    std::uint32_t Enumerate(std::uint32_t *pdwSelected, int iSelectMode, int iIndex);
    // 0 and the open handle at *phDevice, 21, or TOKEN_E_NOT_FOUND.
    std::uint32_t OpenSlot(int iSelect, std::uint32_t dwSerialLow, std::uint32_t *pdwTokenId,
                           std::uint16_t *pwVersion, platform::HidHandle *phDevice);
    void CloseAll();
    void CloseCurrent();
    std::uint32_t CheckCaps(platform::HidHandle hDevice);
    static void NarrowString(std::uint8_t *pWideText);
    static std::uint32_t ParseHex8(const char *szText, std::size_t iStart);

    int GetDeviceCount() const { return m_nDevices; }
    const TOKEN_SLOT &GetSlot(int i) const { return m_Slots[i]; }
    int GetCurrentIndex() const { return m_iCurrent; }

    // The exchange.
    std::uint32_t Transact(const TOKEN_REPORT *pRequest, std::uint8_t *pReply);
    std::uint32_t SendReport(platform::HidHandle hDevice, const TOKEN_REPORT *pRequest);
    std::uint32_t ReceiveReport(platform::HidHandle hDevice, std::uint8_t *pReply);

    // Command functions.
    std::uint32_t GetRandom(std::int32_t *piValues);
    bool SetTokenFlag(std::uint8_t bValue);
    bool GetStatus(TOKEN_STATUS *pStatus);
    std::uint32_t ReadBlockCmd(std::uint8_t bArea, std::uint8_t bBlock, std::uint8_t *pBlock);
    std::uint32_t WriteBlockCmd(std::uint8_t bArea, std::uint8_t bBlock, const std::uint8_t *pBlock);
    std::uint32_t AreaControl(std::uint8_t bP1, std::uint8_t bP2);
    bool CreateKey(std::uint8_t bKind, std::uint8_t bFieldA, std::uint8_t bFieldB,
                   std::uint8_t bSlot, const std::uint8_t *pKey);
    bool UpdateKey(std::uint8_t bSlot, const std::uint8_t *pKey);
    bool DeleteKeyCmd(std::uint8_t bSlot);
    bool HmacMd5(std::uint8_t bSlot1, std::uint8_t bSlot2, const std::uint8_t *pMessage,
                 std::uint16_t wLength, std::uint8_t *pDigest);
    bool GetKeyTable(std::uint8_t *pTable);
    bool FindFreeKeySlot(std::uint8_t *pbSlot);
    std::uint32_t VerifyCode(std::uint8_t bLevel, const std::uint8_t *pCode);
    bool ChangeCode(std::uint8_t bLevel, const std::uint8_t *pCode);
    std::uint32_t ResetSecurity();
    bool TeaBlock(std::uint8_t bDirection, std::uint8_t bSlot, std::uint8_t *pBlock);
    bool SetTokenValue(const std::uint8_t *pValue);
    bool InitToken(const char *szCode1, const char *szCode2, int iConfig, int iCount1, int iCount2);

    // CTokenDevice.
    bool ReadBlock(std::uint8_t bArea, std::uint8_t bBlock, std::uint8_t *pBlock) override;
    bool WriteBlock(std::uint8_t bArea, std::uint8_t bBlock, const std::uint8_t *pBlock) override;
    bool WriteArea(std::uint8_t bArea, const std::uint8_t *pImage,
                   const std::uint8_t *pChanged) override;
    bool DeleteKey(std::uint8_t bSlot) override;
    int GetAreaCount() override { return kAreaCount; }
    int GetSecurityState() override;

private:
    // One command: builds the frame, exchanges it under the slot's lock and
    // copies iReplyLen reply data bytes to pReplyData whatever the result.
    std::uint32_t Command(std::uint8_t bCommand, std::uint8_t bP1, std::uint8_t bP2,
                          const std::uint8_t *pData, std::size_t iDataLen,
                          std::uint8_t *pReplyData = nullptr, std::size_t iReplyLen = 0);
    bool CurrentSlotOpen() const { return m_Slots[m_iCurrent].hDevice != 0; }
    void ClearSlot(TOKEN_SLOT &slot);

    platform::IHidServices &m_services;
    int m_nDevices = 0;
    TOKEN_SLOT m_Slots[kMaxSlots];
    int m_iCurrent = 0;
};

// The 8-byte code of a PIN: the first half of its MD5 digest.
void PinToCode(const void *pPin, std::size_t iPinLen, std::uint8_t *pCode);

} // namespace kovrand::device
