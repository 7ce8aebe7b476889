#include "host_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "errors.h"

namespace kovrand::tool {

std::vector<std::uint8_t> ReadHostFile(const std::string &szPath, std::size_t iMax)
{
    std::ifstream file(szPath, std::ios::binary);
    if (!file)
        throw CHostError("cannot read " + szPath + ": " + std::strerror(errno));
    std::vector<std::uint8_t> data;
    char abChunk[4096];
    while (file.read(abChunk, sizeof abChunk) || file.gcount() > 0) {
        data.insert(data.end(), abChunk, abChunk + file.gcount());
        if (data.size() > iMax)
            throw CHostError(szPath + " is larger than " + std::to_string(iMax) + " bytes");
    }
    if (file.bad())
        throw CHostError("cannot read " + szPath);
    return data;
}

void WriteHostFile(const std::string &szPath, const std::vector<std::uint8_t> &data)
{
    std::ofstream file(szPath, std::ios::binary | std::ios::trunc);
    if (!file)
        throw CHostError("cannot write " + szPath + ": " + std::strerror(errno));
    file.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
    file.close();
    if (!file)
        throw CHostError("cannot write " + szPath);
}

} // namespace kovrand::tool
