// Directories: creating them under the root (by id or a picked id, with a
// name and a GUID recorded in the root's name file 0xFF), entering them by
// id, name or GUID, listing the current one, and deleting them with their
// files. A context whose file system did not load refuses creation and
// deletion with 4, enters no directory (9) and lists nothing (10).
#include <cstring>

#include "api/export_guard.h"
#include "device/token_context.h"
#include "fs/access_levels.h"
#include "fs/guid_text.h"
#include "fs/name_records.h"
#include "kovrandapi.h"

using kovrand::CTokenContext;
using kovrand::IsBadContext;
using namespace kovrand::fs;

namespace {

constexpr std::uint8_t kFirstAutoId = 0x90;
constexpr std::uint8_t kLastAutoId = 0xF3;
constexpr std::uint32_t kMinDirInfoSize = 42;

CTokenContext &ContextOf(KOVR_CONTEXT pContext)
{
    return *static_cast<CTokenContext *>(pContext);
}

// How a directory is named by a key: by name, by binary GUID, by GUID text,
// or not at all (the id argument alone).
enum class KeyKind { kNone, kName, kGuid, kGuidText };

KeyKind KeyKindOf(std::uint32_t dwFlags)
{
    switch (dwFlags & DIR_SELECTOR_MASK) {
    case DIR_BY_NAME:
        return KeyKind::kName;
    case DIR_BY_GUID:
        return KeyKind::kGuid;
    case DIR_BY_GUID_TEXT:
        return KeyKind::kGuidText;
    default:
        return KeyKind::kNone;
    }
}

// The binary GUID of a key; false for GUID text that does not convert.
bool GuidOfKey(KeyKind eKind, const void *pKey, std::uint8_t *pGuid)
{
    if (eKind == KeyKind::kGuidText)
        return ParseGuidText(static_cast<const char *>(pKey), pGuid);
    std::memcpy(pGuid, pKey, kGuidSize);
    return true;
}

// The record that a key names: the last match in the list, or null.
const NAME_RECORD *FindByKey(const std::vector<NAME_RECORD> &records, KeyKind eKind,
                             const void *pKey, const std::uint8_t *pGuid)
{
    const NAME_RECORD *pFound = nullptr;
    for (const NAME_RECORD &record : records) {
        const bool bMatch = eKind == KeyKind::kName
                                ? NameMatches(record, static_cast<const char *>(pKey))
                                : GuidMatches(record, pGuid);
        if (bMatch)
            pFound = &record;
    }
    return pFound;
}

// Selects the root's name file and reads it whole; the root must be current.
KOVR_STATUS ReadNameFile(KOVR_CONTEXT pContext, std::uint8_t *pFile)
{
    if (!ContextOf(pContext).SelectFile(0, NAME_FILE_ID, nullptr))
        return KOVR_E_NO_FILE;
    std::uint16_t wRead = 0;
    return kovr_Read(pContext, 0, 0, pFile, kNameFileSize, &wRead);
}

// Writes the name file whole and ends its selection.
KOVR_STATUS WriteNameFile(KOVR_CONTEXT pContext, const std::uint8_t *pFile)
{
    std::uint16_t wWritten = 0;
    if (const KOVR_STATUS status = kovr_Write(pContext, 0, 0, pFile, kNameFileSize, &wWritten);
        status != KOVR_OK)
        return status;
    kovr_CloseFile(pContext);
    return KOVR_OK;
}

} // namespace

extern "C" {

KOVR_STATUS KOVR_CALL kovr_GetCurrentDir(KOVR_CONTEXT pContext, int32_t iReserved,
                                         uint8_t *pbDirId, uint32_t, uint32_t)
{
    return kovrand::api::Guarded([&]() -> KOVR_STATUS {
        if (IsBadContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        if (pbDirId == nullptr || iReserved != 0)
            return KOVR_E_INVALID_ARG;
        *pbDirId = ContextOf(pContext).m_bCurrentDir;
        return KOVR_OK;
    });
}

KOVR_STATUS KOVR_CALL kovr_ChangeDir(KOVR_CONTEXT pContext, uint32_t dwFlags, uint32_t dwDirId,
                                     const void *pKey)
{
    return kovrand::api::Guarded([&]() -> KOVR_STATUS {
        if (IsBadContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        CTokenContext &context = ContextOf(pContext);
        const KeyKind eKind = KeyKindOf(dwFlags);
        std::uint8_t abGuid[kGuidSize] = {};
        if (pKey != nullptr && (eKind == KeyKind::kGuid || eKind == KeyKind::kGuidText) &&
            !GuidOfKey(eKind, pKey, abGuid))
            return KOVR_E_INVALID_ARG;

        std::uint8_t bTarget = std::uint8_t(dwDirId);
        if (pKey != nullptr) {
            const std::uint8_t bNoted = context.m_bCurrentDir;
            if (!context.SelectDirectory(0))
                return KOVR_E_NO_FILE; // no root, so no name file
            std::uint8_t abFile[kNameFileSize];
            if (const KOVR_STATUS status = ReadNameFile(pContext, abFile); status != KOVR_OK)
                return status;
            kovr_CloseFile(pContext);
            context.m_bCurrentDir = bNoted;
            // With no record named, the id argument stands.
            if (eKind != KeyKind::kNone) {
                const std::vector<NAME_RECORD> records = ListNameRecords(abFile);
                if (const NAME_RECORD *pRecord = FindByKey(records, eKind, pKey, abGuid))
                    bTarget = pRecord->head.bDirId;
            }
        }
        return context.SelectDirectory(bTarget) ? KOVR_OK : KOVR_E_NO_DIRECTORY;
    });
}

KOVR_STATUS KOVR_CALL kovr_CreateDir(KOVR_CONTEXT pContext, uint32_t dwFlags, const char *szName,
                                     const void *pGuid, FILE_INFO *pInfo, uint32_t dwInfoSize)
{
    return kovrand::api::Guarded([&]() -> KOVR_STATUS {
        if (IsBadContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        if (pInfo == nullptr || dwInfoSize < kMinDirInfoSize)
            return KOVR_E_INVALID_ARG;
        // A GUID counts only under a GUID flag; without one it is not recorded.
        const KeyKind eKind = KeyKindOf(dwFlags);
        const bool bWithGuid =
            pGuid != nullptr && (eKind == KeyKind::kGuid || eKind == KeyKind::kGuidText);
        std::uint8_t abGuid[kGuidSize] = {};
        if (bWithGuid && !GuidOfKey(eKind, pGuid, abGuid))
            return KOVR_E_INVALID_ARG;
        CTokenContext &context = ContextOf(pContext);
        if (!context.m_bFileSystemReady)
            return KOVR_E_REFUSED;
        if (context.m_bCurrentDir != 0)
            return KOVR_E_NOT_SUPPORTED;
        if (!context.HasRoom())
            return KOVR_E_NO_ROOM;

        if ((dwFlags & DIR_AUTO_ID) != 0)
            for (int iId = kFirstAutoId; iId <= kLastAutoId; ++iId)
                if (kovr_ChangeDir(pContext, 0, std::uint32_t(iId), nullptr) != KOVR_OK) {
                    pInfo->bId = std::uint8_t(iId);
                    break;
                }
        const std::uint8_t bDirId = pInfo->bId;
        if (context.IsDirIdUsed(bDirId))
            return KOVR_E_EXISTS;

        std::vector<std::vector<std::uint8_t>> records;
        if (bWithGuid)
            records.push_back(MakeGuidRecord(bDirId, abGuid));
        if (szName != nullptr)
            records.push_back(MakeNameRecord(bDirId, szName, std::strlen(szName)));
        if (!records.empty()) {
            kovr_ChangeDir(pContext, 0, 0, nullptr);
            std::uint8_t abFile[kNameFileSize];
            if (const KOVR_STATUS status = ReadNameFile(pContext, abFile); status != KOVR_OK)
                return status;
            // A record whose directory does not exist was left by a creation or
            // deletion cut short: it blocks no name and goes as the file is
            // rewritten, so that the directory can be made again.
            std::vector<std::uint8_t> stale;
            for (const NAME_RECORD &record : ListNameRecords(abFile)) {
                if (!context.IsDirIdUsed(record.head.bDirId)) {
                    stale.push_back(record.head.bDirId);
                    continue;
                }
                if ((bWithGuid && GuidMatches(record, abGuid)) ||
                    (szName != nullptr && NameDuplicates(record, szName)))
                    return KOVR_E_EXISTS;
            }
            for (const std::uint8_t bStale : stale)
                RemoveNameRecords(abFile, bStale);
            // A record that does not fit would be cut off at the end of the file.
            if (!AppendNameRecords(abFile, records))
                return KOVR_E_NO_ROOM;
            if (const KOVR_STATUS status = WriteNameFile(pContext, abFile); status != KOVR_OK)
                return status;
        }

        if (!context.UpdateFreeUnits(FreeUnitsChange::kAddUnits, 0))
            return KOVR_E_NO_ROOM;
        if (!context.AddEntry(DIR_ENTRY{bDirId, 0, ATTR_DIRECTORY, 0}))
            return KOVR_E_NO_ROOM;
        return kovr_ChangeDir(pContext, 0, bDirId, nullptr);
    });
}

KOVR_STATUS KOVR_CALL kovr_DeleteDir(KOVR_CONTEXT pContext, uint32_t dwFlags, uint32_t dwDirId,
                                     const void *pKey)
{
    return kovrand::api::Guarded([&]() -> KOVR_STATUS {
        if (IsBadContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        const KeyKind eKind = KeyKindOf(dwFlags);
        std::uint8_t abGuid[kGuidSize] = {};
        if (eKind != KeyKind::kNone) {
            // A deletion by a key that is missing or unreadable must not fall
            // back to the id argument: it could empty the root.
            if (pKey == nullptr)
                return KOVR_E_INVALID_ARG;
            if (eKind != KeyKind::kName && !GuidOfKey(eKind, pKey, abGuid))
                return KOVR_E_INVALID_ARG;
        }
        CTokenContext &context = ContextOf(pContext);
        if (!context.m_bFileSystemReady)
            return KOVR_E_REFUSED;

        context.SelectDirectory(0);
        std::uint8_t abFile[kNameFileSize];
        if (const KOVR_STATUS status = ReadNameFile(pContext, abFile); status != KOVR_OK)
            return status;
        const std::vector<NAME_RECORD> records = ListNameRecords(abFile);
        std::uint8_t bTarget = std::uint8_t(dwDirId);
        bool bRecorded = false;
        if (eKind != KeyKind::kNone) {
            const NAME_RECORD *pRecord = FindByKey(records, eKind, pKey, abGuid);
            if (pRecord == nullptr)
                return KOVR_E_NO_DIRECTORY;
            bTarget = pRecord->head.bDirId;
            bRecorded = true;
        } else {
            for (const NAME_RECORD &record : records)
                bRecorded = bRecorded || record.head.bDirId == bTarget;
        }
        if (!context.IsDirIdUsed(bTarget))
            return KOVR_E_NO_DIRECTORY;
        if (!context.CheckDirLevels(bTarget))
            return KOVR_E_REFUSED;
        // Removing the entries is the step that deletes the directory: until
        // it is stored nothing has changed, and what follows (its name
        // records, units and keys) never leaves a file on units that are free
        // again, nor a record that blocks its name (see kovr_CreateDir).
        std::vector<DIR_ENTRY> removed;
        if (!context.RemoveDirEntries(bTarget, &removed))
            return KOVR_E_REFUSED;
        KOVR_STATUS result = KOVR_OK;
        // A directory may carry a GUID record and a name record: both go.
        if (bRecorded) {
            std::uint8_t abOld[kNameFileSize];
            std::memcpy(abOld, abFile, sizeof abOld);
            RemoveNameRecords(abFile, bTarget);
            if (const KOVR_STATUS status = WriteNameFile(pContext, abFile); status != KOVR_OK) {
                // The records after the removed ones moved down: a write cut
                // short garbles them, so the old list goes back if it can.
                std::uint16_t wWritten = 0;
                kovr_Write(pContext, 0, 0, abOld, kNameFileSize, &wWritten);
                result = status;
            }
        }
        bool bComplete = false;
        const std::uint8_t nFreed = context.ReleaseDirFiles(removed, &bComplete);
        if (!context.UpdateFreeUnits(FreeUnitsChange::kAddUnits, nFreed) || !bComplete)
            return result != KOVR_OK ? result : KOVR_E_REFUSED;
        return result;
    });
}

KOVR_STATUS KOVR_CALL kovr_Directory(KOVR_CONTEXT pContext, int32_t iReserved, uint32_t dwIndex,
                                     FILE_INFO *pInfo, uint32_t)
{
    return kovrand::api::Guarded([&]() -> KOVR_STATUS {
        if (IsBadContext(pContext))
            return KOVR_E_BAD_CONTEXT;
        if (iReserved != 0 || pInfo == nullptr)
            return KOVR_E_INVALID_ARG;
        CTokenContext &context = ContextOf(pContext);
        const std::uint8_t bNotedFile = context.m_bOpenFileId;
        DIR_ENTRY entry{};
        if (!context.GetVisibleEntry(std::uint8_t(dwIndex), &entry))
            return KOVR_E_NO_FILE;

        FILE_INFO found = *pInfo;
        if (IsRootEntry(entry)) {
            found.bId = 0;
            found.bType = FILE_TYPE_ROOT;
            found.wSize = std::uint16_t(context.GetPoolFree(false) + context.GetPoolFree(true));
            found.bReadLevel = found.bWriteLevel = LEVEL_NEVER;
        } else if (entry.bFileId == 0) {
            found.bId = entry.bDirId;
            found.bType = FILE_TYPE_DIR;
            found.wSize = 0;
            found.bReadLevel = found.bWriteLevel = LEVEL_NEVER;
        } else if (IsKeyFile(entry)) {
            found.bId = entry.bFileId;
            found.bType = FILE_TYPE_KEY;
            found.wSize = kovrand::device::kKeySize;
            found.bReadLevel = found.bWriteLevel = LEVEL_NEVER;
        } else {
            const std::uint16_t wStored = context.ReadStoredSize(entry.bUnit);
            if (wStored == kNoFileOpen)
                return KOVR_E_REFUSED; // the size could not be read
            found.bId = entry.bFileId;
            found.bType = FILE_TYPE_DATA;
            found.wSize = std::uint16_t(wStored - 2);
            found.bReadLevel = ReportedLevel(ReadLevelOf(entry.bAttr));
            found.bWriteLevel = ReportedLevel(WriteLevelOf(entry.bAttr));
        }
        *pInfo = found;

        // The listing leaves the file that was selected selected again (mode 0).
        kovr_CloseFile(pContext);
        FILE_INFO reopened{};
        kovr_OpenFile(pContext, 0, bNotedFile, &reopened, sizeof reopened);
        return KOVR_OK;
    });
}

} // extern "C"
