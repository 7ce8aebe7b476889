// SPDX-License-Identifier: BSD-2-Clause
#include "host_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "errors.h"
#include "io/pending_file.h"
#include "process_guard.h"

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
        throw CHostError("cannot write " + strPath + ": " + file.ErrorText());
    file.Write(data.data(), data.size());
    if (!file.Commit())
        throw CHostError("cannot write " + strPath + ": " + file.ErrorText() +
                         " (the file is as it was)");
}

} // namespace kovrand::tool
