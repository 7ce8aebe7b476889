#include "emulator/atomic_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kovrand::emulator {

namespace {

#ifdef _WIN32

std::string LastErrorText(const char *szWhat)
{
    return std::string(szWhat) + " (error " + std::to_string(GetLastError()) + ")";
}

#else

std::string DirectoryOf(const std::string &szPath)
{
    const std::size_t iSlash = szPath.find_last_of("/\\");
    if (iSlash == std::string::npos)
        return ".";
    return iSlash == 0 ? szPath.substr(0, 1) : szPath.substr(0, iSlash);
}

std::string ErrnoText(const char *szWhat)
{
    return std::string(szWhat) + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::uint8_t *pData, std::size_t iLength)
{
    while (iLength > 0) {
        const ssize_t n = ::write(fd, pData, iLength);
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

#endif

} // namespace

#ifdef _WIN32

ReadOutcome ReadWholeFile(const std::string &szPath, std::size_t iMaxSize,
                          std::vector<std::uint8_t> &data, std::string &szError)
{
    HANDLE hFile = CreateFileA(szPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        const DWORD dwError = GetLastError();
        if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
            return ReadOutcome::Missing;
        szError = LastErrorText("cannot open");
        return ReadOutcome::Failed;
    }
    data.clear();
    std::uint8_t abChunk[4096];
    ReadOutcome eOutcome = ReadOutcome::Read;
    for (;;) {
        DWORD dwRead = 0;
        if (!ReadFile(hFile, abChunk, sizeof abChunk, &dwRead, nullptr)) {
            szError = LastErrorText("cannot read");
            eOutcome = ReadOutcome::Failed;
            break;
        }
        if (dwRead == 0)
            break;
        if (data.size() + dwRead > iMaxSize) {
            eOutcome = ReadOutcome::TooLarge;
            break;
        }
        data.insert(data.end(), abChunk, abChunk + dwRead);
    }
    CloseHandle(hFile);
    return eOutcome;
}

bool WriteFileAtomically(const std::string &szPath, const std::vector<std::uint8_t> &data,
                         std::string &szError)
{
    const std::string szTemp =
        szPath + ".tmp." + std::to_string(GetCurrentProcessId()) + "." +
        std::to_string(GetTickCount64());
    HANDLE hFile = CreateFileA(szTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        szError = LastErrorText("cannot create a temporary file");
        return false;
    }
    DWORD dwWritten = 0;
    const bool bWritten =
        WriteFile(hFile, data.data(), static_cast<DWORD>(data.size()), &dwWritten, nullptr) &&
        dwWritten == data.size() && FlushFileBuffers(hFile);
    if (!bWritten)
        szError = LastErrorText("cannot write the temporary file");
    CloseHandle(hFile);
    if (bWritten && MoveFileExA(szTemp.c_str(), szPath.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (bWritten)
        szError = LastErrorText("cannot replace the file");
    DeleteFileA(szTemp.c_str());
    return false;
}

#else

ReadOutcome ReadWholeFile(const std::string &szPath, std::size_t iMaxSize,
                          std::vector<std::uint8_t> &data, std::string &szError)
{
    const int fd = ::open(szPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return ReadOutcome::Missing;
        szError = ErrnoText("cannot open");
        return ReadOutcome::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        szError = "not a regular file";
        ::close(fd);
        return ReadOutcome::Failed;
    }
    data.clear();
    std::uint8_t abChunk[4096];
    ReadOutcome eOutcome = ReadOutcome::Read;
    for (;;) {
        const ssize_t n = ::read(fd, abChunk, sizeof abChunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            szError = ErrnoText("cannot read");
            eOutcome = ReadOutcome::Failed;
            break;
        }
        if (n == 0)
            break;
        if (data.size() + static_cast<std::size_t>(n) > iMaxSize) {
            eOutcome = ReadOutcome::TooLarge;
            break;
        }
        data.insert(data.end(), abChunk, abChunk + n);
    }
    ::close(fd);
    return eOutcome;
}

bool WriteFileAtomically(const std::string &szPath, const std::vector<std::uint8_t> &data,
                         std::string &szError)
{
    std::string szTemp = szPath + ".tmp.XXXXXX";
    // mkstemp creates the file 0600; fchmod makes sure of it whatever the umask.
    const int fd = ::mkstemp(szTemp.data());
    if (fd < 0) {
        szError = ErrnoText("cannot create a temporary file");
        return false;
    }
    bool bOk = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    if (!bOk)
        szError = ErrnoText("cannot restrict the temporary file");
    if (bOk && !(bOk = WriteAll(fd, data.data(), data.size())))
        szError = ErrnoText("cannot write the temporary file");
    if (bOk && !(bOk = ::fsync(fd) == 0))
        szError = ErrnoText("cannot flush the temporary file");
    if (::close(fd) != 0 && bOk) {
        bOk = false;
        szError = ErrnoText("cannot close the temporary file");
    }
    if (bOk && !(bOk = ::rename(szTemp.c_str(), szPath.c_str()) == 0))
        szError = ErrnoText("cannot replace the file");
    if (!bOk) {
        ::unlink(szTemp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    const int dirFd = ::open(DirectoryOf(szPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

#endif

} // namespace kovrand::emulator
