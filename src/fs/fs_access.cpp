// SPDX-License-Identifier: BSD-2-Clause
#include "fs/fs_access.h"

#include "fs/access_levels.h"
#include "fs/file_system.h"

namespace kovrand::fs {

void ResetFileSystem(CTokenContext &context)
{
    FileSystemOf(context).ResetFileSystem(context.m_pDevice);
}

KOVR_STATUS LoadFileSystem(CTokenContext &context)
{
    CFileSystem &fileSystem = FileSystemOf(context);
    if (!fileSystem.CheckHeader())
        return KOVR_E_NO_ROOM;
    if (!fileSystem.LoadDirectory())
        return KOVR_E_CONTEXT;
    return KOVR_OK;
}

bool FormatTokenFileSystem(CTokenContext &context)
{
    return FileSystemOf(context).FormatFileSystem();
}

std::int32_t CapacityOf(const CTokenContext &context)
{
    return FileSystemOf(context).Capacity();
}

std::int32_t PoolFreeOf(const CTokenContext &context, bool bProtected)
{
    return FileSystemOf(context).GetPoolFree(bProtected);
}

bool SelectFileById(CTokenContext &context, std::uint8_t bFileId, DIR_ENTRY *pEntry)
{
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
    for (const auto &[wKey, entry] : fileSystem.Entries())
        if (IsKeyFile(entry))
            entries.push_back(entry);
    return entries;
}

} // namespace kovrand::fs
