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
#include <utility>
#include <vector>

#include "emulator/token_image.h"
#include "emulator/virtual_hid_platform.h"
#include "kovrandapi.h"
#include "support/api_tour.h"
#include "support/sample_tokens.h"

using namespace kovrand;
namespace stdfs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Write puts every seed under this folder, so main sets it before it calls the first seed
// function.
stdfs::path g_root;

// A seed is known by its harness and name alone: writing the same pair again replaces the earlier
// file. Nothing here deletes, so a seed that is renamed or dropped from the code stays in the
// corpus until it is removed by hand.
void Write(const std::string &strHarness, const std::string &strName, const Bytes &bytes)
{
    const stdfs::path dir = g_root / strHarness;
    stdfs::create_directories(dir);
    // Truncating keeps the tail of a longer old seed from surviving behind a shorter new one.
    std::ofstream out(dir / strName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

void Write(const std::string &strHarness, const std::string &strName, const std::string &strText)
{
    // The range is copied by length, so NUL bytes inside the text reach the file.
    Write(strHarness, strName, Bytes(strText.begin(), strText.end()));
}

// A virtual platform that keeps every reply it hands out, in the encoding
// of the token-replies harness (status, length, the data without trailing
// zeros).
class CRecordingPlatform : public emulator::CVirtualHidPlatform {
public:
    // Replies lie end to end with no separator; the length byte of each tells where the next
    // begins. The list grows across sessions until TokenSeeds clears it.
    Bytes m_vecReplies;
    bool GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                    std::size_t iLength) override
    {
        // The real read comes first because the reply is recorded from the filled buffer; a failed
        // read adds nothing.
        const bool bRead = CVirtualHidPlatform::GetFeature(hDevice, pReport, iLength);
        if (bRead) {
            // The 64 data bytes start at offset 4, so the buffer must hold at least 68 bytes. Data
            // of 12 00 05 and then zeros gives n = 3: the inner zero is kept and the entry is the
            // status, 3, 12 00 05. Data that is all zeros gives n = 0 and an entry of two bytes.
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

// The state byte comes first, then whole areas in rising order from area 1, so area 1 starts at
// offset 1. Area 0 is not part of the seed.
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
    // iCase picks the sample token, its name and the state byte at once, so the three must keep
    // the same order. Each case gets a platform and a token of its own, and nothing carries over
    // to the next.
    for (int iCase = 0; iCase < 3; ++iCase) {
        CRecordingPlatform platform;
        const auto pToken = platform.AddToken();
        // Declared after the platform, the scope is destroyed before it at the end of each case.
        const auto scope = platform.Install();
        KOVR_CONTEXT pContext = nullptr;
        kovr_CreateContext(&pContext, 0, 0);
        kovr_OpenDevice(pContext, 1, 0);
        fuzz::Populate(pContext, *pToken, fuzz::SampleToken(iCase));

        // The memory as the file-system harness takes it.
        const char *const *aszNames = fuzz::kSampleTokenNames;
        Write("fs_image", aszNames[iCase], Memory(*pToken, std::uint8_t(iCase)));
        if (iCase == 0) {
            const Bytes memory = Memory(*pToken, 0);
            // 513 is the state byte plus the 512 memory bytes that follow it.
            Write("fs_image", "area1-only", Bytes(memory.begin(), memory.begin() + 513));
        }

        // The replies of a session as the token-replies harness runs it.
        kovr_CloseDevice(pContext);
        // Cleared after the close and before the new open: the replies to Populate are dropped,
        // while those to opening the device are kept at the head of the seed.
        platform.m_vecReplies.clear();
        kovr_OpenDevice(pContext, 1, 0);
        fuzz::RunReadingTour(pContext);
        Write("token_replies", std::string(aszNames[iCase]) + "-reading", platform.m_vecReplies);
        // The list is not cleared here, so initialised-all begins with the same replies as the
        // reading seed and goes on with those of the three further tours in the same session.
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
        // The state is taken after the tours, so for case 1 the image holds whatever they left in
        // the token, while its fs_image seed was taken before them.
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
    // 31 hex digits, one fewer than a GUID has.
    Write("guid_text", "short", "6B29FC40CA471067B31D00DD010662D");

    const char szKey[] = "fuzzing key 0123";
    for (const std::string strPlain : {"abc", "exactly8", "a longer text of several blocks"}) {
        std::int32_t iLen = std::int32_t(strPlain.size());
        // Room for two hex characters per byte of a text grown by up to 8 bytes, and one character
        // over: 2 * (3 + 8) + 1 = 23 for "abc".
        std::vector<char> text(2 * (strPlain.size() + 8) + 1);
        std::uint32_t uOut = 0;
        TEA(TEA_ENCRYPT, szKey, 16, strPlain.data(), &iLen, text.data(), &uOut);
        // uOut, not the buffer's size, sets the seed's length. The name comes from the plain
        // text's length (len3, len8, len31), so a further text needs a length of its own or it
        // replaces one of these.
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
        // Both words go low byte first: 0x046D becomes 6D 04. Each string follows a length byte,
        // which an empty string has too, so a string may have at most 255 bytes. Flags 0x0020,
        // length 0x046D, no product and serial "1" give 20 00 6D 04 00 01 31.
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
        // Brings the parser byte and the text to exactly 17 bytes before the interfaces are added,
        // so these start at a fixed offset. "12345678" is filled up to "1234567800000000"; a text
        // of more than 16 characters would be cut.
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
    // Nine characters, each followed by a zero byte, 18 bytes in all. They are listed one by one
    // because a string built from a plain literal would end at the first zero.
    const std::string strWide = {'H', 0,   'I', 0,   'D', 0,   ' ', 0,   'T',
                                 0,   'o', 0,   'k', 0,   'e', 0,   'n', 0};
    Write("serial", "foreign-short-raw",
          seed(0x69, "12345678",
               {interfaceBytes(0x0020, 0x046D, "", "1"), interfaceBytes(0x0200, 64, "", ""),
                interfaceBytes(0x2800, 69, strWide, std::string(40, '7')),
                interfaceBytes(0x0004, 69, "", "00000000000000000")}));
}

// kovr's command lines (an image choice, words one a line, an empty line,
// standard input) and scripts (a choice byte, then the script).
void ToolSeeds()
{
    // The image choice is written as a digit: the harness takes the byte modulo 4, and '0' is 48,
    // so '0' to '3' give 0 to 3. In the verify seed '2' picks the initialised token, the words are
    // verify, --level and 1, and the empty line leaves "1111" and its newline for standard input.
    const std::pair<const char *, std::string> args[] = {
        {"list", std::string("1list\n")},
        {"info-new", std::string("0info\n")},
        {"ls-json", std::string("3--json\nls\n")},
        {"read-out", std::string("3read\n1\n--dir\n0x20\n--out\nout.bin\n")},
        {"write-text", std::string("3write\n9\n--dir\nname:g\n--text\nhello\n")},
        {"verify", std::string("2verify\n--level\n1\n\n1111\n")},
        {"init", std::string("1init\n\n2222\n2222\n1111\n1111\ny\n")},
        {"key-install",
         std::string("2key\ninstall\n5\n--level\n2\n\n2222\n00112233445566778899aabbccddeeff\n")},
        {"tea", std::string("2tea\n--encrypt\n--text\nabc\n\nfuzzing key 0123\n")},
        {"decrypt-file", std::string("1encrypt-file\nin\nout\n\nkey\n")},
        {"unknown-command", std::string("2bogus\n")},
        {"bad-option", std::string("3ls\n--bogus\n")},
        {"extra-word", std::string("2info\nextra\n")},
        {"missing-pin", std::string("2verify\n--level\n2\n")},
        {"second-virtual", std::string("2--virtual\nu.tok\nlist\n")},
        {"help", std::string("1write\n--help\n")},
    };
    for (const auto &[szName, strBytes] : args)
        Write("kovr_args", szName, strBytes);

    // The first byte holds the harness's flags: 0x07 is the populated token (3) with --keep-going
    // (4), 0x0b the same token with --json (8). A hex escape swallows every hex digit after it, so
    // a script beginning with a digit or a letter from a to f must be split from it into a second
    // literal. The quit seed has only a comment and a blank line before its quit, so the harness
    // expects exit code 0 and an unchanged token despite the rm that follows.
    const std::pair<const char *, std::string> scripts[] = {
        {"listing", std::string("\x03ls\ncd 0x20\nls\nstat 1\nread 1 --dump\n")},
        {"pins",
         std::string(
             "\x02verify --level 1\n1111\nrandom 8\nchange-pin --level 1\n1111\n3333\n3333\n")},
        {"keep-going", std::string("\x07# a comment\n\nbogus\nmkdir new --id 0x30\n2222\nls\n")},
        {"json", std::string("\x0binfo\nlabel\nhelp ls\n")},
        {"quit", std::string("\x03# nothing\n  \nquit\nrm 7 --level 2\n2222\n")},
        {"init",
         std::string(
             "\x01init\n2222\n2222\n1111\n1111\ny\ncreate 5 --size 30\nwrite 5 --text abc\n")},
    };
    for (const auto &[szName, strBytes] : scripts)
        Write("kovr_script", szName, strBytes);
}

// Image lists, image files (choices, flag byte, bytes) and pending files
// (target kind, ending, name, bytes).
void FileSeeds()
{
    for (const char *szList :
         {"a.tok", "a.tok:b.tok:new.tok", "a.tok:link.tok:link2.tok", "dir:fifo:bad.tok:empty.tok",
          "::new.tok::new.tok:", "dangling.tok:loop.tok:dirlink:.:..", "sub/x.tok:c.tok"}) {
        std::string strName = szList;
        // A '/' left in the name would point into a subfolder that Write does not create.
        // "sub/x.tok:c.tok" is stored as sub_x_tok_c_tok; the seed's content keeps the list as it
        // is.
        for (char &c : strName)
            if (c == ':' || c == '/' || c == '.')
                c = '_';
        Write("image_list", strName, std::string(szList));
    }

    for (int i = 0; i < fuzz::kSampleTokenCount; ++i) {
        const Bytes &image = fuzz::SampleImage(fuzz::SampleToken(i));
        for (const std::uint8_t bChoices : {0x00, 0x05, 0x06}) {
            // The second byte differs by token: 0x11 for the first, 0x22 for the second.
            Bytes bytes = {bChoices, std::uint8_t(0x11 * (i + 1))};
            bytes.insert(bytes.end(), image.begin(), image.end());
            Write("image_file",
                  std::string(fuzz::kSampleTokenNames[i]) + "-" + std::to_string(bChoices), bytes);
        }
    }
    const Bytes &image = fuzz::SampleImage(fuzz::SampleToken::Populated);
    Bytes cut = {0x0B, 0x01};
    // Only the first half of the image goes in, rounded down when its size is odd.
    cut.insert(cut.end(), image.begin(), image.begin() + long(image.size() / 2));
    Write("image_file", "cut-mended", cut);

    auto pending = [](std::uint8_t bKind, std::uint8_t bEnding, const std::string &strName,
                      const std::string &strData) {
        // The order in which the pending-file harness reads its input. The name's length must fit
        // in one byte, so 255 is the most.
        Bytes bytes = {bKind, bEnding, std::uint8_t(strName.size())};
        bytes.insert(bytes.end(), strName.begin(), strName.end());
        bytes.insert(bytes.end(), strData.begin(), strData.end());
        return bytes;
    };
    // In the order of the harness's Kind enum, since the index is written as the target's kind. A
    // kind added there needs a name here and a higher bound in the loop below; it also changes the
    // modulus the harness applies to the byte.
    const char *aszKinds[] = {"missing", "file",     "read-only",   "folder",
                              "link",    "dangling", "folder-link", "loop"};
    // Ending 3 sets both bits: bit 0 commits the output, bit 1 plants leftovers and sweeps them
    // first. The harness ignores bit 1 for the last three kinds.
    for (std::uint8_t bKind = 0; bKind < 8; ++bKind)
        Write("pending_file", aszKinds[bKind], pending(bKind, 3, "out.bin", "the new contents"));
    // Ending 0 neither commits nor plants leftovers, so the old file must stay as it was.
    Write("pending_file", "dropped", pending(1, 0, "out", "never committed"));
    Write("pending_file", "long-name", pending(0, 3, std::string(255, 'n'), "x"));
    // The harness keeps only "b" and puts it in its own subfolder, as a link to a file; the empty
    // data makes the committed output an empty file.
    Write("pending_file", "in-subfolder", pending(4, 1, "a/b", ""));
    Write("pending_file", "odd-name", pending(1, 3, std::string(" .-\n\xff*", 6), "y"));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    // A relative path is resolved against the current folder. The five functions write to
    // different harness folders, so their order does not matter.
    g_root = argv[1];
    TokenSeeds();
    TextSeeds();
    SerialSeeds();
    ToolSeeds();
    FileSeeds();
    return 0;
}
