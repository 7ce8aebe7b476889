// SPDX-License-Identifier: BSD-2-Clause
// The pending file on Windows: a new file beside the target, created only
// if the name is free and opened without sharing, so that nobody else can
// open, replace or remove it while it is written; it is renamed over the
// target through its own handle.
#include "io/pending_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <process.h>
#include <vector>
#include <windows.h>

#include "io/file_calls.h"
#include "io/pending_names.h"

namespace kovrand::io {

namespace {

constexpr int kTemporaryAttempts = 64;

// The open temporary files, for a console handler that ends the process.
constexpr int kSlots = 16;
std::atomic<void *> g_apOpen[kSlots];

int Register(void *hFile)
{
    for (int i = 0; i < kSlots; ++i) {
        void *pFree = nullptr;
        if (g_apOpen[i].compare_exchange_strong(pFree, hFile))
            return i;
    }
    return -1;
}

void Unregister(int iSlot)
{
    if (iSlot >= 0 && iSlot < kSlots)
        g_apOpen[iSlot].store(nullptr);
}

// The handle's file takes the name strTarget, replacing what is there
// unless bCreateOnly, and the change is written through before the call
// returns.
bool RenameByHandle(HANDLE hFile, const std::string &strTarget, bool bCreateOnly)
{
    const int iWide = MultiByteToWideChar(CP_ACP, 0, strTarget.c_str(), -1, nullptr, 0);
    if (iWide <= 0)
        return false;
    std::vector<unsigned char> info(sizeof(FILE_RENAME_INFO) + std::size_t(iWide) * sizeof(WCHAR));
    auto *pInfo = reinterpret_cast<FILE_RENAME_INFO *>(info.data());
    pInfo->ReplaceIfExists = bCreateOnly ? FALSE : TRUE;
    pInfo->RootDirectory = nullptr;
    pInfo->FileNameLength = DWORD(std::size_t(iWide - 1) * sizeof(WCHAR));
    MultiByteToWideChar(CP_ACP, 0, strTarget.c_str(), -1, pInfo->FileName, iWide);
    return SetFileInformationByHandle(hFile, FileRenameInfo, pInfo, DWORD(info.size())) != 0;
}

bool DeleteByHandle(HANDLE hFile)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(hFile, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

int ErrnoOf(DWORD dwError)
{
    switch (dwError) {
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    default:
        return EIO;
    }
}

} // namespace

CPendingFile::CPendingFile(std::string strTarget, PENDING_OPTIONS options)
    : m_strTarget(std::move(strTarget)), m_Options(options)
{
}

bool CPendingFile::OpenTarget()
{
    const DWORD dwAttributes = GetFileAttributesA(m_strTarget.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (m_Options.bCreateOnly) {
        Fail(EEXIST);
        return false;
    }
    if ((dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Fail(EISDIR);
        return false;
    }
    if ((dwAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        Fail(EACCES, "the file is read-only");
        return false;
    }
    m_bTargetExisted = true;
    return true;
}

bool CPendingFile::Open()
{
    if (!OpenTarget())
        return false;
    m_strLeaf = SplitTarget(m_strTarget).strLeaf;
    const std::string strFolder = m_strTarget.substr(0, m_strTarget.size() - m_strLeaf.size());

    static std::atomic<unsigned> s_uCounter{0};
    for (int i = 0; i < kTemporaryAttempts; ++i) {
        std::string strName = PendingName(m_strLeaf, long(_getpid()), s_uCounter.fetch_add(1));
        const std::string strPath = strFolder + strName;
        HANDLE hFile = CreateFileA(strPath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile == INVALID_HANDLE_VALUE) {
            const DWORD dwError = GetLastError();
            if (dwError == ERROR_FILE_EXISTS || dwError == ERROR_ALREADY_EXISTS)
                continue;
            Fail(ErrnoOf(dwError));
            return false;
        }
        m_hFile = hFile;
        m_iSlot = Register(hFile);
        m_strPending = std::move(strName);
        m_strTemporary = strPath;
        return true;
    }
    Fail(EEXIST);
    return false;
}

void CPendingFile::Write(const std::uint8_t *pData, std::size_t iLength)
{
    if (m_hFile == nullptr || m_iError != 0)
        return;
    while (iLength > 0) {
        const DWORD dwPiece = iLength > 0x40000000 ? 0x40000000 : DWORD(iLength);
        DWORD dwWritten = 0;
        if (!WriteFile(m_hFile, pData, dwPiece, &dwWritten, nullptr) || dwWritten == 0) {
            Fail(ErrnoOf(GetLastError()));
            return;
        }
        pData += dwWritten;
        iLength -= dwWritten;
    }
}

// Windows renames nothing over a file that is open, so a held file is
// rewritten in place and no descriptor is ever handed over here.
bool CPendingFile::Commit(std::intptr_t *pKeptFile)
{
    if (pKeptFile != nullptr)
        *pKeptFile = -1;
    if (m_hFile == nullptr || m_iError != 0) {
        Fail(EBADF);
        Discard();
        return false;
    }
    if (!FlushFileBuffers(m_hFile)) {
        Fail(ErrnoOf(GetLastError()));
        Discard();
        return false;
    }
    NoteFileCall(FileCall::Flush);
    if (!RenameByHandle(m_hFile, m_strTarget, m_Options.bCreateOnly)) {
        // Systems without renaming through a handle: by name, once closed.
        const DWORD dwByHandle = GetLastError();
        if (dwByHandle != ERROR_INVALID_PARAMETER && dwByHandle != ERROR_NOT_SUPPORTED &&
            dwByHandle != ERROR_INVALID_FUNCTION) {
            Fail(ErrnoOf(dwByHandle));
            Discard();
            return false;
        }
        Unregister(m_iSlot);
        m_iSlot = -1;
        CloseHandle(m_hFile);
        m_hFile = nullptr;
        const DWORD dwReplace = m_Options.bCreateOnly ? 0 : MOVEFILE_REPLACE_EXISTING;
        if (!MoveFileExA(m_strTemporary.c_str(), m_strTarget.c_str(),
                         dwReplace | MOVEFILE_WRITE_THROUGH)) {
            Fail(ErrnoOf(GetLastError()));
            Discard();
            return false;
        }
    }
    NoteFileCall(FileCall::Publish);
    m_strTemporary.clear();
    Discard();
    return true;
}

void CPendingFile::Discard()
{
    Unregister(m_iSlot);
    m_iSlot = -1;
    if (m_hFile != nullptr) {
        if (!m_strTemporary.empty() && DeleteByHandle(m_hFile))
            m_strTemporary.clear();
        CloseHandle(m_hFile);
        m_hFile = nullptr;
    }
    if (!m_strTemporary.empty())
        DeleteFileA(m_strTemporary.c_str());
    m_strTemporary.clear();
    m_strPending.clear();
}

// Each open temporary file is marked for deletion through its handle; it
// goes when the ending process closes the handle.
void RemovePendingFilesNow() noexcept
{
    for (auto &slot : g_apOpen) {
        if (void *hFile = slot.exchange(nullptr))
            DeleteByHandle(hFile);
    }
}

} // namespace kovrand::io
