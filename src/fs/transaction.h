// SPDX-License-Identifier: BSD-2-Clause
// The transaction that one file-system operation runs as: while it is open,
// the file system's block transfers go through a write-back (fs/write_back.h)
// and nothing is written before a commit. Transactions nest: one begun inside
// another (an export called by an operation) joins it, and only the outermost
// commits.
//
// When a commit fails, or an operation fails with changes gathered, the
// context is made to match the token again: area 1 is read afresh, or, when
// that fails, the metadata goes back to what it was before the transaction
// (when area 1 was not committed) or stays as the transaction left it (when
// it was). A selection or current directory that no longer exists then ends.
#pragma once

#include <memory>

#include "device/token_context.h"
#include "fs/file_system.h"
#include "fs/write_back.h"
#include "kovrandapi.h"

namespace kovrand::fs {

// Whether an operation that selected the name file or the label file for its
// own work ends that selection when it finishes.
enum class SystemFiles { KeepSelection, EndSelection };

class CTransaction {
public:
    explicit CTransaction(CTokenContext &context,
                          SystemFiles eSystemFiles = SystemFiles::KeepSelection);
    ~CTransaction();
    CTransaction(const CTransaction &) = delete;
    CTransaction &operator=(const CTransaction &) = delete;

    void SetStepStatus(KOVR_STATUS status) { m_WriteBack.SetStepStatus(status); }
    void SetCommitOrder(CommitOrder eOrder) { m_WriteBack.SetCommitOrder(eOrder); }
    // Commits what is gathered (the outermost transaction only; a joined one
    // returns 0 and leaves it to the outermost). 0, or the failed step's status.
    KOVR_STATUS Commit();
    // Whether area 1 has been committed by this transaction.
    bool MetadataCommitted() const { return m_WriteBack.WasCommitted(kMetadataArea); }
    // Ends the transaction with the operation's status; the outermost commits
    // on success and gives the status of a failed commit instead.
    KOVR_STATUS Finish(KOVR_STATUS status);

private:
    void MatchToken(bool bCommitFailed);

    CFileSystem &m_FileSystem;
    CTransaction *m_pOuter;
    SystemFiles m_eSystemFiles;
    device::CTokenDevice *m_pToken;
    std::unique_ptr<CWriteBack> m_pOwnWriteBack;
    CWriteBack &m_WriteBack;
    std::unique_ptr<CFileSystem> m_pSnapshot;
    bool m_bFinished = false;
};

// Runs an operation as one transaction: body(CTransaction &) returns its status.
template <typename Body>
KOVR_STATUS RunTransaction(CTokenContext &context, SystemFiles eSystemFiles, Body body)
{
    CTransaction transaction(context, eSystemFiles);
    return transaction.Finish(body(transaction));
}

} // namespace kovrand::fs
