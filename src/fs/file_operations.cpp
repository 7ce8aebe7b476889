// SPDX-License-Identifier: BSD-2-Clause
// Files: creation, deletion and information, and the selected file's
// transfers. A context whose file system did not load (or has an unsupported
// geometry) refuses creation, deletion and transfers with 4 and finds no file
// (10). A data file whose stored size cannot be read is reported as a refusal
// (4), never with a made-up size.
#include <algorithm>
#include <vector>

#include "fs/access_levels.h"
#include "fs/file_system.h"
#include "fs/operations.h"
#include "fs/transaction.h"
#include "fs/unit_geometry.h"

namespace kovrand::fs {

using device::kKeySize;

namespace {

// A key slot that a failed creation installed goes back, unless the token
// took the entry after all (the reply of its commit was lost).
KOVR_STATUS GiveBackSlot(CTokenContext &context, std::uint8_t bFileId, bool bSlotTaken,
                         std::uint8_t bSlot)
{
    if (bSlotTaken && !FileSystemOf(context).FileExists(bFileId))
        (void)context.m_pDevice->EraseKeySlot(bSlot); // a lost reply may have installed it
    return KOVR_E_NO_ROOM;
}

// Whether a write at this level is allowed in this security state.
bool FillAllowed(std::uint8_t bWriteLevel, int iState)
{
    return bWriteLevel == 0 || (bWriteLevel != 3 && bWriteLevel == iState);
}

// Writes 0xFF to every data byte of a chain that no entry names yet, through
// the transfer of the selected file; the selection is put back afterwards.
bool FillNewFile(CFileSystem &fileSystem, std::uint8_t bFirst, std::uint16_t wStoredSize,
                 std::uint8_t bAttr)
{
    const SELECTION noted = fileSystem.SaveSelection();
    SELECTION chain;
    chain.bFileId = noted.bFileId;
    chain.bUnit = bFirst;
    chain.wSize = wStoredSize;
    chain.bAttr = bAttr;
    chain.bKeySlot = noted.bKeySlot;
    fileSystem.RestoreSelection(chain);
    const std::uint16_t wDataSize = std::uint16_t(wStoredSize - 2);
    const std::vector<std::uint8_t> fill(wDataSize, 0xFF);
    std::uint16_t wWritten = 0;
    const bool bFilled = fileSystem.WriteData(0, fill.data(), wDataSize, &wWritten);
    fileSystem.RestoreSelection(noted);
    return bFilled;
}

// FILE_INFO's report of the selected file's stored levels.
void ReportLevels(const CFileSystem &fileSystem, FILE_INFO *pInfo)
{
    pInfo->bReadLevel = ReportedLevel(ReadLevelOf(fileSystem.OpenAttr()));
    pInfo->bWriteLevel = ReportedLevel(WriteLevelOf(fileSystem.OpenAttr()));
}

// The steps of a creation. Nothing reaches the token's memory before the
// commit: the units, the count, the fill and the entry go in one rewrite of
// each area, the data areas first, so a creation cut short leaves the token
// as it was (a key slot it installed is given back).
KOVR_STATUS CreateFileSteps(CTokenContext &context, CTransaction &transaction,
                            const FILE_INFO *pInfo)
{
    CFileSystem &fileSystem = FileSystemOf(context);
    if (!fileSystem.Ready())
        return KOVR_E_REFUSED;
    const int iState = fileSystem.Token().GetSecurityState();
    if (iState < std::max(pInfo->bReadLevel, pInfo->bWriteLevel))
        return KOVR_E_REFUSED;
    if (!fileSystem.HasRoom())
        return KOVR_E_NO_ROOM;
    if (fileSystem.FileExists(pInfo->bId))
        return KOVR_E_EXISTS;
    const bool bKeyFile = pInfo->bType == FILE_TYPE_KEY;
    if (bKeyFile && pInfo->wSize != kKeySize)
        return KOVR_E_INVALID_ARG;

    transaction.SetStepStatus(KOVR_E_NO_ROOM);
    transaction.SetCommitOrder(CommitOrder::DataFirst);
    std::uint8_t bUnit = 0;
    std::uint16_t wStoredSize = 0;
    if (!bKeyFile) {
        const int iStoredSize = pInfo->wSize + 2;
        const bool bProtected = IsProtectedFile(pInfo->bReadLevel, pInfo->bWriteLevel);
        if (iStoredSize >= fileSystem.GetPoolFree(bProtected) + 3)
            return KOVR_E_NO_ROOM;
        wStoredSize = std::uint16_t(iStoredSize);
        if (!fileSystem.HasFreeUnits(wStoredSize))
            return KOVR_E_NO_ROOM;
        if (!fileSystem.AllocateChain(wStoredSize, bProtected, &bUnit))
            return KOVR_E_NO_ROOM;
        if (!fileSystem.UpdateFreeUnits(FreeUnitsChange::SubtractForSize, wStoredSize))
            return KOVR_E_NO_ROOM;
    }
    std::uint8_t bAttr = std::uint8_t((pInfo->bReadLevel & 3) | (pInfo->bWriteLevel & 3) << 2);
    bool bSlotTaken = false;
    if (bKeyFile) {
        bAttr |= kAttrKeyFile;
        if (!context.m_pDevice->FindFreeKeySlot(&bUnit).Ok())
            return KOVR_E_NO_ROOM;
        bSlotTaken = true;
        const std::uint8_t abZeroKey[kKeySize] = {};
        if (!context.m_pDevice->CreateKey(1, 0, 0, bUnit, abZeroKey).Ok())
            return GiveBackSlot(context, pInfo->bId, bSlotTaken, bUnit);
    }
    // The new data file is filled with 0xFF in the same commit as its
    // units, before the entry that names it: a file never shows what its
    // units held before. A fill that the write level forbids is not made:
    // such a file keeps its units' bytes.
    if (!bKeyFile && FillAllowed(WriteLevelOf(bAttr), iState) &&
        !FillNewFile(fileSystem, bUnit, wStoredSize, bAttr))
        return KOVR_E_NO_ROOM;
    if (!fileSystem.AddEntry(DIR_ENTRY{fileSystem.CurrentDir(), pInfo->bId, bAttr, bUnit}))
        return GiveBackSlot(context, pInfo->bId, bSlotTaken, bUnit);
    if (const KOVR_STATUS status = transaction.Commit(); status != KOVR_OK) {
        GiveBackSlot(context, pInfo->bId, bSlotTaken, bUnit);
        return status;
    }
    if (!fileSystem.SelectFile(0, pInfo->bId, nullptr))
        return KOVR_E_NO_FILE;
    return KOVR_OK;
}

// The steps of a deletion: the entry goes, with the data file's units and
// the count in the same commit of area 1, and the units are overwritten in
// the commits that follow it; a key file's slot is deleted once the entry is
// gone from the token.
KOVR_STATUS DeleteFileSteps(CTokenContext &context, CTransaction &transaction, std::uint8_t bFileId)
{
    CFileSystem &fileSystem = FileSystemOf(context);
    if (!fileSystem.Ready())
        return KOVR_E_REFUSED;
    if (!fileSystem.FileExists(bFileId))
        return KOVR_E_NO_FILE;
    transaction.SetStepStatus(KOVR_E_REFUSED);
    DIR_ENTRY removed{};
    if (!fileSystem.RemoveFileEntry(bFileId, &removed))
        return KOVR_E_REFUSED;
    const bool bKeyFile = IsKeyFile(removed);
    if (!bKeyFile && !fileSystem.UpdateFreeUnits(FreeUnitsChange::AddChain, removed.bUnit))
        return KOVR_E_REFUSED; // nothing was stored: the file stays whole
    // The units are overwritten in the rewrites of their areas, after area
    // 1: once the entry is gone they belong to no file. When that fails the
    // file is gone but its bytes are not, as with a key slot left behind (16).
    transaction.SetStepStatus(KOVR_E_NO_ROOM);
    if (!bKeyFile &&
        (!fileSystem.EraseChain(removed.bUnit) || !fileSystem.FreeChain(removed.bUnit)))
        return KOVR_E_REFUSED;
    const KOVR_STATUS committed = transaction.Commit();
    // A failed commit whose reply was lost may still have removed the entry.
    if (committed != KOVR_OK && fileSystem.FileExists(bFileId))
        return committed;

    // The selection ends with its file, before the units can go to another one.
    if (fileSystem.IsOpen() && fileSystem.KeyFileOpen() == bKeyFile &&
        (bKeyFile ? fileSystem.OpenKeySlot() : fileSystem.OpenUnit()) == removed.bUnit)
        fileSystem.CloseSelected();
    if (bKeyFile && !context.m_pDevice->EraseKeySlot(removed.bUnit).Ok())
        return committed != KOVR_OK ? committed : KOVR_E_NO_ROOM;
    return committed;
}

} // namespace

KOVR_STATUS CreateTokenFile(CTokenContext &context, std::int32_t iReserved, const FILE_INFO *pInfo)
{
    if (pInfo == nullptr || pInfo->bReadLevel == LEVEL_NEVER || pInfo->bWriteLevel == LEVEL_NEVER ||
        iReserved != 0 || pInfo->bId == 0 || pInfo->wSize == 0 ||
        (pInfo->bType != FILE_TYPE_DATA && pInfo->bType != FILE_TYPE_KEY))
        return KOVR_E_INVALID_ARG;
    return RunTransaction(context, SystemFiles::KeepSelection, [&](CTransaction &transaction) {
        return CreateFileSteps(context, transaction, pInfo);
    });
}

KOVR_STATUS DeleteTokenFile(CTokenContext &context, std::int32_t iReserved, std::uint32_t dwFileId)
{
    const std::uint8_t bFileId = std::uint8_t(dwFileId);
    if (bFileId == 0 || iReserved != 0)
        return KOVR_E_INVALID_ARG;
    if (IsSystemFileId(bFileId))
        return KOVR_E_REFUSED;
    return RunTransaction(context, SystemFiles::KeepSelection, [&](CTransaction &transaction) {
        return DeleteFileSteps(context, transaction, bFileId);
    });
}

KOVR_STATUS GetTokenFileInfo(CTokenContext &context, int32_t iReserved, uint32_t dwFileId,
                             FILE_INFO *pInfo)
{
    return RunTransaction(context, SystemFiles::KeepSelection, [&](CTransaction &) -> KOVR_STATUS {
        CFileSystem &fileSystem = FileSystemOf(context);
        if (iReserved != 0 || pInfo == nullptr)
            return KOVR_E_INVALID_ARG;
        const std::uint8_t bFileId = std::uint8_t(dwFileId);
        if (!fileSystem.SelectFile(0, bFileId, nullptr))
            return KOVR_E_NO_FILE;
        if (fileSystem.OpenSize() == kNoFileOpen)
            return KOVR_E_REFUSED; // the stored size could not be read
        pInfo->bId = bFileId;
        pInfo->wSize = std::uint16_t(fileSystem.OpenSize() - 2);
        if (fileSystem.KeyFileOpen()) {
            pInfo->bType = FILE_TYPE_KEY;
            return KOVR_OK;
        }
        pInfo->bType = FILE_TYPE_DATA;
        pInfo->bFlags = 0;
        ReportLevels(fileSystem, pInfo);
        return KOVR_OK;
    });
}

KOVR_STATUS OpenTokenFile(CTokenContext &context, uint32_t dwFlags, uint32_t dwFileId,
                          FILE_INFO *pInfo, uint32_t dwInfoSize)
{
    return RunTransaction(context, SystemFiles::KeepSelection, [&](CTransaction &) -> KOVR_STATUS {
        CFileSystem &fileSystem = FileSystemOf(context);
        if (pInfo == nullptr || dwInfoSize == 0)
            return KOVR_E_INVALID_ARG;
        const std::uint8_t bFileId = std::uint8_t(dwFileId);
        if (IsSystemFileId(bFileId))
            return KOVR_E_REFUSED;
        if (bFileId == 0)
            return KOVR_E_INVALID_ARG;
        const std::uint8_t bMode =
            std::uint8_t(((dwFlags & OPEN_READ_ONLY) != 0 ? kOpenNoWrite : 0) |
                         ((dwFlags & OPEN_WRITE_ONLY) != 0 ? kOpenNoRead : 0));
        if (!fileSystem.SelectFile(bMode, bFileId, nullptr))
            return KOVR_E_NO_FILE;
        if (fileSystem.OpenSize() == kNoFileOpen) {
            fileSystem.CloseSelected();
            return KOVR_E_REFUSED; // the stored size could not be read
        }
        pInfo->bId = bFileId;
        if (fileSystem.KeyFileOpen()) {
            pInfo->bType = FILE_TYPE_KEY;
            pInfo->wSize = kKeySize;
            pInfo->bFlags |= FILE_FLAG_KEY_FILE;
            pInfo->bReadLevel = LEVEL_NEVER; // a key is never read back
            pInfo->bWriteLevel = ReportedLevel(WriteLevelOf(fileSystem.OpenAttr()));
            return KOVR_OK;
        }
        pInfo->wSize = std::uint16_t(fileSystem.OpenSize() - 2);
        pInfo->bType = FILE_TYPE_DATA;
        ReportLevels(fileSystem, pInfo);
        return KOVR_OK;
    });
}

KOVR_STATUS ReadTokenFile(CTokenContext &context, int32_t iReserved, uint32_t dwOffset,
                          void *pBuffer, uint32_t dwLength, uint16_t *pwRead)
{
    return RunTransaction(context, SystemFiles::KeepSelection, [&](CTransaction &) -> KOVR_STATUS {
        CFileSystem &fileSystem = FileSystemOf(context);
        const std::uint16_t wOffset = std::uint16_t(dwOffset), wLength = std::uint16_t(dwLength);
        if (pBuffer == nullptr || pwRead == nullptr || wLength == 0 || iReserved != 0)
            return KOVR_E_INVALID_ARG;
        if (fileSystem.OpenSize() == kNoFileOpen)
            return KOVR_E_REFUSED;
        if (int(wOffset) + wLength > int(fileSystem.OpenSize()) - 2)
            return KOVR_E_BEYOND_END;
        if (!fileSystem.ReadData(wOffset, static_cast<std::uint8_t *>(pBuffer), wLength))
            return KOVR_E_REFUSED;
        *pwRead = wLength;
        return KOVR_OK;
    });
}

KOVR_STATUS WriteTokenFile(CTokenContext &context, int32_t iReserved, uint32_t dwOffset,
                           const void *pData, uint32_t dwLength, uint16_t *pwWritten)
{
    return RunTransaction(
        context, SystemFiles::KeepSelection, [&](CTransaction &transaction) -> KOVR_STATUS {
            CFileSystem &fileSystem = FileSystemOf(context);
            const std::uint16_t wOffset = std::uint16_t(dwOffset),
                                wLength = std::uint16_t(dwLength);
            if (pData == nullptr || pwWritten == nullptr || iReserved != 0 || wLength == 0)
                return KOVR_E_INVALID_ARG;
            if (fileSystem.OpenSize() == kNoFileOpen)
                return KOVR_E_REFUSED;
            if (int(wOffset) + wLength > int(fileSystem.OpenSize()) - 2)
                return KOVR_E_INVALID_ARG;
            const auto *pBytes = static_cast<const std::uint8_t *>(pData);
            if (fileSystem.KeyFileOpen()) {
                if (fileSystem.OpenKeySlot() == kNoKeySlot)
                    return KOVR_E_NO_KEY_SLOT;
                if (wLength != kKeySize)
                    return KOVR_E_INVALID_ARG;
                // A key file is guarded like a data file: its access mode and write level.
                if ((fileSystem.OpenMode() & kOpenNoWrite) != 0 ||
                    !LevelAllowsTransfer(fileSystem.Token(), WriteLevelOf(fileSystem.OpenAttr())))
                    return KOVR_E_REFUSED;
                if (!context.m_pDevice->UpdateKey(fileSystem.OpenKeySlot(), pBytes).Ok())
                    return KOVR_E_NO_ROOM;
                *pwWritten = wLength;
                return KOVR_OK;
            }
            transaction.SetStepStatus(KOVR_E_REFUSED);
            std::uint16_t wWritten = 0;
            if (!fileSystem.WriteData(wOffset, pBytes, wLength, &wWritten))
                return KOVR_E_REFUSED;
            // The bytes count as written once their areas are committed.
            if (const KOVR_STATUS status = transaction.Commit(); status != KOVR_OK)
                return status;
            *pwWritten = wWritten;
            return KOVR_OK;
        });
}

KOVR_STATUS CloseTokenFile(CTokenContext &context)
{
    FileSystemOf(context).CloseSelected();
    return KOVR_OK;
}

} // namespace kovrand::fs
