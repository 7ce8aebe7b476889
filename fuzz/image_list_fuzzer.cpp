// SPDX-License-Identifier: BSD-2-Clause
// The list of KOVRAND_VIRTUAL_TOKENS (and of kovr's --virtual, which adds
// its images the same way) on any text: the split keeps every path whole
// and in order, then each path is added as a token image in a fresh folder
// that holds images, a damaged image, a folder, a FIFO and links. A list
// naming a path with a folder in it is only split, so that every name stays
// in the folder.
//
// Besides surviving it: the paths join back to the list without its empty
// entries; a path given again (also through a link) is refused as such; a
// refused file is left byte for byte as it was, an accepted one is not
// written, a missing one becomes a factory token's image; nothing is made
// outside the folder, and no temporary file stays.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "emulator/image_list.h"
#include "emulator/image_tokens.h"
#include "emulator/token_image.h"
#include "support/sample_tokens.h"
#include "support/sandbox.h"

using namespace kovrand;
using namespace kovrand::fuzz;
namespace stdfs = std::filesystem;

namespace {

constexpr std::size_t kMaxAdded = 40;

void CheckSplit(const std::string &strList, const std::vector<std::string> &vecPaths)
{
    std::string strJoined, strExpected;
    for (const std::string &strPath : vecPaths) {
        if (strPath.empty() || strPath.find(emulator::kImageListSeparator) != std::string::npos)
            Fail("the list split into an empty path or one holding the separator");
        strJoined +=
            (strJoined.empty() ? "" : std::string(1, emulator::kImageListSeparator)) + strPath;
    }
    // The list with its empty entries left out.
    bool bSeparator = false;
    for (const char c : strList) {
        if (c == emulator::kImageListSeparator) {
            bSeparator = !strExpected.empty();
            continue;
        }
        if (bSeparator)
            strExpected += emulator::kImageListSeparator;
        bSeparator = false;
        strExpected += c;
    }
    if (strJoined != strExpected)
        Fail("the paths do not join back to the list");
}

// The folder's files before any is added.
void Plant()
{
    WriteBytes("a.tok", SampleImage(SampleToken::Factory));
    WriteBytes("b.tok", SampleImage(SampleToken::Populated));
    std::vector<std::uint8_t> damaged = SampleImage(SampleToken::Initialised);
    damaged[damaged.size() / 2] ^= 0x40;
    WriteBytes("bad.tok", damaged);
    WriteBytes("empty.tok", {});
    stdfs::create_directory("dir");
    ::mkfifo("fifo", 0600);
    stdfs::create_symlink("a.tok", "link.tok");
    stdfs::create_symlink("link.tok", "link2.tok");
    stdfs::create_symlink("none.tok", "dangling.tok");
    stdfs::create_symlink("loop.tok", "loop.tok");
    stdfs::create_symlink("dir", "dirlink");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t iSize)
{
    const std::string strList(reinterpret_cast<const char *>(pData), iSize);
    const std::vector<std::string> vecPaths = emulator::SplitImageList(strList);
    CheckSplit(strList, vecPaths);
    // No name holds a NUL (an environment variable or an argument cannot).
    if (strList.find_first_of(std::string("/\0", 2)) != std::string::npos ||
        vecPaths.size() > kMaxAdded)
        return 0;

    CSandbox sandbox;
    Plant();
    const std::vector<std::string> vecPlanted = sandbox.Listing();
    std::map<std::string, FILE_PICTURE> before;
    for (const std::string &strName : vecPlanted)
        before[strName] = Picture(strName);

    std::set<stdfs::path> added; // where the accepted paths lead
    std::set<std::string> created;
    {
        emulator::CVirtualHidPlatform platform;
        emulator::CImageTokens images(platform);
        for (const std::string &strPath : vecPaths) {
            std::error_code error;
            const stdfs::path where = stdfs::weakly_canonical(strPath, error);
            const bool bGiven = !error && added.count(where) != 0;
            const FILE_PICTURE picture = Picture(strPath);
            try {
                const bool bCreated = images.Add(strPath);
                if (bGiven)
                    Fail(strPath + " was added twice");
                if (bCreated == picture.bExists)
                    Fail(strPath + (bCreated ? " existed but was said to be created"
                                             : " was created unsaid"));
                if (bCreated) {
                    created.insert(strPath);
                    (void)emulator::LoadTokenImage(strPath); // a factory token's image
                } else if (!(Picture(strPath) == picture)) {
                    Fail(strPath + " was written when it was added");
                }
                added.insert(stdfs::weakly_canonical(strPath, error));
            } catch (const emulator::CDuplicateImageError &) {
                if (!bGiven)
                    Fail(strPath + " was refused as given twice");
            } catch (const std::exception &) {
                if (!(Picture(strPath) == picture))
                    Fail(strPath + " was refused but changed");
            }
        }
    }
    // The planted files are as they were, but for the images that were
    // made where a link led nowhere.
    for (const std::string &strName : vecPlanted)
        if (!(Picture(strName) == before[strName]))
            Fail(strName + " changed");
    for (const std::string &strName : sandbox.Listing())
        if (before.count(strName) == 0 && created.count(strName) == 0 && strName != "none.tok")
            Fail(strName + " was left in the folder");
    const auto vecEscaped = sandbox.EscapedFiles();
    if (!vecEscaped.empty())
        Fail(vecEscaped.front() + " was made outside the folder");
    return 0;
}
