#include "crypto/pending_file.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <climits>
#include <cstdlib>
#include <unistd.h>
#endif

namespace kovrand::crypto {

namespace {

constexpr int kTemporaryAttempts = 64;

// Other: a device, a pipe or the like, which has no contents to protect and
// must not be replaced by a regular file.
enum class TargetKind { Missing, File, Directory, Other };

TargetKind KindOf(const std::string &szPath)
{
#ifdef _WIN32
    const DWORD dwAttributes = GetFileAttributesA(szPath.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return TargetKind::Missing;
    return (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TargetKind::Directory : TargetKind::File;
#else
    struct stat info;
    if (::stat(szPath.c_str(), &info) != 0)
        return TargetKind::Missing;
    if (S_ISDIR(info.st_mode))
        return TargetKind::Directory;
    return S_ISREG(info.st_mode) ? TargetKind::File : TargetKind::Other;
#endif
}

// Writing through a symbolic link writes its destination; replacing the
// link itself by a regular file would not be what the caller asked for.
std::string ResolveLink(const std::string &szPath)
{
#ifndef _WIN32
    struct stat info;
    if (::lstat(szPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char szReal[PATH_MAX];
        if (::realpath(szPath.c_str(), szReal) != nullptr)
            return szReal;
    }
#endif
    return szPath;
}

// The same right an ordinary open for writing would ask for, without
// changing a byte of the file.
bool MayWrite(const std::string &szPath)
{
    std::ofstream probe(szPath, std::ios::binary | std::ios::app);
    return probe.is_open();
}

int ProcessId()
{
#ifdef _WIN32
    return _getpid();
#else
    return int(::getpid());
#endif
}

// Creates the file, failing if the name is taken, so that an unrelated file
// is never truncated.
bool CreateExclusive(const std::string &szName)
{
#ifdef _WIN32
    const int fd = _open(szName.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                         _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return false;
    _close(fd);
#else
    const int fd = ::open(szName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
#endif
    return true;
}

// The replaced file's permission bits go to its successor.
void CopyMode(const std::string &szFrom, const std::string &szTo)
{
#ifndef _WIN32
    struct stat info;
    if (::stat(szFrom.c_str(), &info) == 0)
        (void)::chmod(szTo.c_str(), info.st_mode & 07777);
#else
    (void)szFrom;
    (void)szTo;
#endif
}

bool RenameOver(const std::string &szFrom, const std::string &szTo)
{
#ifdef _WIN32
    return MoveFileExA(szFrom.c_str(), szTo.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(szFrom.c_str(), szTo.c_str()) == 0;
#endif
}

} // namespace

CPendingFile::CPendingFile(std::string szTarget) : m_szTarget(ResolveLink(szTarget)) {}

CPendingFile::~CPendingFile()
{
    Discard();
}

bool CPendingFile::Open()
{
    switch (KindOf(m_szTarget)) {
    case TargetKind::Directory:
        return false;
    case TargetKind::File:
        if (!MayWrite(m_szTarget))
            return false;
        m_bTargetExisted = true;
        break;
    case TargetKind::Other:
        m_stream.open(m_szTarget, std::ios::binary | std::ios::trunc);
        m_bDirect = m_stream.is_open();
        return m_bDirect;
    case TargetKind::Missing:
        break;
    }

    static std::atomic<unsigned> s_uCounter{0};
    for (int i = 0; i < kTemporaryAttempts; ++i) {
        const auto qwTicks = std::uint64_t(
            std::chrono::steady_clock::now().time_since_epoch().count());
        char szSuffix[64];
        std::snprintf(szSuffix, sizeof szSuffix, ".%d-%u-%04x.tmp", ProcessId(),
                      s_uCounter.fetch_add(1), unsigned(qwTicks & 0xFFFF));
        std::string szName = m_szTarget + szSuffix;
        if (!CreateExclusive(szName)) {
            if (KindOf(szName) == TargetKind::Missing)
                return false; // not a name clash: the folder cannot take files
            continue;
        }
        m_szTemporary = std::move(szName);
        m_stream.open(m_szTemporary, std::ios::binary | std::ios::trunc);
        if (!m_stream.is_open()) {
            Discard();
            return false;
        }
        return true;
    }
    return false;
}

void CPendingFile::Write(const std::uint8_t *pData, std::size_t iLength)
{
    m_stream.write(reinterpret_cast<const char *>(pData), std::streamsize(iLength));
}

bool CPendingFile::Commit()
{
    if (m_szTemporary.empty() && !m_bDirect)
        return false;
    m_stream.flush();
    const bool bWritten = m_stream.good();
    m_stream.close();
    if (m_bDirect) {
        m_bDirect = false;
        return bWritten && !m_stream.fail();
    }
    if (!bWritten || m_stream.fail()) {
        Discard();
        return false;
    }
    if (m_bTargetExisted)
        CopyMode(m_szTarget, m_szTemporary);
    if (!RenameOver(m_szTemporary, m_szTarget)) {
        Discard();
        return false;
    }
    m_szTemporary.clear();
    return true;
}

void CPendingFile::Discard()
{
    if (m_stream.is_open())
        m_stream.close();
    if (!m_szTemporary.empty()) {
        std::remove(m_szTemporary.c_str());
        m_szTemporary.clear();
    }
}

} // namespace kovrand::crypto
