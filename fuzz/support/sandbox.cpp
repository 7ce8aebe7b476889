// SPDX-License-Identifier: BSD-2-Clause
#include "support/sandbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kovrand::fuzz {

namespace stdfs = std::filesystem;

namespace {

// Gives a harness a throwaway folder to run in and the means to see what a run did there. CSandbox
// makes a parent folder with "work" inside and moves the process into it, so whatever else turns
// up in the parent was written outside the working folder. Picture records a single path for later
// comparison. The current folder belongs to the whole process, so sandboxes must be destroyed in
// the reverse order of their creation.
stdfs::path TemporaryRoot()
{
    const char *szTmp = std::getenv("TMPDIR");
    if (szTmp != nullptr && *szTmp != '\0')
        return szTmp;
    std::error_code error;
    return stdfs::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
}

} // namespace

CSandbox::CSandbox()
{
    // Separates sandboxes within one process, as the process id separates processes.
    static unsigned s_uCount = 0;
    m_parent = TemporaryRoot() /
               ("kovrand-fuzz-" + std::to_string(::getpid()) + "-" + std::to_string(s_uCount++));
    std::error_code error;
    // A dead process with the same id may have left this folder behind.
    stdfs::remove_all(m_parent, error);
    m_work = m_parent / "work";
    stdfs::create_directories(m_work);
    // Must be read before the move below, as the destructor returns here.
    m_previous = stdfs::current_path();
    stdfs::current_path(m_work);
}

// Leaves the folder before deleting it. The error_code overloads keep filesystem errors from being
// thrown out of a destructor.
CSandbox::~CSandbox()
{
    std::error_code error;
    stdfs::current_path(m_previous, error);
    // Whatever the input left: folders without permissions are opened up
    // so that they can be emptied (links are not followed).
    for (auto it = stdfs::recursive_directory_iterator(m_parent, error);
         it != stdfs::recursive_directory_iterator(); it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error))
            stdfs::permissions(it->path(), stdfs::perms::owner_all, stdfs::perm_options::add,
                               error);
    stdfs::remove_all(m_parent, error);
}

// Looks only at the parent's direct entries: a file "x" beside "work" is reported as "x", and a
// folder by its own name without its contents.
std::vector<std::string> CSandbox::EscapedFiles() const
{
    std::vector<std::string> vecNames;
    std::error_code error;
    for (const auto &entry : stdfs::directory_iterator(m_parent, error))
        if (entry.path().filename() != "work")
            vecNames.push_back(entry.path().filename().string());
    return vecNames;
}

std::vector<std::string> CSandbox::Listing() const
{
    std::vector<std::string> vecNames;
    std::error_code error;
    for (auto it = stdfs::recursive_directory_iterator(m_work, error);
         it != stdfs::recursive_directory_iterator(); it.increment(error))
        vecNames.push_back(it->path().lexically_relative(m_work).string());
    // Directory iteration has no fixed order; sorting makes two listings comparable.
    std::sort(vecNames.begin(), vecNames.end());
    return vecNames;
}

FILE_PICTURE Picture(const stdfs::path &path)
{
    FILE_PICTURE picture;
    struct stat info {};
    // lstat describes a link itself and not its target. When it fails, the picture is returned
    // with its defaults.
    if (::lstat(path.c_str(), &info) != 0)
        return picture;
    picture.bExists = true;
    picture.uMode = info.st_mode;
    picture.uOwner = info.st_uid;
    picture.uGroup = info.st_gid;
    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        picture.strLink = stdfs::read_symlink(path, error).string();
    } else if (S_ISREG(info.st_mode)) {
        // O_NOFOLLOW makes the open fail if a link has taken the file's place since lstat. A file
        // that cannot be opened keeps its mode and owner in the picture but has no bytes.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            std::uint8_t abChunk[4096];
            ssize_t n;
            while ((n = ::read(fd, abChunk, sizeof abChunk)) > 0)
                picture.vecBytes.insert(picture.vecBytes.end(), abChunk, abChunk + n);
            ::close(fd);
        }
    }
    return picture;
}

// Replaces existing contents; an empty vector leaves an empty file.
void WriteBytes(const stdfs::path &path, const std::vector<std::uint8_t> &bytes)
{
    std::FILE *pFile = std::fopen(path.c_str(), "wb");
    if (pFile == nullptr)
        Fail("cannot write " + path.string());
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), pFile);
    std::fclose(pFile);
}

// Aborts so that the fuzzer records the input as a crash; callers rely on it not returning.
void Fail(const std::string &strWhat)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", strWhat.c_str());
    std::abort();
}

} // namespace kovrand::fuzz
