// SPDX-License-Identifier: BSD-2-Clause
// A small file system of a test's own (tmpfs), so that a folder can be made
// read-only or full for everyone, root included. Mounting needs the right
// to; without it Mounted() is false and the test skips what needs one.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kovrand::test {

class CSmallMount {
public:
    explicit CSmallMount(const std::filesystem::path &dir) : m_Dir(dir)
    {
        std::filesystem::create_directories(dir);
        m_bMounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k,mode=0700") == 0;
    }
    ~CSmallMount()
    {
        if (m_bMounted)
            ::umount2(m_Dir.c_str(), MNT_DETACH);
    }
    CSmallMount(const CSmallMount &) = delete;
    CSmallMount &operator=(const CSmallMount &) = delete;

    bool Mounted() const { return m_bMounted; }
    // Fails while a file in it is open for writing.
    bool MakeReadOnly()
    {
        return ::mount("tmpfs", m_Dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=16k") == 0;
    }
    // Fills what room is left.
    void Fill()
    {
        std::ofstream filler(m_Dir / "filler", std::ios::binary);
        const std::string strBlock(4096, 'x');
        for (int i = 0; i < 16 && filler.write(strBlock.data(), std::streamsize(strBlock.size()));
             ++i)
            filler.flush();
    }

private:
    std::filesystem::path m_Dir;
    bool m_bMounted = false;
};

// The ways a host refuses to keep a file, with the reason it gives.
enum class HostRefusal { ReadOnlyFile, ReadOnlyFolder, FullDisk };
struct HOST_REFUSAL_CASE {
    const char *szName;
    HostRefusal eRefusal;
    const char *szReason;
};
inline constexpr HOST_REFUSAL_CASE kHostRefusals[] = {
    {"mode 0444", HostRefusal::ReadOnlyFile, "the file is read-only (mode 0444)"},
    {"read-only folder", HostRefusal::ReadOnlyFolder, "Read-only file system"},
    {"full disk", HostRefusal::FullDisk, "No space left on device"},
};

// Whether a case can be set up here: the folder and the disk need a mount.
inline bool CanRefuse(const CSmallMount &mount, HostRefusal eRefusal)
{
    return eRefusal == HostRefusal::ReadOnlyFile || mount.Mounted();
}

// Makes the host refuse to keep a new copy of the file at path (in mount).
inline bool MakeHostRefuse(CSmallMount &mount, HostRefusal eRefusal,
                           const std::filesystem::path &path)
{
    namespace fs = std::filesystem;
    switch (eRefusal) {
    case HostRefusal::ReadOnlyFile:
        fs::permissions(path,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        return true;
    case HostRefusal::ReadOnlyFolder:
        return mount.MakeReadOnly();
    case HostRefusal::FullDisk:
        mount.Fill();
        return true;
    }
    return false;
}

} // namespace kovrand::test
