// SPDX-License-Identifier: BSD-2-Clause
// A fresh folder per fuzz input for the harnesses that touch the file
// system: "kovrand-fuzz-PID-N/work" under $TMPDIR (else /dev/shm, else
// /tmp), entered while the input runs and removed with everything in it
// afterwards. Its parent holds nothing but "work", so a file that the code
// under test made outside the work folder shows there (EscapedFiles).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kovrand::fuzz {

class CSandbox {
public:
    CSandbox();
    ~CSandbox();
    CSandbox(const CSandbox &) = delete;
    CSandbox &operator=(const CSandbox &) = delete;

    // The work folder, absolute; the current folder until destruction.
    const std::filesystem::path &Work() const { return m_work; }
    // Entries beside the work folder (there should be none).
    std::vector<std::string> EscapedFiles() const;
    // Every entry under the work folder, as paths relative to it, sorted.
    std::vector<std::string> Listing() const;

private:
    std::filesystem::path m_parent;
    std::filesystem::path m_work;
    std::filesystem::path m_previous;
};

// What a path holds, to compare before and after: the kind, the mode and
// owner, the link's text, a regular file's bytes. Links are not followed.
struct FILE_PICTURE {
    bool bExists = false;
    mode_t uMode = 0; // kind and permission bits
    uid_t uOwner = 0;
    gid_t uGroup = 0;
    std::string strLink;
    std::vector<std::uint8_t> vecBytes;
    bool operator==(const FILE_PICTURE &) const = default;
};
FILE_PICTURE Picture(const std::filesystem::path &path);

void WriteBytes(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes);

// Reports a broken invariant on standard error and aborts, so that
// libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string &strWhat);

} // namespace kovrand::fuzz
