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
#include "fs/transactions.h"
#include "fs/unit_geometry.h"

namespace kovrand::fs {

using device::kKeySize;

namespace {

// What a creation took, given back when a later step fails so that a failed
// creation leaves no units or key slot behind.
struct CREATION {
    bool bUnitsTaken = false;
    bool bCountLowered = false; // the header's free-unit count was stored lowered
    std::uint8_t bFirstUnit = 0;
    std::uint16_t wStoredSize = 0;
    bool bSlotClaimed = false;
    std::uint8_t bSlot = 0;
};

KOVR_STATUS GiveBack(CTokenContext &context, const CREATION &taken)
{
    CFileSystem &fileSystem = FileSystemOf(context);
    if (taken.bUnitsTaken) {
        // Storing the count again also mends a store whose reply was lost.
        const int nUnits =
            taken.bCountLowered ? UnitsFor(taken.wStoredSize, fileSystem.UnitSize()) : 0;
        fileSystem.UpdateFreeUnits(FreeUnitsChange::kAddUnits, std::uint16_t(nUnits));
        fileSystem.FreeChain(taken.bFirstUnit);
    }
    if (taken.bSlotClaimed)
        context.m_pDevice->DeleteKeyCmd(taken.bSlot); // a lost reply may have installed it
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

} // namespace

KOVR_STATUS CreateTokenFile(CTokenContext &context, std::int32_t iReserved, const FILE_INFO *pInfo)
{
    CFileSystem &fileSystem = FileSystemOf(context);
    if (pInfo == nullptr || pInfo->bReadLevel == LEVEL_NEVER || pInfo->bWriteLevel == LEVEL_NEVER ||
        iReserved != 0 || pInfo->bId == 0 || pInfo->wSize == 0 ||
        (pInfo->bType != FILE_TYPE_DATA && pInfo->bType != FILE_TYPE_KEY))
        return KOVR_E_INVALID_ARG;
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

    CREATION taken;
    std::uint8_t bUnit = 0;
    if (!bKeyFile) {
        const int iStoredSize = pInfo->wSize + 2;
        const bool bProtected = IsProtectedFile(pInfo->bReadLevel, pInfo->bWriteLevel);
        if (iStoredSize >= fileSystem.GetPoolFree(bProtected) + 3)
            return KOVR_E_NO_ROOM;
        taken.wStoredSize = std::uint16_t(iStoredSize);
        if (!fileSystem.HasFreeUnits(taken.wStoredSize))
            return KOVR_E_NO_ROOM;
        if (!fileSystem.AllocateChain(taken.wStoredSize, bProtected, &bUnit))
            return KOVR_E_NO_ROOM;
        taken.bUnitsTaken = true;
        taken.bFirstUnit = bUnit;
        if (!fileSystem.UpdateFreeUnits(FreeUnitsChange::kSubtractForSize, taken.wStoredSize))
            return GiveBack(context, taken);
        taken.bCountLowered = true;
    }
    std::uint8_t bAttr = std::uint8_t((pInfo->bReadLevel & 3) | (pInfo->bWriteLevel & 3) << 2);
    if (bKeyFile) {
        bAttr |= ATTR_KEY_FILE;
        if (!context.m_pDevice->FindFreeKeySlot(&bUnit))
            return KOVR_E_NO_ROOM;
        taken.bSlotClaimed = true;
        taken.bSlot = bUnit;
        const std::uint8_t abZeroKey[kKeySize] = {};
        if (!context.m_pDevice->CreateKey(1, 0, 0, bUnit, abZeroKey))
            return GiveBack(context, taken);
    }
    // The new data file is filled with 0xFF before any entry names it,
    // so that a creation cut short leaves units that nobody holds, never
    // a file showing what its units held before. A fill that the write
    // level forbids is not made: such a file keeps its units' bytes.
    if (!bKeyFile && FillAllowed(WriteLevelOf(bAttr), iState) &&
        !FillNewFile(fileSystem, bUnit, taken.wStoredSize, bAttr))
        return GiveBack(context, taken);
    if (!fileSystem.AddEntry(DIR_ENTRY{fileSystem.CurrentDir(), pInfo->bId, bAttr, bUnit}))
        return GiveBack(context, taken);
    if (!fileSystem.SelectFile(0, pInfo->bId, nullptr))
        return KOVR_E_NO_FILE;
    return KOVR_OK;
}

KOVR_STATUS DeleteTokenFile(CTokenContext &context, int32_t iReserved, uint32_t dwFileId)
{
    CFileSystem &fileSystem = FileSystemOf(context);
    const std::uint8_t bFileId = std::uint8_t(dwFileId);
    if (bFileId == 0 || iReserved != 0)
        return KOVR_E_INVALID_ARG;
    if (IsSystemFileId(bFileId))
        return KOVR_E_REFUSED;
    if (!fileSystem.Ready())
        return KOVR_E_REFUSED;
    if (!fileSystem.FileExists(bFileId))
        return KOVR_E_NO_FILE;
    DIR_ENTRY removed{};
    if (!fileSystem.RemoveFileEntry(bFileId, &removed))
        return KOVR_E_REFUSED;

    const bool bKeyFile = (removed.bAttr & ATTR_KEY_FILE) != 0;
    // The selection ends with its file, before the units can go to another one.
    if (fileSystem.OpenSize() != kNoFileOpen && fileSystem.KeyFileOpen() == bKeyFile &&
        (bKeyFile ? fileSystem.OpenKeySlot() : fileSystem.SaveSelection().bUnit) == removed.bUnit)
        fileSystem.CloseSelected();

    if (bKeyFile)
        return context.m_pDevice->DeleteKeyCmd(removed.bUnit) ? KOVR_OK : KOVR_E_NO_ROOM;
    if (!fileSystem.UpdateFreeUnits(FreeUnitsChange::kAddChain, removed.bUnit))
        return KOVR_E_NO_ROOM;
    if (!fileSystem.FreeChain(removed.bUnit))
        return KOVR_E_NO_ROOM;
    return KOVR_OK;
}

KOVR_STATUS GetTokenFileInfo(CTokenContext &context, int32_t iReserved, uint32_t dwFileId,
                             FILE_INFO *pInfo)
{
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
}

KOVR_STATUS OpenTokenFile(CTokenContext &context, uint32_t dwFlags, uint32_t dwFileId,
                          FILE_INFO *pInfo, uint32_t dwInfoSize)
{
    CFileSystem &fileSystem = FileSystemOf(context);
    if (pInfo == nullptr || dwInfoSize == 0)
        return KOVR_E_INVALID_ARG;
    const std::uint8_t bFileId = std::uint8_t(dwFileId);
    if (IsSystemFileId(bFileId))
        return KOVR_E_REFUSED;
    if (bFileId == 0)
        return KOVR_E_INVALID_ARG;
    const std::uint8_t bMode = std::uint8_t(((dwFlags & OPEN_READ_ONLY) != 0 ? 1 : 0) |
                                            ((dwFlags & OPEN_WRITE_ONLY) != 0 ? 2 : 0));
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
}

KOVR_STATUS ReadTokenFile(CTokenContext &context, int32_t iReserved, uint32_t dwOffset,
                          void *pBuffer, uint32_t dwLength, uint16_t *pwRead)
{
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
}

KOVR_STATUS WriteTokenFile(CTokenContext &context, int32_t iReserved, uint32_t dwOffset,
                           const void *pData, uint32_t dwLength, uint16_t *pwWritten)
{
    CFileSystem &fileSystem = FileSystemOf(context);
    const std::uint16_t wOffset = std::uint16_t(dwOffset), wLength = std::uint16_t(dwLength);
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
        if ((fileSystem.OpenMode() & 1) != 0 ||
            !LevelAllowsTransfer(fileSystem.Token(), WriteLevelOf(fileSystem.OpenAttr())))
            return KOVR_E_REFUSED;
        if (!context.m_pDevice->UpdateKey(fileSystem.OpenKeySlot(), pBytes))
            return KOVR_E_NO_ROOM;
        *pwWritten = wLength;
        return KOVR_OK;
    }
    if (!fileSystem.WriteData(wOffset, pBytes, wLength, pwWritten))
        return KOVR_E_REFUSED;
    return KOVR_OK;
}

KOVR_STATUS CloseTokenFile(CTokenContext &context)
{
    FileSystemOf(context).CloseSelected();
    return KOVR_OK;
}

} // namespace kovrand::fs
