// SPDX-License-Identifier: BSD-2-Clause
#include "support/sample_tokens.h"

#include "emulator/token_image.h"
#include "emulator/virtual_hid_platform.h"

namespace kovrand::fuzz {

// Builds the sample tokens by driving the library itself against a virtual device. SampleImage
// opens a fresh token for each kind, lets Populate bring it to its state, and keeps the encoded
// result. Populate works in stages, returning early for the simpler kinds, and its files go into
// whichever directory is current at that moment.
void Populate(KOVR_CONTEXT pContext, emulator::CVirtualToken &token, SampleToken eKind)
{
    if (eKind == SampleToken::Factory)
        return;
    TOKEN_INIT_PARAMS params{"1111", "2222", 5, 5};
    // Set directly on the virtual token, without presenting a PIN, before the call that
    // initialises it.
    token.SetSecurityState(2);
    kovr_SetProperty(pContext, PROP_INITIALIZE, 0, &params, sizeof params);
    if (eKind != SampleToken::Populated)
        return;
    FILE_INFO dir{};
    dir.bId = 0x20;
    // No ChangeDir follows, so the files below belong to "abc" only because creating a directory
    // leaves it current.
    kovr_CreateDir(pContext, 0, "abc", nullptr, &dir, sizeof dir);
    FILE_INFO file{};
    file.bId = 1;
    file.wSize = 40;
    file.bType = FILE_TYPE_DATA;
    kovr_CreateFile(pContext, 0, &file, sizeof file);
    const char szText[] = "the first file of directory abc";
    std::uint16_t wDone = 0;
    // sizeof counts the terminator: 32 bytes of the file's 40.
    kovr_Write(pContext, 0, 0, szText, sizeof szText, &wDone);
    // The record is reused, so fields not set again carry over; that is why the levels go back to
    // 0 before file 9.
    file.bId = 2;
    file.wSize = 100;
    file.bReadLevel = 1;
    file.bWriteLevel = 2;
    kovr_CreateFile(pContext, 0, &file, sizeof file);
    FILE_INFO key{};
    key.bId = 3;
    key.wSize = 16;
    key.bType = FILE_TYPE_KEY;
    kovr_CreateFile(pContext, 0, &key, sizeof key);
    kovr_ChangeDir(pContext, 0, 0, nullptr);
    const char szGuid[] = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
    dir.bId = 0x21;
    kovr_CreateDir(pContext, DIR_BY_GUID_TEXT, "g", szGuid, &dir, sizeof dir);
    file.bId = 9;
    file.wSize = 200;
    file.bReadLevel = 0;
    file.bWriteLevel = 0;
    kovr_CreateFile(pContext, 0, &file, sizeof file);
    kovr_ChangeDir(pContext, 0, 0, nullptr);
    file.bId = 7;
    file.wSize = 20;
    kovr_CreateFile(pContext, 0, &file, sizeof file);
    kovr_CloseFile(pContext);
}

const std::vector<std::uint8_t> &SampleImage(SampleToken eKind)
{
    // All the images are made on the first call, whichever kind is asked for. They are pushed in
    // enum order, so Populated is found at index 2.
    static const auto s_images = [] {
        std::vector<std::vector<std::uint8_t>> images;
        for (int i = 0; i < kSampleTokenCount; ++i) {
            emulator::CVirtualHidPlatform platform;
            const auto pToken = platform.AddToken();
            // Must stay alive until the context is deleted, since the library calls below reach
            // the virtual platform through it.
            const auto scope = platform.Install();
            KOVR_CONTEXT pContext = nullptr;
            kovr_CreateContext(&pContext, 0, 0);
            kovr_OpenDevice(pContext, 1, 0);
            Populate(pContext, *pToken, SampleToken(i));
            kovr_CloseDevice(pContext);
            kovr_DeleteContext(pContext);
            images.push_back(emulator::EncodeTokenImage(pToken->State()));
        }
        return images;
    }();
    return s_images[std::size_t(eKind)];
}

} // namespace kovrand::fuzz
