// SPDX-License-Identifier: BSD-2-Clause
#include "host_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "io/pending_file.h"
#include "errors.h"
#include "process_guard.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kovrand::tool {

std::vector<std::uint8_t> ReadHostFile(const std::string &strPath, std::size_t iMax)
{
    std::ifstream file(strPath, std::ios::binary);
    if (!file)
        throw CHostError("cannot read " + strPath + ": " + std::strerror(errno));
    std::vector<std::uint8_t> data;
    char abChunk[4096];
    while (file.read(abChunk, sizeof abChunk) || file.gcount() > 0) {
        data.insert(data.end(), abChunk, abChunk + file.gcount());
        if (data.size() > iMax)
            throw CHostError(strPath + " is larger than " + std::to_string(iMax) + " bytes");
    }
    if (file.bad())
        throw CHostError("cannot read " + strPath);
    return data;
}

// The file is replaced whole or not at all: the bytes go to a pending file
// beside it, which takes its place only once it is complete on the disk.
void WriteHostFile(const std::string &strPath, const std::vector<std::uint8_t> &data)
{
    PrepareOutput(strPath);
    io::CPendingFile file(strPath);
    if (!file.Open())
        throw CHostError("cannot write " + strPath + ": " + std::strerror(file.ErrorNumber()));
    file.Write(data.data(), data.size());
    if (!file.Commit())
        throw CHostError("cannot write " + strPath + ": " + std::strerror(file.ErrorNumber()) +
                         " (the file is as it was)");
}

#ifndef _WIN32

std::size_t CutHostFileEnd(const std::string &strPath, std::size_t iMaxTail,
                           const std::function<std::size_t(const std::vector<std::uint8_t> &)> &cut)
{
    // A link given as the path was written through; its destination is the
    // file, which must still be a regular file when it is opened.
    char szReal[PATH_MAX];
    const std::string strFile = ::realpath(strPath.c_str(), szReal) != nullptr ? szReal : strPath;
    const int iFd = ::open(strFile.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    if (iFd < 0 || ::fstat(iFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int iError = iFd < 0 ? errno : EINVAL;
        if (iFd >= 0)
            ::close(iFd);
        throw CHostError("cannot take the padding off " + strPath + ": " + std::strerror(iError));
    }
    const std::size_t iSize = std::size_t(info.st_size);
    std::vector<std::uint8_t> tail(std::min(iSize, iMaxTail));
    const ssize_t iRead = ::pread(iFd, tail.data(), tail.size(), off_t(iSize - tail.size()));
    std::size_t iCut = 0;
    bool bCut = iRead == ssize_t(tail.size());
    if (bCut) {
        iCut = std::min(cut(tail), tail.size());
        bCut = iCut == 0 || ::ftruncate(iFd, off_t(iSize - iCut)) == 0;
    }
    const int iError = errno;
    ::close(iFd);
    if (!bCut)
        throw CHostError("cannot take the padding off " + strPath + ": " + std::strerror(iError));
    return iCut;
}

#else

std::size_t CutHostFileEnd(const std::string &strPath, std::size_t iMaxTail,
                           const std::function<std::size_t(const std::vector<std::uint8_t> &)> &cut)
{
    std::error_code error;
    const std::uintmax_t iSize = std::filesystem::file_size(strPath, error);
    if (error)
        throw CHostError("cannot take the padding off " + strPath + ": " + error.message());
    std::vector<std::uint8_t> tail(std::size_t(std::min<std::uintmax_t>(iSize, iMaxTail)));
    std::ifstream in(strPath, std::ios::binary);
    in.seekg(std::streamoff(iSize - tail.size()));
    in.read(reinterpret_cast<char *>(tail.data()), std::streamsize(tail.size()));
    if (!in)
        throw CHostError("cannot take the padding off " + strPath);
    in.close();
    const std::size_t iCut = std::min(cut(tail), tail.size());
    if (iCut != 0)
        std::filesystem::resize_file(strPath, iSize - iCut, error);
    if (error)
        throw CHostError("cannot take the padding off " + strPath + ": " + error.message());
    return iCut;
}

#endif

} // namespace kovrand::tool
