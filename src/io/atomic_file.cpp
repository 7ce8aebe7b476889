// SPDX-License-Identifier: BSD-2-Clause
#include "io/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kovrand::io {

namespace {

// Holders of one file meet a failed identity check only while another
// holder replaces it; this many rounds are far more than that can take.
constexpr int kHoldAttempts = 64;

} // namespace

// Resolves one link per round and returns as soon as the path is no link. A path that does not
// exist counts as no link, so a dangling link yields the name its target would have, and a file
// can still be created there.
std::string FollowLinks(const std::string &strPath)
{
    // The last round is needed to see that the path reached is no link, so 39 links in a row are
    // resolved and a 40th throws. A loop of links ends the same way.
    constexpr int kMaxLinks = 40;
    std::filesystem::path path = strPath;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
            return path.string();
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            throw std::runtime_error(strPath + ": cannot read the symbolic link: " + error.message());
        // A relative target replaces the link's own name: a link "a/b" pointing to "c" continues
        // at "a/c". Without the parent folder it would be looked up from the working directory.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    throw std::runtime_error(strPath + ": too many levels of symbolic links");
}

#ifdef _WIN32

namespace {

// Every open in this branch shares everything, so an open handle never keeps a reader or another
// holder from opening the file. Exclusion comes from the byte locks alone.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Builds the text from the calling thread's last error, so it must run before any other system
// call can overwrite that value. Error 5 with "cannot open" gives "cannot open: Access is denied
// (error 5)" on an English system.
std::string LastErrorText(const char *szWhat)
{
    const DWORD dwError = GetLastError();
    char szText[256] = {};
    // Inserts are ignored because no arguments are passed for the placeholders that some system
    // messages contain.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0,
                   szText, sizeof szText, nullptr);
    std::string strText = szText;
    // System messages end in a full stop and a line break, which would otherwise stand in the
    // middle of the sentence built below.
    while (!strText.empty() && (strText.back() == '\n' || strText.back() == '\r' || strText.back() == '.'))
        strText.pop_back();
    return std::string(szWhat) + ": " + (strText.empty() ? "error" : strText) + " (error " +
           std::to_string(dwError) + ")";
}

// A folder absent from the path counts as a missing file too, as ENOENT does in the POSIX branch.
bool IsMissing(DWORD dwError)
{
    return dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND;
}

// Refuses a folder before it is opened; devices are told by their handle.
ReadOutcome CheckKind(const std::string &strPath, std::string &strError)
{
    // Opening a folder with CreateFileA and no special flag fails with a plain access error;
    // asking for the attributes first allows a message that names the real reason.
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
    return ReadOutcome::Read;
}

// A holder opens for writing too where it may (it rewrites the file in
// place); a read-only file is still opened, and its saves refused.
HANDLE OpenForReading(const std::string &strPath, ReadOutcome &eOutcome, std::string &strError,
                      bool bForHolding = false)
{
    eOutcome = CheckKind(strPath, strError);
    if (eOutcome != ReadOutcome::Read)
        return INVALID_HANDLE_VALUE;
    // The handle starts out invalid so that both the plain read and a refused read-write open
    // reach the read-only open below. If that fails as well, its error is the one reported.
    HANDLE hFile = INVALID_HANDLE_VALUE;
    if (bForHolding)
        hFile = CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        hFile = CreateFileA(strPath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        eOutcome = IsMissing(GetLastError()) ? ReadOutcome::Missing : ReadOutcome::Failed;
        strError = LastErrorText("cannot open");
        return hFile;
    }
    if (GetFileType(hFile) != FILE_TYPE_DISK) {
        CloseHandle(hFile);
        eOutcome = ReadOutcome::Failed;
        strError = "a device, not a regular file";
        return INVALID_HANDLE_VALUE;
    }
    return hFile;
}

// Reads until ReadFile returns zero bytes, so the size is never asked for in advance. A file of
// exactly iMaxSize bytes is accepted. On TooLarge or Failed, data may keep the chunks read so far:
// with a limit of 5000 and a file of 6000 bytes, the first 4096 stay in it.
ReadOutcome ReadFromStart(HANDLE hFile, std::size_t iMaxSize, std::vector<std::uint8_t> &data,
                          std::string &strError)
{
    // The handle may have been read or written before, and ReadFile continues from the handle's
    // own position.
    if (SetFilePointer(hFile, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        strError = LastErrorText("cannot read");
        return ReadOutcome::Failed;
    }
    data.clear();
    std::uint8_t abChunk[4096];
    for (;;) {
        DWORD dwRead = 0;
        if (!ReadFile(hFile, abChunk, sizeof abChunk, &dwRead, nullptr)) {
            strError = LastErrorText("cannot read");
            return ReadOutcome::Failed;
        }
        if (dwRead == 0)
            return ReadOutcome::Read;
        if (data.size() + dwRead > iMaxSize)
            return ReadOutcome::TooLarge;
        data.insert(data.end(), abChunk, abChunk + dwRead);
    }
}

// The locks are single bytes far beyond any image, so that holding them
// keeps nobody from reading the file: the hold's, kept while the file is
// held, and the write's, exclusive while the holder rewrites the file and
// shared while anyone reads it.
constexpr DWORD kHoldLockHigh = 0x7FFFFFFF;
// A byte of its own, 4 GiB below the hold's, so that a reader's shared lock does not collide with
// the exclusive lock a holder keeps all the time. Readers wait only during a rewrite.
constexpr DWORD kWriteLockHigh = 0x7FFFFFFE;

// Locks one byte at dwOffsetHigh * 2^32; the low half of the offset stays zero. With dwFlags 0 the
// lock is shared and the call waits for it, since the handles here are opened without overlapped
// mode. Windows allows locks past the end of a file, so the file does not grow.
bool LockByte(HANDLE hFile, DWORD dwOffsetHigh, DWORD dwFlags)
{
    OVERLAPPED overlapped{};
    overlapped.OffsetHigh = dwOffsetHigh;
    return LockFileEx(hFile, dwFlags, 0, 1, 0, &overlapped) != 0;
}

// The range must be exactly the one LockByte took, because Windows does not release part of a lock
// or a different range.
void UnlockByte(HANDLE hFile, DWORD dwOffsetHigh)
{
    OVERLAPPED overlapped{};
    overlapped.OffsetHigh = dwOffsetHigh;
    UnlockFileEx(hFile, 0, 1, 0, &overlapped);
}

// Fails at once instead of waiting, so that Hold can report Busy. The reason is left in
// GetLastError for the caller to read.
bool LockHandle(HANDLE hFile)
{
    return LockByte(hFile, kHoldLockHigh, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY);
}

// Tells whether strPath still leads to the file behind hFile, by volume serial number and file
// index. Both handles are open during the comparison, so neither index can pass to another file
// meanwhile. A path that can no longer be opened counts as different; Hold then tries again and
// reports what it finds.
bool SameFile(HANDLE hFile, const std::string &strPath)
{
    // Access 0 is enough to query the file's identity and asks for no right to its contents.
    HANDLE hNow = CreateFileA(strPath.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hNow == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION held{}, now{};
    const bool bSame = GetFileInformationByHandle(hFile, &held) &&
                       GetFileInformationByHandle(hNow, &now) &&
                       held.dwVolumeSerialNumber == now.dwVolumeSerialNumber &&
                       held.nFileIndexHigh == now.nFileIndexHigh &&
                       held.nFileIndexLow == now.nFileIndexLow;
    CloseHandle(hNow);
    return bSame;
}

// An early check that gives clear messages before any bytes are written. A target whose attributes
// cannot be read is taken as new; if the path is unusable, the temporary file or the move fails
// later. For CreateOnly, it is Publish that decides if a file appears after this check.
bool CheckTarget(const std::string &strPath, WriteMode eMode, std::string &strError)
{
    const DWORD dwAttributes = GetFileAttributesA(strPath.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (eMode == WriteMode::CreateOnly) {
        strError = "the file exists already";
        return false;
    }
    if ((dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        strError = "a folder, not a regular file";
        return false;
    }
    if ((dwAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        strError = "the file is read-only";
        return false;
    }
    return true;
}

// Writes data to a new temporary file beside strPath and flushes it; the
// handle stays open for the caller.
HANDLE WriteTemporary(const std::string &strPath, const std::vector<std::uint8_t> &data,
                      std::string &strTemp, std::string &strError)
{
    // The counter separates threads of one process that build a name within the same clock tick;
    // the process id separates processes. CREATE_NEW then fails on a name that exists rather than
    // overwriting it.
    static LONG s_lCounter = 0;
    strTemp = strPath + ".tmp." + std::to_string(GetCurrentProcessId()) + "." +
              std::to_string(GetTickCount64()) + "." + std::to_string(InterlockedIncrement(&s_lCounter));
    HANDLE hFile = CreateFileA(strTemp.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        strError = LastErrorText("cannot create a temporary file");
        return hFile;
    }
    DWORD dwWritten = 0;
    if (!WriteFile(hFile, data.data(), static_cast<DWORD>(data.size()), &dwWritten, nullptr) ||
        dwWritten != data.size()) {
        strError = LastErrorText("cannot write the temporary file");
    } else if (!FlushFileBuffers(hFile)) {
        strError = LastErrorText("cannot flush the temporary file");
    } else {
        return hFile;
    }
    // Reached only after a failed write or flush. The message was built before this clean-up,
    // whose calls could change the last error.
    CloseHandle(hFile);
    DeleteFileA(strTemp.c_str());
    return INVALID_HANDLE_VALUE;
}

// Moves the finished temporary file to its final name. Without MOVEFILE_REPLACE_EXISTING the move
// fails when the target exists, which keeps CreateOnly's promise even if another process made the
// file after CheckTarget. Write-through makes the call return only once the move is on the disk.
// On failure the temporary file is deleted.
bool Publish(const std::string &strTemp, const std::string &strPath, WriteMode eMode,
             std::string &strError)
{
    const DWORD dwFlags =
        MOVEFILE_WRITE_THROUGH | (eMode == WriteMode::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExA(strTemp.c_str(), strPath.c_str(), dwFlags))
        return true;
    strError = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS
                   ? std::string("the file exists already")
                   : LastErrorText("cannot replace the file");
    DeleteFileA(strTemp.c_str());
    return false;
}

} // namespace

ReadOutcome ReadWholeFile(const std::string &strPath, std::size_t iMaxSize,
                          std::vector<std::uint8_t> &data, std::string &strError)
{
    ReadOutcome eOutcome;
    HANDLE hFile = OpenForReading(strPath, eOutcome, strError);
    if (hFile == INVALID_HANDLE_VALUE)
        return eOutcome;
    // Never half of a holder's rewrite.
    const bool bLocked = LockByte(hFile, kWriteLockHigh, 0);
    // The outcome is kept until the lock and the handle are released, so a failed or oversized
    // read cleans up as a good one does.
    eOutcome = ReadFromStart(hFile, iMaxSize, data, strError);
    if (bLocked)
        UnlockByte(hFile, kWriteLockHigh);
    CloseHandle(hFile);
    return eOutcome;
}

// The order matters: the target is checked, the data is written and flushed under another name,
// and only then does the name change. Until the move, a failure leaves the target untouched.
bool WriteFileAtomically(const std::string &strPath, const std::vector<std::uint8_t> &data,
                         std::string &strError, WriteMode eMode)
{
    if (!CheckTarget(strPath, eMode, strError))
        return false;
    std::string strTemp;
    HANDLE hFile = WriteTemporary(strPath, data, strTemp, strError);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(hFile);
    return Publish(strTemp, strPath, eMode, strError);
}

// Opens, locks, confirms that the path still names the locked file, and only then reads. Any
// earlier hold is given up first, so every outcome but Held leaves this object holding nothing.
HoldOutcome CHeldFile::Hold(const std::string &strPath, std::size_t iMaxSize,
                            std::vector<std::uint8_t> &data, std::string &strError)
{
    Release();
    for (int i = 0; i < kHoldAttempts; ++i) {
        ReadOutcome eOutcome;
        HANDLE hFile = OpenForReading(strPath, eOutcome, strError, true);
        if (hFile == INVALID_HANDLE_VALUE)
            return eOutcome == ReadOutcome::Missing ? HoldOutcome::Missing : HoldOutcome::Failed;
        if (!LockHandle(hFile)) {
            // Closing the handle may overwrite the last error, so it is saved here and put back
            // before the message is built.
            const DWORD dwError = GetLastError();
            CloseHandle(hFile);
            if (dwError == ERROR_LOCK_VIOLATION || dwError == ERROR_IO_PENDING)
                return HoldOutcome::Busy;
            SetLastError(dwError);
            strError = LastErrorText("cannot lock");
            return HoldOutcome::Failed;
        }
        if (!SameFile(hFile, strPath)) {
            CloseHandle(hFile); // replaced while we took it: take the new one
            continue;
        }
        // The write lock is not needed here: only a holder rewrites the file in place, and the
        // hold lock just taken keeps other holders out.
        eOutcome = ReadFromStart(hFile, iMaxSize, data, strError);
        if (eOutcome != ReadOutcome::Read) {
            CloseHandle(hFile);
            if (eOutcome == ReadOutcome::TooLarge)
                strError = "the file is too large";
            return HoldOutcome::Failed;
        }
        // From here on the object owns the handle, and with it the lock; Release closes it.
        m_hFile = hFile;
        m_strPath = strPath;
        return HoldOutcome::Held;
    }
    strError = "the file keeps being replaced";
    return HoldOutcome::Failed;
}

// Null alone means not held: Hold never stores INVALID_HANDLE_VALUE, because it returns before
// this assignment when an open fails.
bool CHeldFile::IsHeld() const
{
    return m_hFile != nullptr;
}

// Windows cannot rename a file over one that is open, and the holder keeps
// the image open: a held file is rewritten in place, in one write, flushed,
// under the write lock. Images of one token have one size, so the rewrite
// needs no new room; the image's checksum tells a rewrite cut short by a
// crash from a sound image.
bool CHeldFile::Replace(const std::vector<std::uint8_t> &data, std::string &strError)
{
    if (!IsHeld()) {
        strError = "the file is not held";
        return false;
    }
    HANDLE hFile = static_cast<HANDLE>(m_hFile);
    // The attribute is asked again because it can be set while the file is held, and a handle
    // already opened for writing would not be stopped by it.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(hFile, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        strError = "the file is read-only";
        return false;
    }
    // Waits for readers that hold the shared lock to finish; readers that arrive later wait for
    // the unlock below.
    if (!LockByte(hFile, kWriteLockHigh, LOCKFILE_EXCLUSIVE_LOCK)) {
        strError = LastErrorText("cannot lock the file for writing");
        return false;
    }
    DWORD dwWritten = 0;
    // Each step runs only if the one before it succeeded, so strError keeps the first failure and
    // the unlock at the end is reached either way.
    bool bOk = SetFilePointer(hFile, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
    if (!bOk)
        strError = LastErrorText("cannot write the file");
    if (bOk && !(bOk = WriteFile(hFile, data.data(), static_cast<DWORD>(data.size()), &dwWritten,
                                 nullptr) != 0 &&
                      dwWritten == data.size()))
        strError = LastErrorText("cannot write the file");
    // Cuts the file at the current position, which is the end of the bytes just written: 100 bytes
    // written over a 300-byte file leave 100, not 200 old ones behind them.
    if (bOk && !(bOk = SetEndOfFile(hFile) != 0))
        strError = LastErrorText("cannot write the file");
    if (bOk && !(bOk = FlushFileBuffers(hFile) != 0))
        strError = LastErrorText("cannot flush the file");
    UnlockByte(hFile, kWriteLockHigh);
    return bOk;
}

// Closing the handle also drops the hold lock. Calling this twice, or on an object that never held
// anything, does nothing more, so Hold and the destructor call it without a check.
void CHeldFile::Release()
{
    if (m_hFile != nullptr)
        CloseHandle(static_cast<HANDLE>(m_hFile));
    m_hFile = nullptr;
    m_strPath.clear();
}

#else

namespace {

// The folder whose entry changes when strPath is renamed or linked: "a/b" gives "a", "/b" gives
// "/", and a bare "b" gives ".".
std::string DirectoryOf(const std::string &strPath)
{
    const std::size_t iSlash = strPath.find_last_of('/');
    if (iSlash == std::string::npos)
        return ".";
    return iSlash == 0 ? strPath.substr(0, 1) : strPath.substr(0, iSlash);
}

// Reads errno, so it must be called before any close or unlink that could change it.
std::string ErrnoText(const char *szWhat)
{
    return std::string(szWhat) + ": " + std::strerror(errno);
}

std::string KindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder, not a regular file";
    if (S_ISFIFO(mode))
        return "a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a regular file";
    if (S_ISSOCK(mode))
        return "a socket, not a regular file";
    return "not a regular file";
}

// True only when no write bit is set for anyone: 0444 is read-only, 0644 is not. The test is
// needed because rename asks for write permission on the folder, not on the file it replaces.
bool IsReadOnly(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string ReadOnlyText(mode_t mode)
{
    // The mask leaves at most four octal digits, so the text and its terminator fit: mode 0100444
    // is shown as 0444.
    char szMode[8];
    std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(mode & 07777));
    return std::string("the file is read-only (mode ") + szMode + ")";
}

// write may take fewer bytes than asked, so the loop continues from where it stopped; a call
// interrupted by a signal is repeated. On false, errno still holds the cause for the caller's
// message.
bool WriteAll(int iFd, const std::uint8_t *pData, std::size_t iLength)
{
    while (iLength > 0) {
        const ssize_t n = ::write(iFd, pData, iLength);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        pData += n;
        iLength -= static_cast<std::size_t>(n);
    }
    return true;
}

// Opens a regular file for reading; anything else is refused before it is
// opened, and a pipe put in its place meanwhile is not waited on.
int OpenForReading(const std::string &strPath, ReadOutcome &eOutcome, std::string &strError)
{
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) {
        eOutcome = errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
        strError = ErrnoText("cannot open");
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        eOutcome = ReadOutcome::Failed;
        strError = KindText(st.st_mode);
        return -1;
    }
    // O_CLOEXEC matters for holders: an flock lock belongs to the open file description, so a
    // program started meanwhile would keep the lock alive through an inherited descriptor.
    const int iFd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (iFd < 0) {
        eOutcome = errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
        strError = ErrnoText("cannot open");
        return -1;
    }
    // The path may have changed between stat and open, so the kind is checked again on the
    // descriptor, which cannot change to another file.
    if (::fstat(iFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(iFd);
        eOutcome = ReadOutcome::Failed;
        strError = KindText(st.st_mode);
        return -1;
    }
    eOutcome = ReadOutcome::Read;
    return iFd;
}

ReadOutcome ReadFromStart(int iFd, std::size_t iMaxSize, std::vector<std::uint8_t> &data,
                          std::string &strError)
{
    data.clear();
    std::uint8_t abChunk[4096];
    for (;;) {
        // The offset is given explicitly as the number of bytes gathered, so the read starts at
        // byte 0 whatever the descriptor's own position is, and a call repeated after EINTR skips
        // nothing.
        const ssize_t n = ::pread(iFd, abChunk, sizeof abChunk, static_cast<off_t>(data.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            strError = ErrnoText("cannot read");
            return ReadOutcome::Failed;
        }
        if (n == 0)
            return ReadOutcome::Read;
        if (data.size() + static_cast<std::size_t>(n) > iMaxSize)
            return ReadOutcome::TooLarge;
        data.insert(data.end(), abChunk, abChunk + n);
    }
}

bool CheckTarget(const std::string &strPath, WriteMode eMode, std::string &strError)
{
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0)
        return true; // made new (a folder that cannot be written says so later)
    if (eMode == WriteMode::CreateOnly) {
        strError = "the file exists already";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        strError = KindText(st.st_mode);
        return false;
    }
    if (IsReadOnly(st.st_mode)) {
        strError = ReadOnlyText(st.st_mode);
        return false;
    }
    return true;
}

// Writes data to a new temporary file beside strPath and flushes it; the
// descriptor stays open for the caller.
int WriteTemporary(const std::string &strPath, const std::vector<std::uint8_t> &data,
                   std::string &strTemp, std::string &strError)
{
    // The name lies in the target's folder and thus normally on the same file system, which rename
    // and link require. mkstemp replaces the six X in place, so strTemp afterwards holds the real
    // name.
    strTemp = strPath + ".tmp.XXXXXX";
    // mkstemp creates the file 0600; fchmod makes sure of it whatever the umask.
    const int iFd = ::mkstemp(strTemp.data());
    if (iFd < 0) {
        strError = ErrnoText("cannot create a temporary file");
        return -1;
    }
    bool bOk = ::fchmod(iFd, S_IRUSR | S_IWUSR) == 0;
    if (!bOk)
        strError = ErrnoText("cannot restrict the temporary file");
    if (bOk && !(bOk = WriteAll(iFd, data.data(), data.size())))
        strError = ErrnoText("cannot write the temporary file");
    // The bytes must be on the disk before the name changes; otherwise a crash could leave the new
    // name on a file whose contents never arrived.
    if (bOk && !(bOk = ::fsync(iFd) == 0))
        strError = ErrnoText("cannot flush the temporary file");
    if (bOk)
        return iFd;
    ::close(iFd);
    ::unlink(strTemp.c_str());
    return -1;
}

// Puts the temporary file in the target's place, and the change of the
// folder on the disk.
bool Publish(const std::string &strTemp, const std::string &strPath, WriteMode eMode,
             std::string &strError)
{
    bool bOk;
    if (eMode == WriteMode::Replace) {
        bOk = ::rename(strTemp.c_str(), strPath.c_str()) == 0;
        if (!bOk)
            strError = ErrnoText("cannot replace the file");
    } else {
        // link fails with EEXIST when the target exists, where rename would silently replace it.
        // This check and the creation are one step, so a file made after CheckTarget is still left
        // alone.
        bOk = ::link(strTemp.c_str(), strPath.c_str()) == 0;
        if (!bOk)
            strError = errno == EEXIST ? std::string("the file exists already")
                                       : ErrnoText("cannot create the file");
    }
    // A successful rename has used up the temporary name, but a successful link has only added a
    // second one, which must go. After a failure it goes in both modes.
    if (!bOk || eMode == WriteMode::CreateOnly)
        ::unlink(strTemp.c_str());
    if (!bOk)
        return false;
    // The new name is an entry of the folder, and syncing the file does not put that entry on the
    // disk; the folder needs an fsync of its own.
    const int iDirFd = ::open(DirectoryOf(strPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (iDirFd >= 0) {
        ::fsync(iDirFd);
        ::close(iDirFd);
    }
    return true;
}

// Compares device and inode numbers. The open descriptor keeps its inode in use, so the number
// cannot be given to a new file while this looks.
bool SameFile(int iFd, const std::string &strPath)
{
    struct stat held {}, now {};
    return ::fstat(iFd, &held) == 0 && ::stat(strPath.c_str(), &now) == 0 &&
           held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

} // namespace

// Takes no lock: in this branch a file is replaced by renaming a new one over it, not rewritten in
// place, so the open descriptor goes on reading the old contents whole.
ReadOutcome ReadWholeFile(const std::string &strPath, std::size_t iMaxSize,
                          std::vector<std::uint8_t> &data, std::string &strError)
{
    ReadOutcome eOutcome;
    const int iFd = OpenForReading(strPath, eOutcome, strError);
    if (iFd < 0)
        return eOutcome;
    eOutcome = ReadFromStart(iFd, iMaxSize, data, strError);
    ::close(iFd);
    return eOutcome;
}

bool WriteFileAtomically(const std::string &strPath, const std::vector<std::uint8_t> &data,
                         std::string &strError, WriteMode eMode)
{
    if (!CheckTarget(strPath, eMode, strError))
        return false;
    std::string strTemp;
    const int iFd = WriteTemporary(strPath, data, strTemp, strError);
    if (iFd < 0)
        return false;
    // Some file systems report a failed write only at close, so the result is checked before the
    // file takes the target's place.
    if (::close(iFd) != 0) {
        strError = ErrnoText("cannot close the temporary file");
        ::unlink(strTemp.c_str());
        return false;
    }
    return Publish(strTemp, strPath, eMode, strError);
}

HoldOutcome CHeldFile::Hold(const std::string &strPath, std::size_t iMaxSize,
                            std::vector<std::uint8_t> &data, std::string &strError)
{
    Release();
    for (int i = 0; i < kHoldAttempts; ++i) {
        ReadOutcome eOutcome;
        const int iFd = OpenForReading(strPath, eOutcome, strError);
        if (iFd < 0)
            return eOutcome == ReadOutcome::Missing ? HoldOutcome::Missing : HoldOutcome::Failed;
        // Each call of Hold opens the file anew, and flock treats separate opens as rivals even
        // within one process, so a second holder here gets Busy too.
        if (::flock(iFd, LOCK_EX | LOCK_NB) != 0) {
            const int iError = errno;
            ::close(iFd);
            if (iError == EWOULDBLOCK)
                return HoldOutcome::Busy;
            errno = iError;
            strError = ErrnoText("cannot lock");
            return HoldOutcome::Failed;
        }
        // A holder that opened the old file just before a Replace gets its lock once the old
        // descriptor is closed, but that file no longer has the path. The next round opens the new
        // file and finds it locked.
        if (!SameFile(iFd, strPath)) {
            ::close(iFd); // replaced while we took it: take the new one
            continue;
        }
        eOutcome = ReadFromStart(iFd, iMaxSize, data, strError);
        if (eOutcome != ReadOutcome::Read) {
            ::close(iFd);
            if (eOutcome == ReadOutcome::TooLarge)
                strError = "the file is too large";
            return HoldOutcome::Failed;
        }
        m_iFd = iFd;
        m_strPath = strPath;
        return HoldOutcome::Held;
    }
    strError = "the file keeps being replaced";
    return HoldOutcome::Failed;
}

bool CHeldFile::IsHeld() const
{
    return m_iFd >= 0;
}

// Puts a new, already locked file at the path and moves the hold over to it. Until Publish
// succeeds, m_iFd is untouched, so a failure leaves the old file in place and still held.
bool CHeldFile::Replace(const std::vector<std::uint8_t> &data, std::string &strError)
{
    if (!IsHeld()) {
        strError = "the file is not held";
        return false;
    }
    struct stat st {};
    if (::fstat(m_iFd, &st) == 0 && IsReadOnly(st.st_mode)) {
        strError = ReadOnlyText(st.st_mode);
        return false;
    }
    std::string strTemp;
    const int iFd = WriteTemporary(m_strPath, data, strTemp, strError);
    if (iFd < 0)
        return false;
    // Locked before it takes the image's place, so that nobody who opens
    // the path from then on can take it.
    if (::flock(iFd, LOCK_EX | LOCK_NB) != 0) {
        strError = ErrnoText("cannot lock the temporary file");
        ::close(iFd);
        ::unlink(strTemp.c_str());
        return false;
    }
    if (!Publish(strTemp, m_strPath, WriteMode::Replace, strError)) {
        ::close(iFd);
        return false;
    }
    ::close(m_iFd);
    // The old lock ended with the close above, after the new file was in place under its own lock,
    // so at no moment could another holder take the file at this path.
    m_iFd = iFd;
    return true;
}

// Closing the descriptor ends the flock lock with it. The -1 makes a repeated call harmless and is
// what IsHeld tests.
void CHeldFile::Release()
{
    if (m_iFd >= 0)
        ::close(m_iFd);
    m_iFd = -1;
    m_strPath.clear();
}

#endif

} // namespace kovrand::io
