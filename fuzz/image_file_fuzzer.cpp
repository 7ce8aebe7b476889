// SPDX-License-Identifier: BSD-2-Clause
// A virtual token's image file on disk, loaded, changed and saved back: the
// file holds the input's bytes (after a first byte of choices), has one of
// four modes and is named directly or through a link, in a fresh folder.
// The token is loaded as kovr and the virtual edition load it, then its
// memory is written and its flag set (each saved to the file at once), and
// it is loaded again from the file.
//
// Besides surviving it: a refused file is left byte for byte as it was,
// with its mode; a loaded one is not written by the loading; after every
// change the file holds exactly the token's state, or, when the save
// failed, what it held before; a save opens the file to nobody new and a
// link stays a link; no temporary file is left and nothing is made outside the folder.
// Inputs whose first byte has bit 3 set get their checksum mended, so that
// the body's parser is reached.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emulator/crc32.h"
#include "emulator/virtual_token.h"
#include "emulator/token_image.h"
#include "support/sandbox.h"

using namespace kovrand;
using namespace kovrand::fuzz;
namespace stdfs = std::filesystem;

namespace {

constexpr mode_t kModes[] = {0600, 0400, 0640, 0666};
constexpr const char *kImage = "img.tok";

// The file holds state exactly (and is still the same kind of file).
void CheckHolds(const FILE_PICTURE &picture, const emulator::TOKEN_STATE &state,
                const std::string &strWhen)
{
    emulator::TOKEN_STATE onDisk;
    try {
        onDisk = emulator::DecodeTokenImage(picture.vecBytes.data(), picture.vecBytes.size());
    } catch (const emulator::CTokenImageError &e) {
        Fail(strWhen + ": the image no longer loads: " + e.what());
    }
    if (!(onDisk == state))
        Fail(strWhen + ": the image does not hold the token's state");
}

void CheckFolder(const CSandbox &sandbox, bool bLink)
{
    for (const std::string &strName : sandbox.Listing())
        if (strName != kImage && !(bLink && strName == "link.tok"))
            Fail(strName + " was left in the folder");
    if (!sandbox.EscapedFiles().empty())
        Fail(sandbox.EscapedFiles().front() + " was made outside the folder");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t iSize)
{
    if (iSize < 3)
        return 0;
    const std::uint8_t bChoices = pData[0];
    const mode_t uMode = kModes[bChoices & 3];
    const bool bLink = (bChoices & 4) != 0;
    const std::uint8_t bFlag = pData[1];
    std::vector<std::uint8_t> image(pData + 2, pData + iSize);
    if ((bChoices & 8) != 0 && image.size() >= 4) {
        const std::uint32_t dwCrc = emulator::Crc32(image.data(), image.size() - 4);
        for (int i = 0; i < 4; ++i)
            image[image.size() - 4 + std::size_t(i)] = std::uint8_t(dwCrc >> (8 * i));
    }

    CSandbox sandbox;
    WriteBytes(kImage, image);
    ::chmod(kImage, uMode);
    if (bLink)
        stdfs::create_symlink(kImage, "link.tok");
    const std::string strPath = bLink ? "link.tok" : kImage;
    const FILE_PICTURE linkBefore = Picture("link.tok");
    FILE_PICTURE last = Picture(kImage);

    std::shared_ptr<emulator::CVirtualToken> pToken;
    try {
        pToken = emulator::CVirtualToken::FromImage(strPath, emulator::FactoryTokenState({}));
    } catch (const std::exception &) {
        if (!(Picture(kImage) == last) || !(Picture("link.tok") == linkBefore))
            Fail("a refused image file changed");
        CheckFolder(sandbox, bLink);
        return 0;
    }
    if (!(Picture(kImage) == last))
        Fail("loading the image wrote it");
    CheckHolds(last, pToken->State(), "loaded");

    // Two changes, each saved at once: memory planted directly, and the
    // flag set by the token's command 2.
    auto checkSaved = [&](bool bSaved, const std::string &strWhat) {
        const FILE_PICTURE now = Picture(kImage);
        if (!bSaved) {
            if (!(now == last))
                Fail(strWhat + ": a failed save changed the file");
            return;
        }
        CheckHolds(now, pToken->State(), strWhat);
        if ((now.uMode & 07777 & ~uMode) != 0)
            Fail(strWhat + ": the saved image is open to more than it was");
        if (!(Picture("link.tok") == linkBefore))
            Fail(strWhat + ": the link was replaced");
        last = now;
    };
    std::vector<std::uint8_t> vecPlanted(16, bFlag);
    bool bSaved = true;
    try {
        pToken->WriteMemory(2, bFlag, vecPlanted);
    } catch (const emulator::CTokenImageError &) {
        bSaved = false;
    }
    checkSaved(bSaved, "a memory write");
    emulator::TokenFrame request{};
    request[1] = 0x02;
    request[2] = bFlag;
    request[68] = std::uint8_t(0x02 ^ bFlag);
    pToken->Process(request);
    checkSaved(pToken->TakeStoreError().empty(), "the flag");

    CheckHolds(Picture(kImage), emulator::LoadTokenImage(strPath), "loaded again");
    CheckFolder(sandbox, bLink);
    return 0;
}
