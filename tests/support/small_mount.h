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
    explicit CSmallMount(const std::filesystem::path &dir) : m_dir(dir)
    {
        std::filesystem::create_directories(dir);
        m_bMounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k,mode=0700") == 0;
    }
    ~CSmallMount()
    {
        if (m_bMounted)
            ::umount2(m_dir.c_str(), MNT_DETACH);
    }
    CSmallMount(const CSmallMount &) = delete;
    CSmallMount &operator=(const CSmallMount &) = delete;

    bool Mounted() const { return m_bMounted; }
    // Fails while a file in it is open for writing.
    bool MakeReadOnly()
    {
        return ::mount("tmpfs", m_dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=16k") == 0;
    }
    // Fills what room is left.
    void Fill()
    {
        std::ofstream filler(m_dir / "filler", std::ios::binary);
        const std::string strBlock(4096, 'x');
        for (int i = 0; i < 16 && filler.write(strBlock.data(), std::streamsize(strBlock.size())); ++i)
            filler.flush();
    }

private:
    std::filesystem::path m_dir;
    bool m_bMounted = false;
};

} // namespace kovrand::test
