// Files: creation, deletion and information, and the open file's transfers.
// A context whose file system did not load (or has an unsupported geometry)
// refuses creation, deletion and transfers with 4 and finds no file (10). A
// data file whose stored size cannot be read is reported as a refusal (4),
// never with a made-up size.
#include <algorithm>
#include <cstring>
#include <vector>

#include "api/export_guard.h"
#include "device/token_context.h"
#include "fs/access_levels.h"
#include "fs/unit_geometry.h"
#include "kovrandapi.h"

using kovrand::CTokenContext;
using kovrand::IsBadContext;
using namespace kovrand::fs;
using kovrand::device::kKeySize;

namespace {

CTokenContext &ContextOf(KOVR_CONTEXT pContext)
{
    return *static_cast<CTokenContext *>(pContext);
}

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
    if (taken.bUnitsTaken) {
        // Storing the count again also mends a store whose reply was lost.
        const int nUnits = taken.bCountLowered ? UnitsFor(taken.wStoredSize, context.m_bUnitSize) : 0;
        context.UpdateFreeUnits(FreeUnitsChange::kAddUnits, std::uint16_t(nUnits));
        context.FreeChain(taken.bFirstUnit);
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
bool FillNewFile(CTokenContext &context, std::uint8_t bFirst, std::uint16_t wStoredSize,
                 std::uint8_t bAttr)
{
    const std::uint8_t bFileId = context.m_bOpenFileId, bUnit = context.m_bOpenUnit;
    const std::uint8_t bOpenAttr = context.m_bOpenAttr, bMode = context.m_bOpenMode;
    const std::uint8_t bKeySlot = context.m_bOpenKeySlot;
    const std::uint16_t wSize = context.m_wOpenSize;
    const bool bKeyFileOpen = context.m_bKeyFileOpen;

    context.m_bOpenUnit = bFirst;
    context.m_wOpenSize = wStoredSize;
    context.m_bOpenAttr = bAttr;
    context.m_bOpenMode = 0;
    context.m_bKeyFileOpen = false;
    const std::uint16_t wDataSize = std::uint16_t(wStoredSize - 2);
    const std::vector<std::uint8_t> fill(wDataSize, 0xFF);
    std::uint16_t wWritten = 0;
    const bool bFilled = context.WriteData(0, fill.data(), wDataSize, &wWritten);

    context.m_bOpenFileId = bFileId;
    context.m_bOpenUnit = bUnit;
    context.m_bOpenAttr = bOpenAttr;
    context.m_bOpenMode = bMode;
    context.m_bOpenKeySlot = bKeySlot;
    context.m_wOpenSize = wSize;
    context.m_bKeyFileOpen = bKeyFileOpen;
    return bFilled;
}

// FILE_INFO's report of the selected file's stored levels.
void ReportLevels(const CTokenContext &context, FILE_INFO *pInfo)
{
    pInfo->bReadLevel = ReportedLevel(ReadLevelOf(context.m_bOpenAttr));
    pInfo->bWriteLevel = ReportedLevel(WriteLevelOf(context.m_bOpenAttr));
}

} // namespace

extern "C" {

KOVR_STATUS KOVR_CALL kovr_CreateFile(KOVR_CONTEXT pContext, int32_t iReserved,
                                      const FILE_INFO *pInfo, uint32_t)
{
    return kovrand::api::Guarded([&]() -> KOVR_STATUS {
        if (IsBadContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        if (pInfo == nullptr || pInfo->bReadLevel == LEVEL_NEVER || pInfo->bWriteLevel == LEVEL_NEVER ||
            iReserved != 0 || pInfo->bId == 0 || pInfo->wSize == 0 ||
            (pInfo->bType != FILE_TYPE_DATA && pInfo->bType != FILE_TYPE_KEY))
            return KOVR_E_INVALID_ARG;
        CTokenContext &context = ContextOf(pContext);
        if (!context.m_bFileSystemReady)
            return KOVR_E_REFUSED;
        const int iState = context.m_pTokenDevice->GetSecurityState();
        if (iState < std::max(pInfo->bReadLevel, pInfo->bWriteLevel))
            return KOVR_E_REFUSED;
        if (!context.HasRoom())
            return KOVR_E_NO_ROOM;
        if (context.FileExists(pInfo->bId))
            return KOVR_E_EXISTS;
        const bool bKeyFile = pInfo->bType == FILE_TYPE_KEY;
        if (bKeyFile && pInfo->wSize != kKeySize)
            return KOVR_E_INVALID_ARG;

        CREATION taken;
        std::uint8_t bUnit = 0;
        if (!bKeyFile) {
            const int iStoredSize = pInfo->wSize + 2;
            const bool bProtected = IsProtectedFile(pInfo->bReadLevel, pInfo->bWriteLevel);
            if (iStoredSize >= context.GetPoolFree(bProtected) + 3)
                return KOVR_E_NO_ROOM;
            taken.wStoredSize = std::uint16_t(iStoredSize);
            if (!context.HasFreeUnits(taken.wStoredSize))
                return KOVR_E_NO_ROOM;
            if (!context.AllocateChain(taken.wStoredSize, bProtected, &bUnit))
                return KOVR_E_NO_ROOM;
            taken.bUnitsTaken = true;
            taken.bFirstUnit = bUnit;
            if (!context.UpdateFreeUnits(FreeUnitsChange::kSubtractForSize, taken.wStoredSize))
                return GiveBack(context, taken);
            taken.bCountLowered = true;
        }
        std::uint8_t bAttr =
            std::uint8_t((pInfo->bReadLevel & 3) | (pInfo->bWriteLevel & 3) << 2);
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
            !FillNewFile(context, bUnit, taken.wStoredSize, bAttr))
            return GiveBack(context, taken);
        if (!context.AddEntry(DIR_ENTRY{context.m_bCurrentDir, pInfo->bId, bAttr, bUnit}))
            return GiveBack(context, taken);
        if (!context.SelectFile(0, pInfo->bId, nullptr))
            return KOVR_E_NO_FILE;
        return KOVR_OK;
    });
}

KOVR_STATUS KOVR_CALL kovr_DeleteFile(KOVR_CONTEXT pContext, int32_t iReserved, uint32_t dwFileId)
{
    return kovrand::api::Guarded([&]() -> KOVR_STATUS {
        if (IsBadContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        const std::uint8_t bFileId = std::uint8_t(dwFileId);
        if (bFileId == 0 || iReserved != 0)
            return KOVR_E_INVALID_ARG;
        if (IsSystemFileId(bFileId))
            return KOVR_E_REFUSED;
        CTokenContext &context = ContextOf(pContext);
        if (!context.m_bFileSystemReady)
            return KOVR_E_REFUSED;
        if (!context.FileExists(bFileId))
            return KOVR_E_NO_FILE;
        DIR_ENTRY removed{};
        if (!context.RemoveFileEntry(bFileId, &removed))
            return KOVR_E_REFUSED;

        const bool bKeyFile = (removed.bAttr & ATTR_KEY_FILE) != 0;
        // The selection ends with its file, before the units can go to another one.
        if (context.m_wOpenSize != kNoFileOpen && context.m_bKeyFileOpen == bKeyFile &&
            (bKeyFile ? context.m_bOpenKeySlot : context.m_bOpenUnit) == removed.bUnit)
            context.CloseSelected();

        if (bKeyFile)
            return context.m_pDevice->DeleteKeyCmd(removed.bUnit) ? KOVR_OK : KOVR_E_NO_ROOM;
        if (!context.UpdateFreeUnits(FreeUnitsChange::kAddChain, removed.bUnit))
            return KOVR_E_NO_ROOM;
        if (!context.FreeChain(removed.bUnit))
            return KOVR_E_NO_ROOM;
        return KOVR_OK;
    });
}

KOVR_STATUS KOVR_CALL kovr_GetFileInfo(KOVR_CONTEXT pContext, int32_t iReserved, uint32_t dwFileId,
                                       uint32_t, FILE_INFO *pInfo, uint32_t)
{
    return kovrand::api::Guarded([&]() -> KOVR_STATUS {
        if (IsBadContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        if (iReserved != 0 || pInfo == nullptr)
            return KOVR_E_INVALID_ARG;
        CTokenContext &context = ContextOf(pContext);
        const std::uint8_t bFileId = std::uint8_t(dwFileId);
        if (!context.SelectFile(0, bFileId, nullptr))
            return KOVR_E_NO_FILE;
        if (context.m_wOpenSize == kNoFileOpen)
            return KOVR_E_REFUSED; // the stored size could not be read
        pInfo->bId = bFileId;
        pInfo->wSize = std::uint16_t(context.m_wOpenSize - 2);
        if (context.m_bKeyFileOpen) {
            pInfo->bType = FILE_TYPE_KEY;
            return KOVR_OK;
        }
        pInfo->bType = FILE_TYPE_DATA;
        pInfo->bFlags = 0;
        ReportLevels(context, pInfo);
        return KOVR_OK;
    });
}

KOVR_STATUS KOVR_CALL kovr_OpenFile(KOVR_CONTEXT pContext, uint32_t dwFlags, uint32_t dwFileId,
                                    FILE_INFO *pInfo, uint32_t dwInfoSize)
{
    return kovrand::api::Guarded([&]() -> KOVR_STATUS {
        if (IsBadContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        if (pInfo == nullptr || dwInfoSize == 0)
            return KOVR_E_INVALID_ARG;
        const std::uint8_t bFileId = std::uint8_t(dwFileId);
        if (IsSystemFileId(bFileId))
            return KOVR_E_REFUSED;
        if (bFileId == 0)
            return KOVR_E_INVALID_ARG;
        const std::uint8_t bMode = std::uint8_t(((dwFlags & OPEN_READ_ONLY) != 0 ? 1 : 0) |
                                                ((dwFlags & OPEN_WRITE_ONLY) != 0 ? 2 : 0));
        CTokenContext &context = ContextOf(pContext);
        if (!context.SelectFile(bMode, bFileId, nullptr))
            return KOVR_E_NO_FILE;
        if (context.m_wOpenSize == kNoFileOpen) {
            context.CloseSelected();
            return KOVR_E_REFUSED; // the stored size could not be read
        }
        pInfo->bId = bFileId;
        if (context.m_bKeyFileOpen) {
            pInfo->bType = FILE_TYPE_KEY;
            pInfo->wSize = kKeySize;
            pInfo->bFlags |= FILE_FLAG_KEY_FILE;
            pInfo->bReadLevel = LEVEL_NEVER; // a key is never read back
            pInfo->bWriteLevel = ReportedLevel(WriteLevelOf(context.m_bOpenAttr));
            return KOVR_OK;
        }
        pInfo->wSize = std::uint16_t(context.m_wOpenSize - 2);
        pInfo->bType = FILE_TYPE_DATA;
        ReportLevels(context, pInfo);
        return KOVR_OK;
    });
}

KOVR_STATUS KOVR_CALL kovr_Read(KOVR_CONTEXT pContext, int32_t iReserved, uint32_t dwOffset,
                                void *pBuffer, uint32_t dwLength, uint16_t *pwRead)
{
    return kovrand::api::Guarded([&]() -> KOVR_STATUS {
        if (IsBadContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        const std::uint16_t wOffset = std::uint16_t(dwOffset), wLength = std::uint16_t(dwLength);
        if (pBuffer == nullptr || pwRead == nullptr || wLength == 0 || iReserved != 0)
            return KOVR_E_INVALID_ARG;
        CTokenContext &context = ContextOf(pContext);
        if (context.m_wOpenSize == kNoFileOpen)
            return KOVR_E_REFUSED;
        if (int(wOffset) + wLength > int(context.m_wOpenSize) - 2)
            return KOVR_E_BEYOND_END;
        if (!context.ReadData(wOffset, static_cast<std::uint8_t *>(pBuffer), wLength))
            return KOVR_E_REFUSED;
        *pwRead = wLength;
        return KOVR_OK;
    });
}

KOVR_STATUS KOVR_CALL kovr_Write(KOVR_CONTEXT pContext, int32_t iReserved, uint32_t dwOffset,
                                 const void *pData, uint32_t dwLength, uint16_t *pwWritten)
{
    return kovrand::api::Guarded([&]() -> KOVR_STATUS {
        if (IsBadContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        const std::uint16_t wOffset = std::uint16_t(dwOffset), wLength = std::uint16_t(dwLength);
        if (pData == nullptr || pwWritten == nullptr || iReserved != 0 || wLength == 0)
            return KOVR_E_INVALID_ARG;
        CTokenContext &context = ContextOf(pContext);
        if (context.m_wOpenSize == kNoFileOpen)
            return KOVR_E_REFUSED;
        if (int(wOffset) + wLength > int(context.m_wOpenSize) - 2)
            return KOVR_E_INVALID_ARG;
        const auto *pBytes = static_cast<const std::uint8_t *>(pData);
        if (context.m_bKeyFileOpen) {
            if (context.m_bOpenKeySlot == kNoKeySlot)
                return KOVR_E_NO_KEY_SLOT;
            if (wLength != kKeySize)
                return KOVR_E_INVALID_ARG;
            // A key file is guarded like a data file: its access mode and write level.
            if ((context.m_bOpenMode & 1) != 0 ||
                !LevelAllowsTransfer(*context.m_pTokenDevice, WriteLevelOf(context.m_bOpenAttr)))
                return KOVR_E_REFUSED;
            if (!context.m_pDevice->UpdateKey(context.m_bOpenKeySlot, pBytes))
                return KOVR_E_NO_ROOM;
            *pwWritten = wLength;
            return KOVR_OK;
        }
        if (!context.WriteData(wOffset, pBytes, wLength, pwWritten))
            return KOVR_E_REFUSED;
        return KOVR_OK;
    });
}

KOVR_STATUS KOVR_CALL kovr_CloseFile(KOVR_CONTEXT pContext)
{
    return kovrand::api::Guarded([&]() -> KOVR_STATUS {
        if (IsBadContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        ContextOf(pContext).CloseSelected();
        return KOVR_OK;
    });
}

} // extern "C"
