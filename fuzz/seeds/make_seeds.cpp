// SPDX-License-Identifier: BSD-2-Clause
// Writes the harnesses' seed corpora (fuzz/corpus/<harness>/) from what the
// library and the virtual token really produce: token replies recorded
// while the tours run, token memory of formatted, initialised and populated
// tokens, image files, ciphertext, descriptors. Run by scripts/fuzz.sh
// --seeds; the corpora are committed, so this is needed only when the
// formats change.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emulator/token_image.h"
#include "emulator/virtual_hid_platform.h"
#include "kovrandapi.h"
#include "support/api_tour.h"

using namespace kovrand;
namespace stdfs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

stdfs::path g_root;

void Write(const std::string &strHarness, const std::string &strName, const Bytes &bytes)
{
    const stdfs::path dir = g_root / strHarness;
    stdfs::create_directories(dir);
    std::ofstream out(dir / strName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

void Write(const std::string &strHarness, const std::string &strName, const std::string &strText)
{
    Write(strHarness, strName, Bytes(strText.begin(), strText.end()));
}

// A virtual platform that keeps every reply it hands out, in the encoding
// of the token-replies harness (status, length, the data without trailing
// zeros).
class CRecordingPlatform : public emulator::CVirtualHidPlatform {
public:
    Bytes m_vecReplies;
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override
    {
        const bool bRead = CVirtualHidPlatform::GetFeature(hDevice, pReport, iLength);
        if (bRead) {
            std::size_t n = 64;
            while (n > 0 && pReport[4 + n - 1] == 0)
                --n;
            m_vecReplies.push_back(pReport[1]);
            m_vecReplies.push_back(std::uint8_t(n));
            m_vecReplies.insert(m_vecReplies.end(), pReport + 4, pReport + 4 + n);
        }
        return bRead;
    }
};

// Initialises the token of the context and gives it directories and files.
void Populate(KOVR_CONTEXT pContext, emulator::CVirtualToken &token, bool bFull)
{
    TOKEN_INIT_PARAMS params{"1111", "2222", 5, 5};
    token.SetSecurityState(2);
    kovr_SetProperty(pContext, PROP_INITIALIZE, 0, &params, sizeof params);
    if (!bFull)
        return;
    FILE_INFO dir{};
    dir.bId = 0x20;
    kovr_CreateDir(pContext, 0, "abc", nullptr, &dir, sizeof dir);
    FILE_INFO file{};
    file.bId = 1;
    file.wSize = 40;
    file.bType = FILE_TYPE_DATA;
    kovr_CreateFile(pContext, 0, &file, sizeof file);
    const char szText[] = "the first file of directory abc";
    std::uint16_t wDone = 0;
    kovr_Write(pContext, 0, 0, szText, sizeof szText, &wDone);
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

Bytes Memory(const emulator::CVirtualToken &token, std::uint8_t bState)
{
    Bytes bytes = {bState};
    const auto area1 = token.ReadMemory(1, 0, emulator::kAreaSize);
    bytes.insert(bytes.end(), area1.begin(), area1.end());
    for (int iArea = 2; iArea < emulator::kAreaCount; ++iArea) {
        const auto area = token.ReadMemory(iArea, 0, emulator::kAreaSize);
        bytes.insert(bytes.end(), area.begin(), area.end());
    }
    return bytes;
}

void TokenSeeds()
{
    for (int iCase = 0; iCase < 3; ++iCase) {
        CRecordingPlatform platform;
        const auto pToken = platform.AddToken();
        const auto scope = platform.Install();
        KOVR_CONTEXT pContext = nullptr;
        kovr_CreateContext(&pContext, 0, 0);
        kovr_OpenDevice(pContext, 1, 0);
        if (iCase > 0)
            Populate(pContext, *pToken, iCase == 2);

        // The memory as the file-system harness takes it.
        const char *aszNames[] = {"factory", "initialised", "populated"};
        Write("fs_image", aszNames[iCase], Memory(*pToken, std::uint8_t(iCase)));
        if (iCase == 0) {
            const Bytes memory = Memory(*pToken, 0);
            Write("fs_image", "area1-only", Bytes(memory.begin(), memory.begin() + 513));
        }

        // The replies of a session as the token-replies harness runs it.
        kovr_CloseDevice(pContext);
        platform.m_vecReplies.clear();
        kovr_OpenDevice(pContext, 1, 0);
        fuzz::RunReadingTour(pContext);
        Write("token_replies", std::string(aszNames[iCase]) + "-reading", platform.m_vecReplies);
        if (iCase == 1) {
            fuzz::RunWritingTour(pContext);
            fuzz::RunSecurityTour(pContext);
            fuzz::RunPropertyTour(pContext, true);
            Write("token_replies", "initialised-all", platform.m_vecReplies);
        }
        kovr_CloseDevice(pContext);
        kovr_DeleteContext(pContext);

        // The image of the same token.
        Bytes image = {0};
        const Bytes encoded = emulator::EncodeTokenImage(pToken->State());
        image.insert(image.end(), encoded.begin(), encoded.end());
        Write("token_image", aszNames[iCase], image);
    }
}

void TextSeeds()
{
    Write("guid_text", "braces", "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    Write("guid_text", "plain", "6b29fc40ca471067b31d00dd010662da");
    Write("guid_text", "dashes", "6B29FC40-CA47-1067-B31D-00DD010662DA");
    Write("guid_text", "short", "6B29FC40CA471067B31D00DD010662D");

    const char szKey[] = "fuzzing key 0123";
    for (const std::string strPlain : {"abc", "exactly8", "a longer text of several blocks"}) {
        std::int32_t iLen = std::int32_t(strPlain.size());
        std::vector<char> text(2 * (strPlain.size() + 8) + 1);
        std::uint32_t uOut = 0;
        TEA(TEA_ENCRYPT, szKey, 16, strPlain.data(), &iLen, text.data(), &uOut);
        Write("hex_text", "len" + std::to_string(strPlain.size()), std::string(text.data(), uOut));
    }
    Write("hex_text", "lowercase", "0123456789abcdef");

    const Bytes token = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF,
                         0x00, 0x75, 0x08, 0x96, 68,   0x00, 0x09, 0x01, 0xB1, 0x02, 0xC0};
    Write("report_descriptor", "token", token);
    const Bytes numbered = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75,
                            0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x85, 0x02, 0x95,
                            0x08, 0x09, 0x01, 0x91, 0x02, 0xA4, 0x85, 0x03, 0x96, 0x00,
                            0x01, 0x09, 0x01, 0xB1, 0x02, 0xB4, 0xC0};
    Write("report_descriptor", "numbered", numbered);
    const Bytes keyboard = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0,
                            0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08,
                            0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x06,
                            0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00,
                            0x29, 0x65, 0x81, 0x00, 0xFE, 0x02, 0x10, 0xAA, 0xBB, 0xC0};
    Write("report_descriptor", "keyboard-long-item", keyboard);
}

void SerialSeeds()
{
    // Parser flags, 16 serial characters, then per interface: flags word,
    // feature length, product and serial strings.
    auto interfaceBytes = [](std::uint16_t wFlags, std::uint16_t wLength,
                             const std::string &strProduct, const std::string &strSerial) {
        Bytes bytes = {std::uint8_t(wFlags), std::uint8_t(wFlags >> 8), std::uint8_t(wLength),
                       std::uint8_t(wLength >> 8), std::uint8_t(strProduct.size())};
        bytes.insert(bytes.end(), strProduct.begin(), strProduct.end());
        bytes.push_back(std::uint8_t(strSerial.size()));
        bytes.insert(bytes.end(), strSerial.begin(), strSerial.end());
        return bytes;
    };
    auto seed = [&](std::uint8_t bParser, const std::string &strText,
                    const std::vector<Bytes> &interfaces) {
        Bytes bytes = {bParser};
        bytes.insert(bytes.end(), strText.begin(), strText.end());
        bytes.resize(17, '0');
        for (const Bytes &one : interfaces)
            bytes.insert(bytes.end(), one.begin(), one.end());
        return bytes;
    };
    Write("serial", "one-token",
          seed(0x00, "0123456789ABCDEF", {interfaceBytes(0, 69, "", "0123456789ABCDEF")}));
    Write("serial", "two-tokens-lowercase",
          seed(0x20, "0000-001deadbeef",
               {interfaceBytes(0, 69, "", "0123456789abcdef"),
                interfaceBytes(0, 69, "", "FEDCBA9876543210")}));
    const std::string strWide = {'H', 0,   'I', 0,   'D', 0,   ' ', 0,   'T',
                                0,   'o', 0,   'k', 0,   'e', 0,   'n', 0};
    Write("serial", "foreign-short-raw",
          seed(0x69, "12345678",
               {interfaceBytes(0x0020, 0x046D, "", "1"), interfaceBytes(0x0200, 64, "", ""),
                interfaceBytes(0x2800, 69, strWide, std::string(40, '7')),
                interfaceBytes(0x0004, 69, "", "00000000000000000")}));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    TokenSeeds();
    TextSeeds();
    SerialSeeds();
    return 0;
}
