// SPDX-License-Identifier: BSD-2-Clause
#include "io/held_file.h"

#include <ctime>

#include "io/native_file.h"
#include "io/pending_file.h"

namespace kovrand::io {

namespace {

// Holders of one file meet a failed identity check only while another
// holder replaces it; this many rounds are far more than that can take.
constexpr int kHoldAttempts = 64;

// A writer's temporary file is locked from a moment after its folder was
// made; one older than this and unlocked is a dead writer's.
constexpr std::time_t kLeftoverAge = 2;

} // namespace

HoldOutcome CHeldFile::Hold(const std::string &strPath, std::size_t iMaxSize,
                            std::vector<std::uint8_t> &data, std::string &strError)
{
    Release();
    for (int i = 0; i < kHoldAttempts; ++i) {
        native::File file = native::kNoFile;
        ReadOutcome eOutcome = native::OpenToRead(strPath, true, file, strError);
        if (eOutcome != ReadOutcome::Read)
            return eOutcome == ReadOutcome::Missing ? HoldOutcome::Missing : HoldOutcome::Failed;
        const native::LockOutcome eLock = native::LockToHold(file, strError);
        if (eLock != native::LockOutcome::Locked) {
            native::Close(file);
            return eLock == native::LockOutcome::Busy ? HoldOutcome::Busy : HoldOutcome::Failed;
        }
        if (!native::SameFile(file, strPath)) {
            native::Close(file); // replaced while we took it: take the new one
            continue;
        }
        eOutcome = native::ReadAll(file, iMaxSize, data, strError);
        if (eOutcome != ReadOutcome::Read) {
            native::Close(file);
            if (eOutcome == ReadOutcome::TooLarge)
                strError = "the file is too large";
            return HoldOutcome::Failed;
        }
        m_iFile = file;
        m_strPath = strPath;
        m_Stamp = native::StampOf(file);
        (void)RemoveStalePendingFiles(strPath, std::time(nullptr) - kLeftoverAge);
        return HoldOutcome::Held;
    }
    strError = "the file keeps being replaced";
    return HoldOutcome::Failed;
}

bool CHeldFile::Replace(const std::vector<std::uint8_t> &data, std::string &strError)
{
    if (!IsHeld()) {
        strError = "the file is not held";
        return false;
    }
    if (!native::ReplaceHeld(m_iFile, m_strPath, data, strError))
        return false;
    m_Stamp = native::StampOf(m_iFile);
    return true;
}

void CHeldFile::Release()
{
    if (m_iFile != native::kNoFile)
        native::Close(m_iFile);
    m_iFile = native::kNoFile;
    m_strPath.clear();
}

} // namespace kovrand::io
