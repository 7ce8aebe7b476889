// SPDX-License-Identifier: BSD-2-Clause
#include "fs/transaction.h"

#include "fs/access_levels.h"

namespace kovrand::fs {

// Redirects the file system's token traffic into a write-back for the life of the outermost
// object, while a nested one borrows that write-back. Finish stores or drops what was gathered,
// and the destructor hands the real device back. m_pOuter and m_pToken must be initialised before
// the write-back members built from them, and the snapshot is taken before the device is swapped.
CTransaction::CTransaction(CTokenContext &context, SystemFiles eSystemFiles)
    : m_FileSystem(FileSystemOf(context)), m_pOuter(m_FileSystem.ActiveTransaction()),
      m_eSystemFiles(eSystemFiles), m_pToken(&m_FileSystem.Token()),
      m_pOwnWriteBack(m_pOuter == nullptr ? std::make_unique<CWriteBack>(*m_pToken) : nullptr),
      m_WriteBack(m_pOuter != nullptr ? m_pOuter->m_WriteBack : *m_pOwnWriteBack)
{
    if (m_pOuter != nullptr)
        return;
    m_pSnapshot = std::make_unique<CFileSystem>(m_FileSystem);
    m_FileSystem.SetTokenDevice(&m_WriteBack, &m_WriteBack);
    m_FileSystem.SetActiveTransaction(this);
}

CTransaction::~CTransaction()
{
    if (!m_bFinished)
        Finish(KOVR_E_REFUSED); // left by an exception: nothing more is stored
    if (m_pOuter != nullptr)
        return;
    // The write-back is a member and dies after this body, so the file system must let go of it
    // here.
    m_FileSystem.SetTokenDevice(m_pToken);
    m_FileSystem.SetActiveTransaction(nullptr);
}

KOVR_STATUS CTransaction::Commit()
{
    if (m_pOuter != nullptr)
        return KOVR_OK;
    const KOVR_STATUS status = m_WriteBack.Commit();
    if (status != KOVR_OK)
        MatchToken(true);
    return status;
}

KOVR_STATUS CTransaction::Finish(KOVR_STATUS status)
{
    if (m_bFinished)
        return status;
    if (m_pOuter == nullptr) {
        if (status == KOVR_OK) {
            status = Commit();
        } else if (m_WriteBack.HasGathered()) {
            m_WriteBack.Discard();
            MatchToken(false);
        }
    }
    if (m_eSystemFiles == SystemFiles::EndSelection && m_FileSystem.IsOpen() &&
        IsSystemFileId(m_FileSystem.OpenFileId()))
        m_FileSystem.CloseSelected();
    m_bFinished = true;
    return status;
}

void CTransaction::MatchToken(bool bCommitFailed)
{
    // After a failed commit the token may or may not have taken the area (a
    // lost reply): only the token can tell.
    const bool bReload = bCommitFailed || MetadataCommitted();
    // The reload is given the token itself, not the write-back. Once area 1 is committed, the
    // snapshot would be older than the token.
    if (!(bReload && m_FileSystem.ReloadMetadata(*m_pToken)) && !MetadataCommitted())
        m_FileSystem.RestoreMetadata(*m_pSnapshot);
    m_FileSystem.DropVanishedNavigation();
}

} // namespace kovrand::fs
