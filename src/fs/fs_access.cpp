// SPDX-License-Identifier: BSD-2-Clause
#include "fs/fs_access.h"

#include <algorithm>
#include <iterator>

#include "fs/access_levels.h"
#include "fs/file_system.h"
#include "fs/transaction.h"
#include "fs/unit_geometry.h"

namespace kovrand::fs {

void ResetFileSystem(CTokenContext &context)
{
    FileSystemOf(context).ResetFileSystem(context.m_pDevice);
}

KOVR_STATUS LoadFileSystem(CTokenContext &context)
{
    return RunTransaction(context, SystemFiles::KeepSelection, [&](CTransaction &) -> KOVR_STATUS {
        CFileSystem &fileSystem = FileSystemOf(context);
        // The header comes first, and a failure there ends the load before the tables are read, so
        // the status tells which stage stopped it.
        if (!fileSystem.CheckHeader())
            return KOVR_E_NO_ROOM;
        if (!fileSystem.LoadDirectory())
            return KOVR_E_CONTEXT;
        return KOVR_OK;
    });
}

bool FormatTokenFileSystem(CTokenContext &context)
{
    return RunTransaction(context, SystemFiles::KeepSelection, [&](CTransaction &transaction) {
               transaction.SetStepStatus(KOVR_E_REFUSED);
               // True means the empty layout was written, not that it can be used: Ready() still
               // depends on GeometrySupported(). A token without data areas has capacity 0 and
               // gives false before anything is written.
               return FileSystemOf(context).FormatFileSystem() ? KOVR_OK : KOVR_E_REFUSED;
           }) == KOVR_OK;
}

KOVR_STATUS EraseDataAreas(CTokenContext &context)
{
    return RunTransaction(context, SystemFiles::KeepSelection, [&](CTransaction &transaction) {
        transaction.SetStepStatus(KOVR_E_REFUSED);
        device::CTokenDevice &token = FileSystemOf(context).Token();
        std::uint8_t abErased[device::kBlockSize];
        std::fill(std::begin(abErased), std::end(abErased), std::uint8_t(0xFF));
        // Starting at area 2 spares the header, allocation table and directory in area 1, so the
        // entries still name their files afterwards.
        for (int iArea = kFirstDataArea; iArea < token.GetAreaCount(); ++iArea)
            for (int i = 0; i < device::kBlocksPerArea; ++i)
                if (!token.WriteBlock(std::uint8_t(iArea), std::uint8_t(i), abErased))
                    return KOVR_E_REFUSED;
        return KOVR_OK;
    });
}

KOVR_STATUS InTransaction(CTokenContext &context, bool bEndSystemSelection,
                          const std::function<KOVR_STATUS()> &body)
{
    return RunTransaction(
        context, bEndSystemSelection ? SystemFiles::EndSelection : SystemFiles::KeepSelection,
        [&](CTransaction &) { return body(); });
}

std::int32_t CapacityOf(const CTokenContext &context) { return FileSystemOf(context).Capacity(); }

std::int32_t PoolFreeOf(const CTokenContext &context, bool bProtected)
{
    return FileSystemOf(context).GetPoolFree(bProtected);
}

int TableEntriesUsed(const CTokenContext &context)
{
    const CFileSystem &fileSystem = FileSystemOf(context);
    // A format whose write fails returns before it clears the cached entries, so their number
    // counts only while Ready() holds.
    return fileSystem.Ready() ? int(fileSystem.Entries().size()) : 0;
}

std::int32_t LargestDataFileOf(const CTokenContext &context, bool bProtected)
{
    const CFileSystem &fileSystem = FileSystemOf(context);
    if (!fileSystem.Ready() || !fileSystem.HasRoom() || fileSystem.UnitSize() == 0)
        return 0;
    int nPoolUnits = 0;
    const int iFirst = bProtected ? kProtectedPoolFirst : kOpenPoolFirst;
    const int iLast = bProtected ? kProtectedPoolLast : kOpenPoolLast;
    // The pool's units are counted from the table because the header's free count covers both
    // pools together.
    for (int i = iFirst; i <= iLast; ++i)
        if (IsPoolUnit(i, bProtected) && fileSystem.AllocTable()[i] == kUnitFree)
            ++nPoolUnits;
    const int nUnits = std::min<int>(nPoolUnits, fileSystem.Header().bFreeUnits);
    if (nUnits == 0)
        return 0;
    // A file's stored size carries 2 bytes more than its data.
    const std::int32_t iByUnits = nUnits * fileSystem.UnitSize() - 2;
    // Example: 16-byte units and an empty open pool give 31 * 16 - 2 = 494 by units, but
    // GetPoolFree gives 496 - 16 = 480, so 480 is returned. The clamp to 0 is needed because
    // larger units can push the pool figure below zero: 16 held units of 32 bytes give 496 - 512 =
    // -16.
    return std::max<std::int32_t>(0, std::min(fileSystem.GetPoolFree(bProtected), iByUnits));
}

bool SelectFileById(CTokenContext &context, std::uint8_t bFileId, DIR_ENTRY *pEntry)
{
    // Mode 0 bars neither reading nor writing, which leaves the file's own levels to decide a
    // transfer.
    return FileSystemOf(context).SelectFile(0, bFileId, pEntry);
}

std::uint8_t SelectedFileId(const CTokenContext &context)
{
    return FileSystemOf(context).OpenFileId();
}

std::vector<DIR_ENTRY> KeyFileEntries(const CTokenContext &context)
{
    const CFileSystem &fileSystem = FileSystemOf(context);
    std::vector<DIR_ENTRY> entries;
    if (!fileSystem.Ready())
        return entries;
    // EntryKey puts the file id in the high byte, so file 2 of directory 5 (0x0205) precedes file
    // 3 of directory 0 (0x0300).
    for (const auto &[wKey, entry] : fileSystem.Entries())
        if (IsKeyFile(entry))
            entries.push_back(entry);
    return entries;
}

} // namespace kovrand::fs
