// SPDX-License-Identifier: BSD-2-Clause
#include "io/native_file.h"

#include <windows.h>

namespace kovrand::io::native {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The locks are single bytes far beyond any image, so that holding them
// keeps nobody from reading the file: the hold's, kept while the file is
// held, and the write's, exclusive while the holder rewrites the file and
// shared while anyone reads it.
constexpr DWORD kHoldLockHigh = 0x7FFFFFFF;
constexpr DWORD kWriteLockHigh = 0x7FFFFFFE;

HANDLE Handle(File file) { return reinterpret_cast<HANDLE>(file); }

std::string LastErrorText(const char *szWhat)
{
    const DWORD dwError = GetLastError();
    char szText[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0,
                   szText, sizeof szText, nullptr);
    std::string strText = szText;
    while (!strText.empty() &&
           (strText.back() == '\n' || strText.back() == '\r' || strText.back() == '.'))
        strText.pop_back();
    return std::string(szWhat) + ": " + (strText.empty() ? "error" : strText) + " (error " +
           std::to_string(dwError) + ")";
}

bool IsMissing(DWORD dwError)
{
    return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND;
}

bool LockByte(HANDLE hFile, DWORD dwOffsetHigh, DWORD dwFlags)
{
    OVERLAPPED overlapped{};
    overlapped.OffsetHigh = dwOffsetHigh;
    return LockFileEx(hFile, dwFlags, 0, 1, 0, &overlapped) != 0;
}

void UnlockByte(HANDLE hFile, DWORD dwOffsetHigh)
{
    OVERLAPPED overlapped{};
    overlapped.OffsetHigh = dwOffsetHigh;
    UnlockFileEx(hFile, 0, 1, 0, &overlapped);
}

} // namespace

// A holder opens for writing too where it may (it rewrites the file in
// place); a read-only file is still opened, and its saves refused. A folder
// is refused before it is opened; devices are told by their handle.
ReadOutcome OpenToRead(const std::string &strPath, bool bToHold, File &file, std::string &strError)
{
    const DWORD dwAttributes = GetFileAttributesA(strPath.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES) {
        if (IsMissing(GetLastError()))
            return ReadOutcome::Missing;
        strError = LastErrorText("cannot open");
        return ReadOutcome::Failed;
    }
    if ((dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        strError = "a folder, not a regular file";
        return ReadOutcome::Failed;
    }
    HANDLE hFile = INVALID_HANDLE_VALUE;
    if (bToHold)
        hFile = CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        hFile = CreateFileA(strPath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        const bool bMissing = IsMissing(GetLastError());
        strError = LastErrorText("cannot open");
        return bMissing ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    if (GetFileType(hFile) != FILE_TYPE_DISK) {
        CloseHandle(hFile);
        strError = "a device, not a regular file";
        return ReadOutcome::Failed;
    }
    file = reinterpret_cast<File>(hFile);
    return ReadOutcome::Read;
}

ReadOutcome ReadAll(File file, std::size_t iMaxSize, std::vector<std::uint8_t> &data,
                    std::string &strError)
{
    HANDLE hFile = Handle(file);
    // Never half of a holder's rewrite: the write lock, shared.
    const bool bLocked = LockByte(hFile, kWriteLockHigh, 0);
    ReadOutcome eOutcome = ReadOutcome::Read;
    data.clear();
    if (SetFilePointer(hFile, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        strError = LastErrorText("cannot read");
        eOutcome = ReadOutcome::Failed;
    }
    std::uint8_t abChunk[4096];
    while (eOutcome == ReadOutcome::Read) {
        DWORD dwRead = 0;
        if (!ReadFile(hFile, abChunk, sizeof abChunk, &dwRead, nullptr)) {
            strError = LastErrorText("cannot read");
            eOutcome = ReadOutcome::Failed;
        } else if (dwRead == 0) {
            break;
        } else if (data.size() + dwRead > iMaxSize) {
            eOutcome = ReadOutcome::TooLarge;
        } else {
            data.insert(data.end(), abChunk, abChunk + dwRead);
        }
    }
    if (bLocked)
        UnlockByte(hFile, kWriteLockHigh);
    return eOutcome;
}

void Close(File file) { CloseHandle(Handle(file)); }

LockOutcome LockToHold(File file, std::string &strError)
{
    if (LockByte(Handle(file), kHoldLockHigh, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY))
        return LockOutcome::Locked;
    const DWORD dwError = GetLastError();
    if (dwError == ERROR_LOCK_VIOLATION || dwError == ERROR_IO_PENDING)
        return LockOutcome::Busy;
    SetLastError(dwError);
    strError = LastErrorText("cannot lock");
    return LockOutcome::Failed;
}

bool SameFile(File file, const std::string &strPath)
{
    HANDLE hNow = CreateFileA(strPath.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hNow == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION held{}, now{};
    const bool bSame =
        GetFileInformationByHandle(Handle(file), &held) && GetFileInformationByHandle(hNow, &now) &&
        held.dwVolumeSerialNumber == now.dwVolumeSerialNumber &&
        held.nFileIndexHigh == now.nFileIndexHigh && held.nFileIndexLow == now.nFileIndexLow;
    CloseHandle(hNow);
    return bSame;
}

FILE_STAMP StampOf(File file)
{
    FILE_STAMP stamp;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(Handle(file), &info))
        stamp.aqwParts = {info.dwVolumeSerialNumber,
                          (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                          (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                              info.ftLastWriteTime.dwLowDateTime,
                          (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow};
    return stamp;
}

// Windows cannot rename a file over one that is open, and the holder keeps
// the image open: a held file is rewritten in place, in one write, flushed,
// under the write lock. Images of one token have one size, so the rewrite
// needs no new room; the image's checksum tells a rewrite cut short by a
// crash from a sound image.
bool ReplaceHeld(File &file, const std::string &, const std::vector<std::uint8_t> &data,
                 std::string &strError)
{
    HANDLE hFile = Handle(file);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(hFile, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        strError = "the file is read-only";
        return false;
    }
    if (!LockByte(hFile, kWriteLockHigh, LOCKFILE_EXCLUSIVE_LOCK)) {
        strError = LastErrorText("cannot lock the file for writing");
        return false;
    }
    DWORD dwWritten = 0;
    bool bOk = SetFilePointer(hFile, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
    if (!bOk)
        strError = LastErrorText("cannot write the file");
    if (bOk && !(bOk = WriteFile(hFile, data.data(), static_cast<DWORD>(data.size()), &dwWritten,
                                 nullptr) != 0 &&
                       dwWritten == data.size()))
        strError = LastErrorText("cannot write the file");
    if (bOk && !(bOk = SetEndOfFile(hFile) != 0))
        strError = LastErrorText("cannot write the file");
    if (bOk && !(bOk = FlushFileBuffers(hFile) != 0))
        strError = LastErrorText("cannot flush the file");
    UnlockByte(hFile, kWriteLockHigh);
    return bOk;
}

} // namespace kovrand::io::native
