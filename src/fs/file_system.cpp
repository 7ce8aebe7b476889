// SPDX-License-Identifier: BSD-2-Clause
// The context's file system: made on first use, and the selection saved and
// put back whole.
#include "fs/file_system.h"

namespace kovrand::fs {

namespace {

void DeleteFileSystem(CFileSystem *pFileSystem)
{
    delete pFileSystem;
}

} // namespace

CFileSystem &FileSystemOf(CTokenContext &context)
{
    if (!context.m_pFileSystem)
        context.m_pFileSystem = {new CFileSystem, &DeleteFileSystem};
    return *context.m_pFileSystem;
}

const CFileSystem &FileSystemOf(const CTokenContext &context)
{
    static const CFileSystem kNone;
    return context.m_pFileSystem ? *context.m_pFileSystem : kNone;
}

SELECTION CFileSystem::SaveSelection() const
{
    return SELECTION{m_bOpenFileId, m_bOpenUnit,    m_wOpenSize,   m_bOpenAttr,
                     m_bOpenMode,   m_bKeyFileOpen, m_bOpenKeySlot};
}

void CFileSystem::RestoreSelection(const SELECTION &selection)
{
    m_bOpenFileId = selection.bFileId;
    m_bOpenUnit = selection.bUnit;
    m_wOpenSize = selection.wSize;
    m_bOpenAttr = selection.bAttr;
    m_bOpenMode = selection.bMode;
    m_bKeyFileOpen = selection.bKeyFile;
    m_bOpenKeySlot = selection.bKeySlot;
}

} // namespace kovrand::fs
