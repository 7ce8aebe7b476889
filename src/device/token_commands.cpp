// SPDX-License-Identifier: BSD-2-Clause
// The command encoders: each puts its arguments into one frame and takes
// its answer out of the reply.
#include "device/hid_token_device.h"

#include <cstring>

#include "crypto/secure_wipe.h"
#include "kovrandapi.h"

namespace kovrand::device {

// Encodes token commands by placing arguments in two parameter bytes and an optional data block,
// then passing them to Command for the exchange. Command fills the reply buffer whatever the
// result, so callers must test the result before using output; GetRandom, for one, widens its
// eight bytes to integers even after a failure. The area functions first check that the current
// token is open. A rewrite is a sequence: OpenRewrite names the area, StageBlock sends blocks,
// CompleteRewrite ends it.
COMMAND_RESULT CHidTokenDevice::GetRandom(std::int32_t *piValues)
{
    std::uint8_t abValues[8];
    const COMMAND_RESULT result = Command(cmd::kGetRandom, 0, 0, nullptr, 0, abValues, 8);
    for (int i = 0; i < 8; ++i)
        piValues[i] = abValues[i];
    return result;
}

COMMAND_RESULT CHidTokenDevice::SetTokenFlag(std::uint8_t bValue)
{
    return Command(cmd::kSetFlag, bValue, 0, nullptr, 0);
}

// Asks for just the first status byte. A failure gives -1, which no state can equal, since a byte
// widens to 0 through 255.
int CHidTokenDevice::GetSecurityState()
{
    std::uint8_t bState = 0;
    if (!Command(cmd::kGetStatus, 0, 0, nullptr, 0, &bState, 1).Ok())
        return -1;
    return bState;
}

COMMAND_RESULT CHidTokenDevice::GetStatus(TOKEN_STATUS *pStatus)
{
    // A local buffer takes the reply because Command copies it even on failure. Byte 0 is the
    // state, byte 1 the configuration, bytes 2 to 5 abInfo; the last two are dropped.
    std::uint8_t abReply[8];
    const COMMAND_RESULT result = Command(cmd::kGetStatus, 0, 0, nullptr, 0, abReply, 8);
    if (!result.Ok())
        return result; // *pStatus stays as it was
    std::memcpy(pStatus->abInfo, abReply + 2, 4);
    pStatus->bSecurityState = abReply[0];
    pStatus->dwConfig = abReply[1];
    return result;
}

// With no open token pBlock is left untouched, but a command that fails may still have overwritten
// it.
COMMAND_RESULT CHidTokenDevice::ReadCommitted(std::uint8_t bArea, std::uint8_t bBlock,
                                              std::uint8_t *pBlock)
{
    if (!CurrentTokenOpen())
        return {TOKEN_E_NOT_OPEN};
    return Command(cmd::kReadBlock, bArea, bBlock, nullptr, 0, pBlock, kBlockSize);
}

COMMAND_RESULT CHidTokenDevice::OpenRewrite(std::uint8_t bArea)
{
    if (!CurrentTokenOpen())
        return {TOKEN_E_NOT_OPEN};
    return Command(cmd::kAreaControl, bArea, 0, nullptr, 0);
}

// No area is sent with the block; it is the one given to OpenRewrite.
COMMAND_RESULT CHidTokenDevice::StageBlock(std::uint8_t bBlock, const std::uint8_t *pBlock)
{
    if (!CurrentTokenOpen())
        return {TOKEN_E_NOT_OPEN};
    return Command(cmd::kWriteBlock, 0, bBlock, pBlock, kBlockSize);
}

COMMAND_RESULT CHidTokenDevice::CompleteRewrite()
{
    if (!CurrentTokenOpen())
        return {TOKEN_E_NOT_OPEN};
    return Command(cmd::kAreaControl, 0, 1, nullptr, 0);
}

COMMAND_RESULT CHidTokenDevice::CreateKey(std::uint8_t bKind, std::uint8_t bFieldA,
                                          std::uint8_t bFieldB, std::uint8_t bSlot,
                                          const std::uint8_t *pKey)
{
    // Bit 0 is always set, then three bits of kind and two of each field. Kind 2, A 1, B 3 give 1
    // + 4 + 16 + 192 = 0xD5. Higher bits are masked off, so kind 9 is sent as 1.
    const std::uint8_t bAttribute =
        std::uint8_t(1 | (bKind & 7) << 1 | (bFieldA & 3) << 4 | (bFieldB & 3) << 6);
    return Command(cmd::kCreateKey, bAttribute, bSlot, pKey, kKeySize);
}

COMMAND_RESULT CHidTokenDevice::UpdateKey(std::uint8_t bSlot, const std::uint8_t *pKey)
{
    return Command(cmd::kUpdateKey, 0, bSlot, pKey, kKeySize);
}

COMMAND_RESULT CHidTokenDevice::EraseKeySlot(std::uint8_t bSlot)
{
    return Command(cmd::kDeleteKey, 0, bSlot, nullptr, 0);
}

COMMAND_RESULT CHidTokenDevice::HmacMd5(std::uint8_t bSlot1, std::uint8_t bSlot2,
                                        const std::uint8_t *pMessage, std::uint16_t wLength,
                                        std::uint8_t *pDigest)
{
    // With at most 55 bytes, the message ends before byte 63, where the length goes.
    if (wLength > kMaxHmacMessage)
        return {KOVR_E_INVALID_ARG};
    std::uint8_t abData[kReportDataSize] = {};
    // An empty message may come with a null pointer, which memcpy must not be given.
    if (wLength != 0)
        std::memcpy(abData, pMessage, wLength);
    abData[63] = std::uint8_t(wLength);
    return Command(cmd::kHmacMd5, bSlot1, bSlot2, abData, sizeof abData, pDigest, 16);
}

COMMAND_RESULT CHidTokenDevice::GetKeyTable(std::uint8_t *pTable)
{
    return Command(cmd::kGetKeyTable, 0, 0, nullptr, 0, pTable, kKeySlotCount);
}

// The slot is only looked up, not reserved. Zeros at 2 and 5 yield 5; on failure or a full table
// *pbSlot is not written.
COMMAND_RESULT CHidTokenDevice::FindFreeKeySlot(std::uint8_t *pbSlot)
{
    std::uint8_t abTable[kKeySlotCount];
    if (const COMMAND_RESULT result = GetKeyTable(abTable); !result.Ok())
        return result;
    int iFree = -1;
    for (int i = 0; i < kKeySlotCount; ++i)
        if (abTable[i] == 0)
            iFree = i; // the highest free slot wins
    if (iFree < 0)
        return {KOVR_E_NO_ROOM};
    *pbSlot = std::uint8_t(iFree);
    return {};
}

// Takes the 8-byte code, not the PIN, and sends it without the check byte that ChangeCode appends.
COMMAND_RESULT CHidTokenDevice::VerifyCode(std::uint8_t bLevel, const std::uint8_t *pCode)
{
    return Command(cmd::kVerifyCode, bLevel, 0, pCode, kCodeSize);
}

COMMAND_RESULT CHidTokenDevice::ChangeCode(std::uint8_t bLevel, const std::uint8_t *pCode)
{
    std::uint8_t abData[kCodeSize + 1];
    std::memcpy(abData, pCode, kCodeSize);
    abData[kCodeSize] = 0;
    // The ninth byte is the XOR of the code: 01 02 04 followed by zeros gives 07.
    for (int i = 0; i < kCodeSize; ++i)
        abData[kCodeSize] ^= pCode[i];
    const COMMAND_RESULT result = Command(cmd::kChangeCode, bLevel, 0, abData, sizeof abData);
    crypto::SecureWipe(abData, sizeof abData);
    return result;
}

COMMAND_RESULT CHidTokenDevice::ResetSecurity()
{
    return Command(cmd::kResetSecurity, 0, 0, nullptr, 0);
}

// Works in place: the reply overwrites the input, even when the result is an error, so a caller
// that may retry needs its own copy.
COMMAND_RESULT CHidTokenDevice::TeaBlock(std::uint8_t bDirection, std::uint8_t bSlot,
                                         std::uint8_t *pBlock)
{
    return Command(cmd::kTeaBlock, bDirection, bSlot, pBlock, 8, pBlock, 8);
}

// Reads exactly 8 bytes from pValue.
COMMAND_RESULT CHidTokenDevice::SetTokenValue(const std::uint8_t *pValue)
{
    return Command(cmd::kSetValue, 0, 0, pValue, 8);
}

} // namespace kovrand::device
