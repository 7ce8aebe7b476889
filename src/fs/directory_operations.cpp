// SPDX-License-Identifier: BSD-2-Clause
// Directories: creating them under the root (by id or a picked id, with a
// name and a GUID recorded in the root's name file 0xFF), entering them by
// id, name or GUID, listing the current one, and deleting them with their
// files. A context whose file system did not load refuses creation and
// deletion with 4, enters no directory (9) and lists nothing (10).
#include <cstring>
#include <vector>

#include "fs/access_levels.h"
#include "fs/file_system.h"
#include "fs/guid_text.h"
#include "fs/name_records.h"
#include "fs/operations.h"
#include "fs/transaction.h"

namespace kovrand::fs {

namespace {

constexpr std::uint8_t kFirstAutoId = 0x90;
constexpr std::uint8_t kLastAutoId = 0xF3;
constexpr std::uint32_t kMinDirInfoSize = 42;

// How a directory is named by a key: by name, by binary GUID, by GUID text,
// or not at all (the id argument alone).
enum class KeyKind { None, Name, Guid, GuidText };

KeyKind KeyKindOf(std::uint32_t dwFlags)
{
    switch (dwFlags & DIR_SELECTOR_MASK) {
    case DIR_BY_NAME:
        return KeyKind::Name;
    case DIR_BY_GUID:
        return KeyKind::Guid;
    case DIR_BY_GUID_TEXT:
        return KeyKind::GuidText;
    default:
        return KeyKind::None;
    }
}

// The binary GUID of a key; false for GUID text that does not convert.
bool GuidOfKey(KeyKind eKind, const void *pKey, std::uint8_t *pGuid)
{
    if (eKind == KeyKind::GuidText)
        return ParseGuidText(static_cast<const char *>(pKey), pGuid);
    std::memcpy(pGuid, pKey, kGuidSize);
    return true;
}

// How a name key is compared: a lookup takes a name that begins with the
// key, a deletion only the whole name.
enum class NameMatch { Prefix, Whole };

// The record that a key names: the last match in the list, or null.
const NAME_RECORD *FindByKey(const std::vector<NAME_RECORD> &records, KeyKind eKind,
                             const void *pKey, const std::uint8_t *pGuid,
                             NameMatch eMatch = NameMatch::Prefix)
{
    const auto *szName = static_cast<const char *>(pKey);
    const NAME_RECORD *pFound = nullptr;
    for (const NAME_RECORD &record : records) {
        const bool bMatch = eKind != KeyKind::Name       ? GuidMatches(record, pGuid)
                            : eMatch == NameMatch::Whole ? NameEquals(record, szName)
                                                         : NameMatches(record, szName);
        if (bMatch)
            pFound = &record;
    }
    return pFound;
}

// Selects the root's name file and reads it whole; the root must be current.
// The file's read and write are the operations behind kovr_Read and
// kovr_Write, inside this transaction and without a context check of their own.
KOVR_STATUS ReadNameFile(CTokenContext &context, std::uint8_t *pFile)
{
    if (!FileSystemOf(context).SelectFile(0, NAME_FILE_ID, nullptr))
        return KOVR_E_NO_FILE;
    std::uint16_t wRead = 0;
    return ReadTokenFile(context, 0, 0, pFile, kNameFileSize, &wRead);
}

// Writes the name file whole and ends its selection.
KOVR_STATUS WriteNameFile(CTokenContext &context, const std::uint8_t *pFile)
{
    std::uint16_t wWritten = 0;
    if (const KOVR_STATUS status = WriteTokenFile(context, 0, 0, pFile, kNameFileSize, &wWritten);
        status != KOVR_OK)
        return status;
    FileSystemOf(context).CloseSelected();
    return KOVR_OK;
}

// The file that was selected before a listing, selected again with mode 0
// in the current directory, as kovr_OpenFile would (no system file, and no
// file whose stored size cannot be read). The same file keeps the stored
// size it was selected with, which no write changes.
void Reselect(CFileSystem &fileSystem, const SELECTION &noted)
{
    fileSystem.CloseSelected();
    if (noted.bFileId == 0 || IsSystemFileId(noted.bFileId))
        return;
    const auto it = fileSystem.Entries().find(EntryKey(noted.bFileId, fileSystem.CurrentDir()));
    if (it == fileSystem.Entries().end())
        return;
    const DIR_ENTRY &entry = it->second;
    if (noted.wSize != kNoFileOpen && entry.bAttr == noted.bAttr &&
        entry.bUnit == (noted.bKeyFile ? noted.bKeySlot : noted.bUnit)) {
        SELECTION same = noted;
        same.bMode = 0;
        fileSystem.RestoreSelection(same);
        return;
    }
    if (fileSystem.SelectFile(0, noted.bFileId, nullptr) && fileSystem.OpenSize() == kNoFileOpen)
        fileSystem.CloseSelected();
}

} // namespace

KOVR_STATUS GetTokenDir(CTokenContext &context, int32_t iReserved, uint8_t *pbDirId)
{
    if (pbDirId == nullptr || iReserved != 0)
        return KOVR_E_INVALID_ARG;
    *pbDirId = FileSystemOf(context).CurrentDir();
    return KOVR_OK;
}

KOVR_STATUS ChangeTokenDir(CTokenContext &context, uint32_t dwFlags, uint32_t dwDirId,
                           const void *pKey)
{
    return RunTransaction(context, SystemFiles::EndSelection, [&](CTransaction &) -> KOVR_STATUS {
        CFileSystem &fileSystem = FileSystemOf(context);
        const KeyKind eKind = KeyKindOf(dwFlags);
        std::uint8_t abGuid[kGuidSize] = {};
        if (pKey != nullptr && (eKind == KeyKind::Guid || eKind == KeyKind::GuidText) &&
            !GuidOfKey(eKind, pKey, abGuid))
            return KOVR_E_INVALID_ARG;

        std::uint8_t bTarget = std::uint8_t(dwDirId);
        if (pKey != nullptr) {
            const std::uint8_t bNoted = fileSystem.CurrentDir();
            if (!fileSystem.SelectDirectory(0))
                return KOVR_E_NO_FILE; // no root, so no name file
            std::uint8_t abFile[kNameFileSize];
            if (const KOVR_STATUS status = ReadNameFile(context, abFile); status != KOVR_OK)
                return status;
            fileSystem.CloseSelected();
            fileSystem.ReturnToDirectory(bNoted);
            // With no record named, the id argument stands.
            if (eKind != KeyKind::None) {
                const std::vector<NAME_RECORD> records = ListNameRecords(abFile);
                if (const NAME_RECORD *pRecord = FindByKey(records, eKind, pKey, abGuid))
                    bTarget = pRecord->head.bDirId;
            }
        }
        return fileSystem.SelectDirectory(bTarget) ? KOVR_OK : KOVR_E_NO_DIRECTORY;
    });
}

KOVR_STATUS CreateTokenDir(CTokenContext &context, uint32_t dwFlags, const char *szName,
                           const void *pGuid, FILE_INFO *pInfo, uint32_t dwInfoSize)
{
    return RunTransaction(
        context, SystemFiles::EndSelection, [&](CTransaction &transaction) -> KOVR_STATUS {
            if (pInfo == nullptr || dwInfoSize < kMinDirInfoSize)
                return KOVR_E_INVALID_ARG;
            // A GUID counts only under a GUID flag; without one it is not recorded.
            const KeyKind eKind = KeyKindOf(dwFlags);
            const bool bWithGuid =
                pGuid != nullptr && (eKind == KeyKind::Guid || eKind == KeyKind::GuidText);
            std::uint8_t abGuid[kGuidSize] = {};
            if (bWithGuid && !GuidOfKey(eKind, pGuid, abGuid))
                return KOVR_E_INVALID_ARG;
            // A record whose first data byte is 0x00 or 0xFF reads as the end of
            // the name list: such a GUID or name could never be found again.
            if ((bWithGuid && EndsNameList(abGuid[0])) ||
                (szName != nullptr && EndsNameList(std::uint8_t(szName[0]))))
                return KOVR_E_INVALID_ARG;
            CFileSystem &fileSystem = FileSystemOf(context);
            if (!fileSystem.Ready())
                return KOVR_E_REFUSED;
            if (fileSystem.CurrentDir() != 0)
                return KOVR_E_NOT_SUPPORTED;
            if (!fileSystem.HasRoom())
                return KOVR_E_NO_ROOM;

            // The first id not in use; each one in use on the way becomes
            // current, as entering it would make it.
            if ((dwFlags & DIR_AUTO_ID) != 0)
                for (int iId = kFirstAutoId; iId <= kLastAutoId; ++iId)
                    if (!fileSystem.SelectDirectory(std::uint8_t(iId))) {
                        pInfo->bId = std::uint8_t(iId);
                        break;
                    }
            const std::uint8_t bDirId = pInfo->bId;
            if (fileSystem.IsDirIdUsed(bDirId))
                return KOVR_E_EXISTS;

            std::vector<std::vector<std::uint8_t>> records;
            if (bWithGuid)
                records.push_back(MakeGuidRecord(bDirId, abGuid));
            if (szName != nullptr)
                records.push_back(MakeNameRecord(bDirId, szName, std::strlen(szName)));
            if (!records.empty()) {
                fileSystem.SelectDirectory(0);
                std::uint8_t abFile[kNameFileSize];
                if (const KOVR_STATUS status = ReadNameFile(context, abFile); status != KOVR_OK)
                    return status;
                // A record whose directory does not exist was left by a creation or
                // deletion cut short: it blocks no name and goes as the file is
                // rewritten, so that the directory can be made again.
                std::vector<std::uint8_t> stale;
                for (const NAME_RECORD &record : ListNameRecords(abFile)) {
                    if (!fileSystem.IsDirIdUsed(record.head.bDirId)) {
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
                if (const KOVR_STATUS status = WriteNameFile(context, abFile); status != KOVR_OK)
                    return status;
            }

            // The records go in before the entry (one rewrite of each area, in that
            // order): a record without its directory blocks nothing.
            transaction.SetStepStatus(KOVR_E_NO_ROOM);
            if (!fileSystem.UpdateFreeUnits(FreeUnitsChange::AddUnits, 0))
                return KOVR_E_NO_ROOM;
            if (!fileSystem.AddEntry(DIR_ENTRY{bDirId, 0, kAttrDirectory, 0}))
                return KOVR_E_NO_ROOM;
            if (const KOVR_STATUS status = transaction.Commit(); status != KOVR_OK)
                return status;
            return fileSystem.SelectDirectory(bDirId) ? KOVR_OK : KOVR_E_NO_DIRECTORY;
        });
}

KOVR_STATUS DeleteTokenDir(CTokenContext &context, uint32_t dwFlags, uint32_t dwDirId,
                           const void *pKey)
{
    return RunTransaction(
        context, SystemFiles::EndSelection, [&](CTransaction &transaction) -> KOVR_STATUS {
            const KeyKind eKind = KeyKindOf(dwFlags);
            std::uint8_t abGuid[kGuidSize] = {};
            if (eKind != KeyKind::None) {
                // A deletion by a key that is missing or unreadable must not fall
                // back to the id argument: it could empty the root. Deleting
                // cannot be undone, so a name must be given whole: an empty one
                // names nothing.
                if (pKey == nullptr ||
                    (eKind == KeyKind::Name && *static_cast<const char *>(pKey) == '\0'))
                    return KOVR_E_INVALID_ARG;
                if (eKind != KeyKind::Name && !GuidOfKey(eKind, pKey, abGuid))
                    return KOVR_E_INVALID_ARG;
            }
            CFileSystem &fileSystem = FileSystemOf(context);
            if (!fileSystem.Ready())
                return KOVR_E_REFUSED;

            fileSystem.SelectDirectory(0);
            std::uint8_t abFile[kNameFileSize];
            if (const KOVR_STATUS status = ReadNameFile(context, abFile); status != KOVR_OK)
                return status;
            const std::vector<NAME_RECORD> records = ListNameRecords(abFile);
            std::uint8_t bTarget = std::uint8_t(dwDirId);
            bool bRecorded = false;
            if (eKind != KeyKind::None) {
                const NAME_RECORD *pRecord =
                    FindByKey(records, eKind, pKey, abGuid, NameMatch::Whole);
                if (pRecord == nullptr)
                    return KOVR_E_NO_DIRECTORY;
                bTarget = pRecord->head.bDirId;
                bRecorded = true;
            } else {
                for (const NAME_RECORD &record : records)
                    bRecorded = bRecorded || record.head.bDirId == bTarget;
            }
            if (!fileSystem.IsDirIdUsed(bTarget))
                return KOVR_E_NO_DIRECTORY;
            if (!fileSystem.CheckDirLevels(bTarget))
                return KOVR_E_REFUSED;
            // Removing the entries is the step that deletes the directory. The
            // entries, the units they held and the count go in one rewrite of area
            // 1, before the name records: a record whose directory is gone blocks
            // no name (see CreateTokenDir). The key slots go last, once no entry
            // names them.
            transaction.SetStepStatus(KOVR_E_REFUSED);
            std::vector<DIR_ENTRY> removed;
            if (!fileSystem.RemoveDirEntries(bTarget, &removed))
                return KOVR_E_REFUSED;
            // A directory may carry a GUID record and a name record: both go.
            if (bRecorded) {
                RemoveNameRecords(abFile, bTarget);
                if (const KOVR_STATUS status = WriteNameFile(context, abFile); status != KOVR_OK)
                    return status;
                transaction.SetStepStatus(KOVR_E_REFUSED);
            }
            bool bStored = false;
            const std::uint8_t nFreed = fileSystem.FreeDirUnits(removed, &bStored);
            if (!bStored || !fileSystem.UpdateFreeUnits(FreeUnitsChange::AddUnits, nFreed))
                return KOVR_E_REFUSED;
            const KOVR_STATUS committed = transaction.Commit();
            // A failed commit whose reply was lost may still have removed the entries.
            if (committed != KOVR_OK && fileSystem.IsDirIdUsed(bTarget))
                return committed;
            if (!fileSystem.DeleteDirKeys(removed))
                return committed != KOVR_OK ? committed : KOVR_E_REFUSED;
            return committed;
        });
}

KOVR_STATUS ListTokenDir(CTokenContext &context, int32_t iReserved, uint32_t dwIndex,
                         FILE_INFO *pInfo)
{
    return RunTransaction(context, SystemFiles::KeepSelection, [&](CTransaction &) -> KOVR_STATUS {
        if (iReserved != 0 || pInfo == nullptr)
            return KOVR_E_INVALID_ARG;
        CFileSystem &fileSystem = FileSystemOf(context);
        const SELECTION noted = fileSystem.SaveSelection();
        DIR_ENTRY entry{};
        if (!fileSystem.GetVisibleEntry(std::uint8_t(dwIndex), &entry))
            return KOVR_E_NO_FILE;

        FILE_INFO found = *pInfo;
        if (IsRootEntry(entry)) {
            found.bId = 0;
            found.bType = FILE_TYPE_ROOT;
            found.wSize =
                std::uint16_t(fileSystem.GetPoolFree(false) + fileSystem.GetPoolFree(true));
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
            const std::uint16_t wStored = fileSystem.ReadStoredSize(entry.bUnit);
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
        Reselect(fileSystem, noted);
        return KOVR_OK;
    });
}

} // namespace kovrand::fs
