// SPDX-License-Identifier: BSD-2-Clause
#include "device/hid_token_device.h"

#include <cstring>

#include "crypto/hex.h"
#include "crypto/md5.h"
#include "crypto/secure_wipe.h"
#include "kovrandapi.h"

namespace kovrand::device {

using platform::HidHandle;
using platform::OpenOutcome;

namespace {

// What the scan looks for, so that a platform can leave other devices alone.
constexpr platform::HidAttributes kTokenIds = {kTokenVendorId, kTokenProductId, 0};

} // namespace

CHidTokenDevice::CHidTokenDevice() : CHidTokenDevice(platform::CurrentHidServices()) {}

// Prepares the locks once for the life of the object; later scans refill the slots but leave the
// locks as they are.
CHidTokenDevice::CHidTokenDevice(platform::IHidServices &services) : m_services(services)
{
    // Each slot's lock is named by the prefix and the slot number in two
    // digits; written by hand, since formatting 32 names took most of the
    // time of opening a token.
    static_assert(kMaxSlots <= 100);
    char szName[] = "KovraND_MUTEX00";
    // The array size counts the terminating zero, so the tens digit sits three from the end: slot
    // 7 ends in "07" and slot 12 in "12". The assertion above keeps the number within two digits.
    constexpr std::size_t kTens = sizeof szName - 3;
    for (int i = 0; i < kMaxSlots; ++i) {
        szName[kTens] = char('0' + i / 10);
        szName[kTens + 1] = char('0' + i % 10);
        m_Slots[i].lock.Create(szName);
        ClearSlot(m_Slots[i]);
    }
}

// Resets what a scan or an open stored, but not the lock, which is created once in the
// constructor. The handle is dropped without being closed, so it must be closed beforehand.
void CHidTokenDevice::ClearSlot(TOKEN_SLOT &slot)
{
    slot.szDevicePath.clear();
    slot.hDevice = 0;
    slot.dwTokenId = 0;
    slot.dwSerialLow = 0;
    slot.wVersion = 0;
}

// ------------------------------------------------------------ enumeration

void CHidTokenDevice::NarrowString(std::uint8_t *pWideText)
{
    // Keeps the low byte of each two-byte character and stops after copying the terminator.
    // Working forwards is what makes it possible in place: byte i is written after it was read, as
    // 2 * i is never below i.
    for (std::size_t i = 0; i < platform::kStringBufferSize / 2; ++i) {
        pWideText[i] = pWideText[2 * i];
        if (pWideText[i] == 0)
            break;
    }
}

// Converts at most eight characters, the first being the most significant digit. Both bounds are
// checked, so a short serial string is never read past its terminator.
std::uint32_t CHidTokenDevice::ParseHex8(const char *szText, std::size_t iStart)
{
    const std::size_t iLength = std::strlen(szText);
    std::uint32_t dwValue = 0;
    for (std::size_t i = iStart; i < iStart + 8 && i < iLength; ++i) {
        const int iDigit = crypto::HexDigitValue(szText[i]);
        if (iDigit < 0)
            continue; // skipped without shifting
        // Eight digits fill the 32 bits exactly, so nothing is shifted out.
        dwValue = dwValue * 16 + std::uint32_t(iDigit);
    }
    return dwValue;
}

// Accepts a device whose feature report length equals kFeatureBufferSize, the size SendReport and
// ReceiveReport use for each transfer. Returns 0 or the reason for refusal.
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
    // Reached on success and on a failed check alike, so that the preparsed data is not leaked; a
    // failure here takes precedence over the earlier result.
    if (!m_services.FreePreparsedData(preparsed))
        dwResult = TOKEN_E_FREE_PREPARSED;
    return dwResult;
}

// Fills m_Slots from the front with the tokens it accepts, each identified by USB ids, report
// length and product string in turn. Handles are held only during the examination. Callers get
// either an error code or the token count, in the same return value.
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
        for (int i = 0; i < kMaxInterfaces && m_nDevices < kMaxSlots; ++i) {
            if (!m_services.EnumInterface(list, std::uint32_t(i))) {
                // Errors from interfaces passed over matter only if no token was found by the end
                // of the list.
                if (m_nDevices > 0)
                    dwScan = 0;
                break;
            }
            // Starts at 0 because the result of the size query is not checked; the path query
            // below decides whether the interface can be used.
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

            // Slots below m_nDevices hold accepted tokens; this one is scratch until the increment
            // at the bottom of the loop, so rejected interfaces leave no gaps.
            TOKEN_SLOT &slot = m_Slots[m_nDevices];
            HidHandle hDevice = 0;
            const OpenOutcome outcome = m_services.OpenToExamine(szDetail, kTokenIds, &hDevice);
            // Somebody else holding a device ends the whole scan, not just this interface. The
            // list must be released here, since the release after the loop is not reached.
            if (outcome == OpenOutcome::SharingViolation) {
                m_services.DestroyInterfaceList(list);
                return KOVR_E_IN_USE;
            }
            if (outcome != OpenOutcome::Opened) {
                dwScan = TOKEN_E_OPEN_FAILED;
                continue;
            }
            slot.hDevice = hDevice;

            // Every interface that is not accepted is closed before the next.
            auto reject = [&](std::uint32_t dwReason) {
                // A reason of 0 keeps an earlier error, so unrelated HID devices neither raise nor
                // hide one.
                if (dwReason != 0)
                    dwScan = dwReason;
                m_services.Close(hDevice);
                slot.hDevice = 0;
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
            // Clearing the buffer keeps characters of the previous interface's strings out of this
            // comparison.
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
            // Ensures that the strlen in ParseHex8 stops inside the buffer.
            abString[sizeof abString - 1] = 0;

            const char *szSerial = reinterpret_cast<const char *>(abString);
            // The order matters, as the id is computed from the low serial: with halves 0x12 and
            // 0x34 the serial is 0x34 and the id 0x26.
            slot.dwSerialLow = ParseHex8(szSerial, 8);
            slot.dwTokenId = ParseHex8(szSerial, 0) ^ slot.dwSerialLow;
            slot.wVersion = attributes.wVersion;
            slot.szDevicePath = szDetail;
            m_services.Close(hDevice);
            slot.hDevice = 0;
            ++m_nDevices;
        }
    }

    // Slot 0 was cleared by CloseAll, so the first-token mode gives 0 when nothing was accepted.
    // An index out of range leaves the caller's value alone.
    if (iSelectMode == kSelectFirst)
        *pdwSelected = m_Slots[0].dwSerialLow;
    else if (iIndex >= 0 && iIndex < m_nDevices)
        *pdwSelected = m_Slots[iIndex].dwSerialLow;

    if (list != 0)
        m_services.DestroyInterfaceList(list);
    return dwScan != 0 ? dwScan : std::uint32_t(m_nDevices);
}

// Needs a table filled by Enumerate. On success the chosen slot becomes the current one, which all
// commands then address; on failure the current slot stays the same, though *pdwTokenId may
// already have been overwritten.
std::uint32_t CHidTokenDevice::OpenSlot(int iSelect, std::uint32_t dwSerialLow,
                                        std::uint32_t *pdwTokenId, std::uint16_t *pwVersion,
                                        HidHandle *phDevice)
{
    if (m_nDevices == 0)
        return TOKEN_E_NOT_FOUND;
    int iFound = -1, iCount = 0;
    for (int i = 0; i < m_nDevices && iFound < 0; ++i) {
        // Three ways to choose: a positive iSelect is the ordinal among tokens with the given
        // serial, -1 matches the id passed in *pdwTokenId, and any other value takes slot 0.
        if (iSelect > 0) {
            if (m_Slots[i].dwSerialLow == dwSerialLow && ++iCount == iSelect)
                iFound = i;
        } else if (iSelect == -1) {
            if (m_Slots[i].dwTokenId == *pdwTokenId)
                iFound = i;
        } else {
            iFound = 0;
        }
    }
    if (iFound < 0)
        return TOKEN_E_NOT_FOUND;

    TOKEN_SLOT &slot = m_Slots[iFound];
    *pdwTokenId = slot.dwTokenId;
    HidHandle hDevice = 0;
    const OpenOutcome outcome = m_services.OpenExclusive(slot.szDevicePath.c_str(), &hDevice);
    if (outcome != OpenOutcome::Opened) {
        // A listed token with a serial that cannot be opened counts as in use, whatever the cause;
        // only a zero serial lets other failures appear as not found.
        if (slot.dwSerialLow != 0 || outcome == OpenOutcome::SharingViolation)
            return KOVR_E_IN_USE;
        return TOKEN_E_NOT_FOUND;
    }
    slot.hDevice = hDevice;
    m_iCurrent = iFound;
    *pwVersion = slot.wVersion;
    *phDevice = hDevice;
    return 0;
}

// Can be called repeatedly: the handle is zeroed after closing, and a zero handle is skipped. The
// slot keeps its path and ids, so the token can be opened again without a new scan.
void CHidTokenDevice::CloseCurrent()
{
    TOKEN_SLOT &slot = m_Slots[m_iCurrent];
    if (slot.hDevice != 0) {
        m_services.Close(slot.hDevice);
        slot.hDevice = 0;
    }
}

void CHidTokenDevice::CloseAll()
{
    // All handles are closed before ClearSlot erases them in the second loop, as an erased handle
    // could no longer be closed.
    for (int i = 0; i < kMaxSlots; ++i) {
        m_iCurrent = i;
        CloseCurrent();
    }
    for (TOKEN_SLOT &slot : m_Slots)
        ClearSlot(slot);
    m_nDevices = 0;
    m_iCurrent = 0;
}

// ------------------------------------------------------------ the exchange

std::uint32_t CHidTokenDevice::SendReport(HidHandle hDevice, const TOKEN_REPORT *pRequest)
{
    // The whole report buffer is sent whatever the command's data length, with unused bytes left
    // zero by Command.
    if (!m_services.SetFeature(hDevice, reinterpret_cast<const std::uint8_t *>(pRequest),
                               platform::kFeatureBufferSize))
        return TOKEN_E_SET_FEATURE;
    return 0;
}

// Clears the reply first, so that no bytes of an earlier exchange remain in it, then flushes the
// queue before fetching the feature report.
std::uint32_t CHidTokenDevice::ReceiveReport(HidHandle hDevice, std::uint8_t *pReply)
{
    std::memset(pReply, 0, platform::kFeatureBufferSize);
    if (!m_services.FlushQueue(hDevice))
        return TOKEN_E_FLUSH;
    if (!m_services.GetFeature(hDevice, pReply, platform::kFeatureBufferSize))
        return TOKEN_E_GET_FEATURE;
    return 0;
}

// One request and its reply on the current slot. Transport failures return at once; the status
// byte is mapped only after a reply has arrived, so it is never taken from an empty buffer. The
// caller holds the slot's lock.
std::uint32_t CHidTokenDevice::Transact(const TOKEN_REPORT *pRequest, std::uint8_t *pReply)
{
    const HidHandle hDevice = m_Slots[m_iCurrent].hDevice;
    if (const std::uint32_t dwResult = SendReport(hDevice, pRequest); dwResult != 0)
        return dwResult;
    if (const std::uint32_t dwResult = ReceiveReport(hDevice, pReply); dwResult != 0)
        return dwResult;
    return MapStatus(pReply[kReplyStatusOffset]);
}

// The single path by which the command functions reach the token. It does not check lengths:
// iDataLen must fit the report's data field, and iReplyLen the reply behind its first four bytes.
std::uint32_t CHidTokenDevice::Command(std::uint8_t bCommand, std::uint8_t bP1, std::uint8_t bP2,
                                       const std::uint8_t *pData, std::size_t iDataLen,
                                       std::uint8_t *pReplyData, std::size_t iReplyLen)
{
    TOKEN_REPORT request = {};
    request.bCommand = bCommand;
    request.bParam1 = bP1;
    request.bParam2 = bP2;
    if (iDataLen != 0)
        std::memcpy(request.abData, pData, iDataLen);
    // Computed last, once the command, the parameters and the data are in place.
    request.bCheck = ComputeCheck(request);

    std::uint8_t abReply[platform::kFeatureBufferSize] = {};
    CNamedLock &lock = m_Slots[m_iCurrent].lock;
    // Held over both sending and receiving, so that another holder of this lock cannot slip a
    // request between them and take the reply.
    lock.Lock();
    const std::uint32_t dwResult = Transact(&request, abReply);
    lock.Unlock();

    // Copied on failure as well: zeros if the request was not sent, so callers must look at the
    // result before using the data.
    if (iReplyLen != 0)
        std::memcpy(pReplyData, abReply + 4, iReplyLen);
    // Requests may carry codes and keys.
    crypto::SecureWipe(&request, sizeof request);
    crypto::SecureWipe(abReply, sizeof abReply);
    return dwResult;
}

// ------------------------------------------------------- command functions

std::uint32_t CHidTokenDevice::GetRandom(std::int32_t *piValues)
{
    std::uint8_t abValues[8];
    const std::uint32_t dwResult = Command(cmd::kGetRandom, 0, 0, nullptr, 0, abValues, 8);
    // Each integer takes one reply byte, so the values lie in 0 to 255. They are written even when
    // the command fails.
    for (int i = 0; i < 8; ++i)
        piValues[i] = abValues[i];
    return dwResult;
}

bool CHidTokenDevice::SetTokenFlag(std::uint8_t bValue)
{
    return Command(cmd::kSetFlag, bValue, 0, nullptr, 0) == 0;
}

int CHidTokenDevice::GetSecurityState()
{
    std::uint8_t bState = 0;
    // A state is a single byte from 0 to 255, so -1 cannot be mistaken for one.
    if (Command(cmd::kGetStatus, 0, 0, nullptr, 0, &bState, 1) != 0)
        return -1;
    return bState;
}

bool CHidTokenDevice::GetStatus(TOKEN_STATUS *pStatus)
{
    std::uint8_t abReply[8];
    if (Command(cmd::kGetStatus, 0, 0, nullptr, 0, abReply, 8) != 0)
        return false;
    // The reply holds the state in byte 0, the configuration in byte 1 and the information in
    // bytes 2 to 5. *pStatus is untouched if the command fails.
    std::memcpy(pStatus->abInfo, abReply + 2, 4);
    pStatus->bSecurityState = abReply[0];
    pStatus->dwConfig = abReply[1];
    return true;
}

std::uint32_t CHidTokenDevice::ReadBlockCmd(std::uint8_t bArea, std::uint8_t bBlock,
                                            std::uint8_t *pBlock)
{
    // Without an open handle the command is refused before any exchange, and the caller's block
    // stays unchanged.
    if (!CurrentSlotOpen())
        return TOKEN_E_NOT_OPEN;
    return Command(cmd::kReadBlock, bArea, bBlock, nullptr, 0, pBlock, kBlockSize);
}

std::uint32_t CHidTokenDevice::WriteBlockCmd(std::uint8_t bArea, std::uint8_t bBlock,
                                             const std::uint8_t *pBlock)
{
    if (!CurrentSlotOpen())
        return TOKEN_E_NOT_OPEN;
    return Command(cmd::kWriteBlock, bArea, bBlock, pBlock, kBlockSize);
}

// Serves both ends of an area rewrite: WriteArea calls it with the area number and 0 to begin, and
// with 0 and 1 to finish.
std::uint32_t CHidTokenDevice::AreaControl(std::uint8_t bP1, std::uint8_t bP2)
{
    if (!CurrentSlotOpen())
        return TOKEN_E_NOT_OPEN;
    return Command(cmd::kAreaControl, bP1, bP2, nullptr, 0);
}

bool CHidTokenDevice::CreateKey(std::uint8_t bKind, std::uint8_t bFieldA, std::uint8_t bFieldB,
                                std::uint8_t bSlot, const std::uint8_t *pKey)
{
    // Bit 0 is always set, the kind takes bits 1 to 3, field A bits 4 and 5, field B bits 6 and 7.
    // Kind 2 with fields 1 and 3 gives 1 + 4 + 16 + 192 = 0xD5. Larger arguments are cut to their
    // field's width.
    const std::uint8_t bAttribute = std::uint8_t(1 | (bKind & 7) << 1 | (bFieldA & 3) << 4 |
                                                 (bFieldB & 3) << 6);
    return Command(cmd::kCreateKey, bAttribute, bSlot, pKey, kKeySize) == 0;
}

bool CHidTokenDevice::UpdateKey(std::uint8_t bSlot, const std::uint8_t *pKey)
{
    return Command(cmd::kUpdateKey, 0, bSlot, pKey, kKeySize) == 0;
}

bool CHidTokenDevice::DeleteKeyCmd(std::uint8_t bSlot)
{
    return Command(cmd::kDeleteKey, 0, bSlot, nullptr, 0) == 0;
}

bool CHidTokenDevice::HmacMd5(std::uint8_t bSlot1, std::uint8_t bSlot2,
                              const std::uint8_t *pMessage, std::uint16_t wLength,
                              std::uint8_t *pDigest)
{
    // A message that is too long is refused rather than truncated, since a digest of part of it
    // would look valid.
    if (wLength > kMaxHmacMessage)
        return false;
    std::uint8_t abData[kReportDataSize] = {};
    // An empty message skips the copy, so pMessage may then be null.
    if (wLength != 0)
        std::memcpy(abData, pMessage, wLength);
    // The data area goes out whole and zero-filled, so the length in byte 63 is what tells message
    // bytes from filler.
    abData[63] = std::uint8_t(wLength);
    return Command(cmd::kHmacMd5, bSlot1, bSlot2, abData, sizeof abData, pDigest, 16) == 0;
}

bool CHidTokenDevice::GetKeyTable(std::uint8_t *pTable)
{
    return Command(cmd::kGetKeyTable, 0, 0, nullptr, 0, pTable, kKeySlotCount) == 0;
}

// Looks for a zero byte in the key table, which marks a free slot. False means either that the
// table could not be read or that no slot is free, and *pbSlot is then unchanged.
bool CHidTokenDevice::FindFreeKeySlot(std::uint8_t *pbSlot)
{
    std::uint8_t abTable[kKeySlotCount];
    if (!GetKeyTable(abTable))
        return false;
    int iFree = -1;
    // The loop runs to the end instead of stopping at a match: with slots 3 and 9 free it returns
    // 9.
    for (int i = 0; i < kKeySlotCount; ++i)
        if (abTable[i] == 0)
            iFree = i; // the highest free slot wins
    if (iFree < 0)
        return false;
    *pbSlot = std::uint8_t(iFree);
    return true;
}

// Returns the mapped status instead of a bool, so the caller can tell a refusal by the token from
// a failed exchange.
std::uint32_t CHidTokenDevice::VerifyCode(std::uint8_t bLevel, const std::uint8_t *pCode)
{
    return Command(cmd::kVerifyCode, bLevel, 0, pCode, kCodeSize);
}

bool CHidTokenDevice::ChangeCode(std::uint8_t bLevel, const std::uint8_t *pCode)
{
    std::uint8_t abData[kCodeSize + 1];
    std::memcpy(abData, pCode, kCodeSize);
    abData[kCodeSize] = 0;
    // The code is followed by the XOR of its bytes: a code of 01 02 04 and zeros is followed by
    // 07.
    for (int i = 0; i < kCodeSize; ++i)
        abData[kCodeSize] ^= pCode[i];
    const bool bOk = Command(cmd::kChangeCode, bLevel, 0, abData, sizeof abData) == 0;
    crypto::SecureWipe(abData, sizeof abData);
    return bOk;
}

std::uint32_t CHidTokenDevice::ResetSecurity()
{
    return Command(cmd::kResetSecurity, 0, 0, nullptr, 0);
}

bool CHidTokenDevice::TeaBlock(std::uint8_t bDirection, std::uint8_t bSlot, std::uint8_t *pBlock)
{
    // The block is both input and output. That works because Command copies it into the request
    // before it writes the reply back; after a failure its old contents are gone.
    return Command(cmd::kTeaBlock, bDirection, bSlot, pBlock, 8, pBlock, 8) == 0;
}

bool CHidTokenDevice::SetTokenValue(const std::uint8_t *pValue)
{
    return Command(cmd::kSetValue, 0, 0, pValue, 8) == 0;
}

// Maps a PIN of any length to the fixed-size code the token takes, the first kCodeSize bytes of
// its MD5 digest. A PIN set through InitToken must be converted the same way when it is verified
// later.
void PinToCode(const void *pPin, std::size_t iPinLen, std::uint8_t *pCode)
{
    std::uint8_t abDigest[crypto::kMd5DigestSize];
    crypto::Md5Digest(pPin, iPinLen, abDigest);
    std::memcpy(pCode, abDigest, kCodeSize);
    crypto::SecureWipe(abDigest, sizeof abDigest);
}

bool CHidTokenDevice::InitToken(const char *szCode1, const char *szCode2, int iConfig,
                                int iCount1, int iCount2)
{
    const auto bInRange = [](int iValue, int iMin, int iMax) { return iValue >= iMin && iValue <= iMax; };
    // Checked before anything is built or sent, so a value out of range leaves the token as it
    // was.
    if (!bInRange(iConfig, kMinConfig, kMaxConfig) ||
        !bInRange(iCount1, kMinRetryCount, kMaxRetryCount) ||
        !bInRange(iCount2, kMinRetryCount, kMaxRetryCount))
        return false;
    // The zero fill matters, because the XOR bytes are accumulated in place starting from 0.
    std::uint8_t abData[init_at::kEnd] = {};
    abData[init_at::kMarker] = kInitMarker;
    auto putCode = [&](const char *szCode, std::size_t iAt, std::size_t iXorAt) {
        // A null code is treated as an empty one and still yields a full code from the digest of
        // no bytes.
        PinToCode(szCode != nullptr ? szCode : "", szCode != nullptr ? std::strlen(szCode) : 0,
                  abData + iAt);
        for (std::size_t i = 0; i < kCodeSize; ++i)
            abData[iXorAt] ^= abData[iAt + i];
    };
    putCode(szCode1, init_at::kCode1, init_at::kXor1);
    putCode(szCode2, init_at::kCode2, init_at::kXor2);
    abData[init_at::kConfig] = std::uint8_t(iConfig);
    auto putRetries = [&](int iCount, std::size_t iCountAt, std::size_t iMaskAt) {
        // One set bit per permitted try, stored high byte first: 3 gives 00 07 and 10 gives 03 FF.
        // The limit of 15 keeps the mask within its two bytes.
        const unsigned uMask = (1u << iCount) - 1;
        abData[iCountAt] = std::uint8_t(iCount);
        abData[iMaskAt] = std::uint8_t(uMask >> 8);
        abData[iMaskAt + 1] = std::uint8_t(uMask);
    };
    putRetries(iCount1, init_at::kCount1, init_at::kMask1);
    putRetries(iCount2, init_at::kCount2, init_at::kMask2);
    abData[init_at::kFixed1] = kInitFixed1;
    abData[init_at::kFixed2] = kInitFixed2;
    const bool bOk = Command(cmd::kInitToken, kInitGuard1, kInitGuard2, abData, sizeof abData) == 0;
    // The frame contains both codes, so this copy is wiped whether or not the command succeeded.
    crypto::SecureWipe(abData, sizeof abData);
    return bOk;
}

// -------------------------------------------------- CTokenDevice operations

bool CHidTokenDevice::ReadBlock(std::uint8_t bArea, std::uint8_t bBlock, std::uint8_t *pBlock)
{
    return ReadBlockCmd(bArea, bBlock, pBlock) == 0;
}

bool CHidTokenDevice::WriteBlock(std::uint8_t bArea, std::uint8_t bBlock,
                                 const std::uint8_t *pBlock)
{
    // The range check comes before the copies below, because bBlock positions them inside buffers
    // of one area.
    if (bArea > kAreaCount - 1 || bBlock > kBlocksPerArea - 1)
        return false;
    std::uint8_t abImage[kAreaSize] = {};
    std::uint8_t abChanged[kAreaSize] = {};
    std::memcpy(abImage + bBlock * kBlockSize, pBlock, kBlockSize);
    // Marks just this block as changed; WriteArea fills the other blocks from what the token
    // holds, so the zeros in abImage never reach it.
    std::memset(abChanged + bBlock * kBlockSize, 1, kBlockSize);
    return WriteArea(bArea, abImage, abChanged);
}

// The token's area rewrite: command 7 (area, 0) opens it, all eight blocks
// are read, the eight blocks of the new image are written from block 7 down,
// and command 7 (0, 1) completes it. Until then the token keeps the old area.
bool CHidTokenDevice::WriteArea(std::uint8_t bArea, const std::uint8_t *pImage,
                                const std::uint8_t *pChanged)
{
    if (bArea > kAreaCount - 1)
        return false;
    if (AreaControl(bArea, 0) != 0)
        return false;
    std::uint8_t abImage[kAreaSize];
    std::memset(abImage, 0xFF, sizeof abImage);
    for (int i = 0; i < kBlocksPerArea; ++i)
        if (!ReadBlock(bArea, std::uint8_t(i), abImage + i * kBlockSize))
            return false; // the rewrite stays open: the token discards it
    // Merges byte by byte, so a caller may change single bytes within a block and the rest keep
    // the values just read.
    for (int i = 0; i < kAreaSize; ++i)
        if (pChanged[i] != 0)
            abImage[i] = pImage[i];
    // The area number is not repeated here: the opening command has already chosen the area, and
    // the writes pass 0. A failed write returns without the completing command, so the old area
    // remains in force.
    for (int i = kBlocksPerArea - 1; i >= 0; --i)
        if (WriteBlockCmd(0, std::uint8_t(i), abImage + i * kBlockSize) != 0)
            return false;
    // The new contents take effect with this command, so its result decides whether the whole
    // write succeeded.
    return AreaControl(0, 1) == 0;
}

bool CHidTokenDevice::DeleteKey(std::uint8_t bSlot)
{
    return DeleteKeyCmd(bSlot);
}

} // namespace kovrand::device
