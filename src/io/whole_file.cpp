// SPDX-License-Identifier: BSD-2-Clause
#include "io/whole_file.h"

#include <cerrno>

#include "io/native_file.h"
#include "io/pending_file.h"

namespace kovrand::io {

// Reads and replaces whole files on top of two lower layers. A read opens a native handle, takes
// the contents up to the limit and closes it; a write opens a CPendingFile, fills it and commits
// it. Both explain a failure through strError.
ReadOutcome ReadWholeFile(const std::string &strPath, std::size_t iMaxSize,
                          std::vector<std::uint8_t> &data, std::string &strError)
{
    native::File file = native::kNoFile;
    ReadOutcome eOutcome = native::OpenToRead(strPath, false, file, strError);
    if (eOutcome != ReadOutcome::Read)
        return eOutcome;
    eOutcome = native::ReadAll(file, iMaxSize, data, strError);
    // Closed before the outcome is looked at, so a failed read gives its handle back too.
    native::Close(file);
    return eOutcome;
}

bool WriteFileAtomically(const std::string &strPath, const std::vector<std::uint8_t> &data,
                         std::string &strError, WriteMode eMode)
{
    PENDING_OPTIONS options;
    options.uNewMode = 0600;
    options.bKeepOwner = true;
    options.bCreateOnly = eMode == WriteMode::CreateOnly;
    options.bRefuseReadOnly = true;
    options.bStream = false;
    CPendingFile file(strPath, options);
    if (file.Open()) {
        file.Write(data.data(), data.size());
        // Success rests on Commit's answer alone.
        if (file.Commit())
            return true;
    }
    // EEXIST gets a fixed wording; other errors keep the pending file's own text.
    strError =
        file.ErrorNumber() == EEXIST ? std::string("the file exists already") : file.ErrorText();
    return false;
}

} // namespace kovrand::io
