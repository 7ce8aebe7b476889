// SPDX-License-Identifier: BSD-2-Clause
// Reading properties: figures the context holds (capacity, free space,
// version, serial), the token's status, and the label and directory records
// kept in the root's system files.
#include <cstring>

#include "admin/directory_record.h"
#include "admin/properties.h"
#include "admin/property_buffer.h"
#include "fs/fs_access.h"
#include "fs/operations.h"
#include "kovrandapi.h"

namespace kovrand::admin {

namespace {

// Answers a property request by checking the arguments, noting the current directory, and handing
// the caller's buffer to the helper for that number. The helpers check the buffer size before they
// touch the token or write anything, and store numbers in little-endian order. Single values
// demand an exact size, while records accept a larger buffer and fill only its start. The serial,
// label and directory properties also move to the root, which is why the current directory is
// noted first.
constexpr std::uint32_t kConstantValue = 3;
constexpr std::uint32_t kValueSize = 4;
// Four information bytes, the security state at offset 4, and zeros in the remaining bytes.
constexpr std::uint32_t kStatusSize = 15;
constexpr std::uint32_t kVersionSize = 4;
constexpr std::uint32_t kSerialSize = 8;
constexpr std::uint32_t kSpaceRecordSize = 32;

// The size must be exactly four, so an eight-byte buffer is refused too. A value of 3 is stored as
// 03 00 00 00.
std::uint32_t PutValue(std::uint8_t *pOut, std::uint32_t uSize, std::uint32_t dwValue)
{
    if (uSize != kValueSize)
        return KOVR_E_INVALID_ARG;
    PutLe32(pOut, dwValue);
    return KOVR_OK;
}

// The flag picks the pool: true for the protected one, false for the open one. The count is
// narrowed to 32 bits to fit a property value.
std::uint32_t PoolFree(CTokenContext &context, bool bProtected)
{
    return std::uint32_t(fs::PoolFreeOf(context, bProtected));
}

// Bytes 4..7: the free bytes of both pools; 16 and 17 mark the record's kind.
std::uint32_t PutSpaceRecord(CTokenContext &context, std::uint8_t *pOut, std::uint32_t uSize)
{
    if (uSize < kSpaceRecordSize)
        return KOVR_E_INVALID_ARG;
    // Zero-filled first, so the bytes not set below reach the caller as zeros instead of stack
    // contents.
    std::uint8_t abRecord[kSpaceRecordSize] = {};
    // With 1000 bytes free in one pool and 500 in the other, the sum 1500 is 0x05DC and is stored
    // as DC 05 00 00.
    PutLe32(abRecord + 4, PoolFree(context, false) + PoolFree(context, true));
    abRecord[16] = 1;
    abRecord[17] = 2;
    std::memcpy(pOut, abRecord, sizeof abRecord);
    return KOVR_OK;
}

// The token's four information bytes and its security state.
std::uint32_t PutTokenStatus(CTokenContext &context, std::uint8_t *pOut, std::uint32_t uSize)
{
    if (uSize < kStatusSize)
        return KOVR_E_INVALID_ARG;
    device::TOKEN_STATUS status;
    // Whatever the reason for a failed query, the caller sees KOVR_E_REFUSED, and the buffer is
    // left as it was.
    if (!context.m_pDevice->GetStatus(&status).Ok())
        return KOVR_E_REFUSED;
    std::uint8_t abRecord[kStatusSize] = {};
    std::memcpy(abRecord, status.abInfo, sizeof status.abInfo);
    abRecord[4] = status.bSecurityState;
    std::memcpy(pOut, abRecord, sizeof abRecord);
    return KOVR_OK;
}

std::uint32_t PutVersion(CTokenContext &context, std::uint8_t *pOut, std::uint32_t uSize)
{
    if (uSize < kVersionSize)
        return KOVR_E_INVALID_ARG;
    std::memcpy(pOut, context.m_abVersion, sizeof context.m_abVersion);
    // Set after the copy, so the fourth byte of the result is zero in every case.
    pOut[3] = 0;
    return KOVR_OK;
}

// The serial values, then the root becomes current.
std::uint32_t PutSerial(CTokenContext &context, std::uint8_t *pOut, std::uint32_t uSize)
{
    if (uSize < kSerialSize)
        return KOVR_E_INVALID_ARG;
    PutLe32(pOut, context.m_dwSerialLow);
    PutLe32(pOut + 4, context.m_dwTokenId);
    // Both values come from the context and are already stored here; the result is the status of
    // the directory change.
    return fs::ChangeTokenDir(context, 0, 0, nullptr);
}

std::uint32_t GetLabel(CTokenContext &context, std::uint8_t *pOut, std::uint32_t uSize)
{
    if (uSize < LABEL_SIZE)
        return KOVR_E_INVALID_ARG;
    // The label file is looked up in the current directory, so the root has to be current before
    // the file is selected.
    if (const KOVR_STATUS status = fs::ChangeTokenDir(context, 0, 0, nullptr); status != KOVR_OK)
        return status;
    fs::DIR_ENTRY entry;
    if (!fs::SelectFileById(context, LABEL_FILE_ID, &entry))
        return KOVR_E_NO_FILE;
    // Read into a local array first, so a failed read leaves the caller's buffer unchanged.
    std::uint8_t abLabel[LABEL_SIZE];
    std::uint16_t wRead = 0;
    // The call names no file: it reads the one selected just above, from offset 0.
    if (const KOVR_STATUS status = fs::ReadTokenFile(context, 0, 0, abLabel, LABEL_SIZE, &wRead);
        status != KOVR_OK)
        return status;
    std::memcpy(pOut, abLabel, sizeof abLabel);
    fs::CloseTokenFile(context);
    return KOVR_OK;
}

} // namespace

std::uint32_t GetProperty(CTokenContext &context, std::int32_t iProperty, std::int32_t iReserved,
                          void *pPropBuf, std::uint32_t uPropBufSize)
{
    // Applies to every number, so a null buffer cannot be used to ask for a size.
    if (iReserved != 0 || pPropBuf == nullptr)
        return KOVR_E_INVALID_ARG;
    // The directory whose name or GUID properties 4 and 5 report.
    std::uint8_t bCurrentDir = 0;
    // Must come before the dispatch: GetDirectoryRecord makes the root current, and asking after
    // that would report the root instead of the caller's directory. A failure here ends the
    // request for every property, even the constant.
    if (const KOVR_STATUS status = fs::GetTokenDir(context, 0, &bCurrentDir); status != KOVR_OK)
        return status;

    auto *pOut = static_cast<std::uint8_t *>(pPropBuf);
    switch (iProperty) {
    case PROP_CONSTANT:
        return PutValue(pOut, uPropBufSize, kConstantValue);
    case PROP_CAPACITY:
        return PutValue(pOut, uPropBufSize, std::uint32_t(fs::CapacityOf(context)));
    case PROP_FREE_PROTECTED:
        return PutValue(pOut, uPropBufSize, PoolFree(context, true));
    case PROP_FREE_OPEN:
        return PutValue(pOut, uPropBufSize, PoolFree(context, false));
    case PROP_SPACE_INFO:
        return PutSpaceRecord(context, pOut, uPropBufSize);
    case PROP_TOKEN_STATUS:
        return PutTokenStatus(context, pOut, uPropBufSize);
    case PROP_VERSION:
        return PutVersion(context, pOut, uPropBufSize);
    case PROP_SERIAL:
        return PutSerial(context, pOut, uPropBufSize);
    // The system files are read in one operation each, and neither stays selected.
    case PROP_LABEL:
        return fs::InTransaction(context, true,
                                 [&] { return GetLabel(context, pOut, uPropBufSize); });
    case PROP_DIR_NAME:
    case PROP_DIR_GUID:
        // The name is copied with nothing appended and its length is not reported, so a five-byte
        // name needs a buffer of at least five bytes and leaves the rest untouched.
        return fs::InTransaction(context, true, [&] {
            return GetDirectoryRecord(context, bCurrentDir,
                                      iProperty == PROP_DIR_NAME ? RecordPart::Name
                                                                 : RecordPart::Guid,
                                      pOut, uPropBufSize);
        });
    // Unknown numbers are an error when reading, whereas SetProperty reports success for numbers
    // it cannot set.
    default:
        return KOVR_E_INVALID_ARG;
    }
}

} // namespace kovrand::admin
