// SPDX-License-Identifier: BSD-2-Clause
#include "file_cipher.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <sys/stat.h>

#include "api/cipher_files.h"
#include "crypto/cipher_messages.h"
#include "crypto/tea_cipher.h"
#include "errors.h"
#include "hex_text.h"
#include "host_files.h"
#include "pin_prompt.h"
#include "process_guard.h"

namespace kovrand::tool {

namespace {

// Whether the name is standard output itself (/dev/stdout, /proc/self/fd/1).
bool IsStandardOutput(const std::string &strPath)
{
#ifdef _WIN32
    (void)strPath;
    return false;
#else
    struct stat named {
    }, out{};
    // Device and inode together identify a file, so this also matches the path of a regular file
    // that standard output is redirected to.
    return ::stat(strPath.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
           named.st_dev == out.st_dev && named.st_ino == out.st_ino;
#endif
}

// The longest cipher key accepted, counted as CSecret::Size counts it.
constexpr std::size_t kKeyTextLength = 16;
// Taken off the size of an encrypted file when an error tells how long its payload is.
constexpr std::uintmax_t kHeaderSize = 32;

// Filled by the option parser and read later by the action. An empty strIv stands for a vector of
// eight zero bytes.
struct FILE_CIPHER_OPTIONS {
    std::string strIn;
    std::string strOut;
    std::string strMode = "ecb";
    std::string strPadding = "count";
    std::string strIv;
    bool bStripPadding = false;
};

// Why a host file cannot be opened, as the system tells it.
std::string OpenReason(const std::string &strPath, bool bWrite)
{
    namespace fs = std::filesystem;
    // The reason is worked out after the open has failed, by looking at the path again, so it
    // tells the state of the file system now. With the error code overload a missing file yields a
    // status to test, not an exception.
    std::error_code error;
    const fs::file_status status = fs::status(strPath, error);
    if (fs::is_directory(status))
        return "it is a folder";
    if (!bWrite && !fs::exists(status))
        return "no such file";
    if (bWrite && !fs::exists(status)) {
        // A bare name such as "out.bin" has an empty parent path, which stands for the current
        // directory.
        const fs::path folder = fs::path(strPath).parent_path().empty()
                                    ? fs::path(".")
                                    : fs::path(strPath).parent_path();
        if (!fs::is_directory(folder, error))
            return "its folder " + folder.string() + " does not exist";
        // Making a file in a folder takes both write and search permission on it; errno is read
        // straight after the failed call, before anything else can change it.
        if (::access(folder.string().c_str(), W_OK | X_OK) != 0)
            return "its folder " + folder.string() + ": " + std::strerror(errno);
        return "no file can be made there";
    }
    if (::access(strPath.c_str(), bWrite ? W_OK : R_OK) != 0)
        return std::strerror(errno);
    // Nothing above explains the failure, so no cause is claimed.
    return "it cannot be opened";
}

// The cipher's fixed error texts, told again with the file they concern and
// what it means for the user.
[[noreturn]] void ThrowFileError(bool bEncrypt, const FILE_CIPHER_OPTIONS &o,
                                 const std::string &strText, const std::string &strReason = {})
{
    // The text is what tells the failures apart: it is compared with messages built from the same
    // two paths. A text that matches none of them reaches the general error at the end, so every
    // path through here throws.
    const std::string &strIn = o.strIn, &strOut = o.strOut;
    if (strText == crypto::SameFileMessage(strIn))
        throw CUsageError("IN and OUT are both " + strIn + ": the output goes to another file");
    if (strText == crypto::CannotOpenMessage(strIn))
        throw CHostError("cannot read " + strIn + ": " + OpenReason(strIn, false));
    // A reason that came with the exception wins over one worked out afterwards from the path.
    if (strText == crypto::CannotOpenMessage(strOut))
        throw CHostError("cannot write " + strOut + ": " +
                         (strReason.empty() ? OpenReason(strOut, true) : strReason));
    if (strText == crypto::CannotDecryptMessage(strIn))
        throw CHostError(strIn + " was not made by encrypt-file: its first 32 bytes are not the "
                                 "header that encrypt-file writes");
    if (strText == crypto::kMsgBlockSize) {
        std::error_code error;
        const std::uintmax_t iSize = std::filesystem::file_size(strIn, error);
        // A file of 45 bytes gives 13, which is no multiple of 8. A file shorter than the header
        // gives 0, where the unsigned subtraction would wrap around.
        const std::uintmax_t iPayload = iSize > kHeaderSize ? iSize - kHeaderSize : 0;
        throw CHostError(strIn + " cannot be decrypted: after its 32-byte header it holds " +
                         std::to_string(iPayload) +
                         " bytes, not a whole number of 8-byte blocks "
                         "(the file is cut short or damaged); " +
                         strOut + " was not written");
    }
    if (strText == crypto::CannotReadMessage(strIn))
        throw CHostError("cannot read " + strIn + " to its end: a read error; " + strOut +
                         " was not written");
    if (strText == crypto::CannotWriteMessage(strOut))
        throw CHostError("cannot write " + strOut + " (a full disk or a folder that refuses it); " +
                         "an existing " + strOut + " was left as it was");
    throw CHostError(std::string(bEncrypt ? "cannot encrypt " : "cannot decrypt ") + strIn + ": " +
                     strText);
}

// Padding is taken off by its look, since the file does not record it: at
// most 7 bytes at the end, count padding (N bytes of value N) or the run of
// spaces or zero bytes of the other rules.
std::size_t PaddingAtEnd(int iPadding, const std::uint8_t *pTail, std::size_t iTail)
{
    // Stays 0, so that nothing is cut, unless the end fits the chosen rule.
    std::size_t iStrip = 0;
    if (iPadding == crypto::kPaddingCount) {
        // The last byte says how long the padding would be. A tail ending in 03 03 03 gives v = 3
        // and strips 3 bytes. An empty tail, a last byte of 0, or one larger than the tail strips
        // nothing.
        const std::size_t v = iTail == 0 ? 0 : pTail[iTail - 1];
        if (v >= 1 && v <= iTail) {
            iStrip = v;
            // One byte that differs sets the count to 0, and later matches keep it there: 03 01 03
            // strips nothing, although its last byte is 3.
            for (std::size_t i = iTail - v; i < iTail; ++i)
                iStrip = pTail[i] == v ? iStrip : 0;
        }
    } else {
        const std::uint8_t bPad = iPadding == crypto::kPaddingSpace ? 0x20 : 0x00;
        // Counts back from the end: 41 20 20 under the space rule gives 2. The bound comes first,
        // so a tail made up entirely of padding is not read past its start.
        while (iStrip < iTail && pTail[iTail - 1 - iStrip] == bPad)
            ++iStrip;
    }
    return iStrip;
}

// Carries out one encryption or decryption and reports it. The vector is checked before the key is
// asked for, and the key before the output is prepared, so a mistake in either is refused without
// touching OUT. Failures inside the try block are told again by ThrowFileError.
void RunFileCipher(bool bEncrypt, const FILE_CIPHER_OPTIONS &o, const COutput &out)
{
    // The last branch needs no error of its own, since the option's check admits just the three
    // names; the same holds for the padding below.
    const int iMode = o.strMode == "cbc"   ? crypto::kModeCbc
                      : o.strMode == "cfb" ? crypto::kModeCfb
                                           : crypto::kModeEcb;
    const int iPadding = o.strPadding == "space"  ? crypto::kPaddingSpace
                         : o.strPadding == "zero" ? crypto::kPaddingZero
                                                  : crypto::kPaddingCount;
    std::vector<std::uint8_t> iv(8, 0);
    if (!o.strIv.empty()) {
        iv = ParseHex(o.strIv, "--iv");
        if (iv.size() != 8)
            throw CUsageError("--iv: the vector is 8 bytes (16 hex digits)");
    }
    CSecret key = ReadSecret("cipher key (up to 16 characters)");
    // A zero byte inside the key is refused as well as a key that is too long.
    if (key.Size() > kKeyTextLength || key.Contains(0))
        throw CUsageError("the cipher key must be 1 to 16 characters");
    api::FILE_RESULT done;
    try {
        crypto::CTeaCipher cipher;
        cipher.Initialize(key.Data(), std::int32_t(key.Size()), iv.data(), iMode, iPadding);
        // The cipher is set up by now, so the key text is wiped before the file is worked through,
        // which may take long.
        key.Wipe();
        PrepareOutput(o.strOut);
        api::CutEnd fnCut;
        // Without --strip-padding fnCut stays empty. The padding rule is captured by value, as the
        // tail alone does not tell which rule was used.
        if (!bEncrypt && o.bStripPadding)
            fnCut = [iPadding](const std::uint8_t *pTail, std::size_t iTail) {
                return PaddingAtEnd(iPadding, pTail, iTail);
            };
        done = api::ProcessFile(cipher, bEncrypt, o.strIn, o.strOut, fnCut);
    } catch (const crypto::CFileError &e) {
        // Handled apart from other exceptions because this type carries a reason that the general
        // handler would lose.
        ThrowFileError(bEncrypt, o, e.what(), e.Reason());
    } catch (const std::exception &e) {
        // ThrowFileError does not return, so the code below runs only when done holds a finished
        // result.
        ThrowFileError(bEncrypt, o, e.what());
    }
    const std::size_t iStripped = done.iCut;
    const std::uint64_t iSize = done.qwWritten;
    CJson result = CJson::Object();
    result.Set("in", o.strIn)
        .Set("out", o.strOut)
        .Set("mode", o.strMode)
        .Set("padding", o.strPadding);
    result.Set("size", iSize);
    // Present for every decryption, with or without --strip-padding, so a script can rely on the
    // field.
    if (!bEncrypt)
        result.Set("padding_removed", iStripped);
    // A decryption that strips reads, for instance, "Decrypted a.enc into a.txt (13 bytes, cbc,
    // count padding, 3 padding bytes removed)."
    const std::string strLine =
        std::string(bEncrypt ? "Encrypted " : "Decrypted ") + o.strIn + " into " + o.strOut + " (" +
        std::to_string(iSize) + " bytes, " + o.strMode + ", " + o.strPadding + " padding" +
        (bEncrypt          ? std::string()
         : o.bStripPadding ? ", " + std::to_string(iStripped) + " padding bytes removed"
                           : ", any padding kept") +
        ").";
    // Where the output is standard output, the report must not join the data.
    if (IsStandardOutput(o.strOut)) {
        // The form asked for is kept, JSON or plain line; only the stream changes.
        std::fprintf(stderr, "%s\n", out.Json() ? result.Dump().c_str() : strLine.c_str());
        return;
    }
    out.Emit(result);
    out.Line(strLine);
}

// For example, 13 input bytes under count get 3 bytes of value 3, which makes 16, and the header
// brings the file to 48 bytes.
constexpr const char *kEncryptFooter =
    "The encrypted file is a 32-byte header and the input enciphered as one message, padded to a "
    "multiple of 8 bytes by the --padding rule: count adds N bytes of value N, space adds spaces "
    "(0x20), zero adds zero bytes; an input whose length is a multiple of 8 gets no padding. The "
    "file keeps no record of the input's length, nor of whether padding was added.";

// Tells users what PaddingAtEnd does, so a change to its rules must be made here too.
constexpr const char *kDecryptFooter =
    "The file keeps no record of the plaintext's length, so decryption gives back the padded "
    "length: the padding stays at the end unless --strip-padding is given. --strip-padding "
    "removes, by their look, up to 7 end bytes that are padding of the chosen rule (count: N bytes "
    "of value N; space: spaces; zero: zero bytes). It cannot tell padding from data: a plaintext "
    "whose length was a multiple of 8 and whose last bytes look like such padding (ending in one "
    "0x01, two 0x02, ...; in spaces; in zero bytes), or a space- or zero-padded plaintext that "
    "itself ended in spaces or zero bytes, loses those bytes as well. Strip only plaintexts whose "
    "end cannot look like padding, or keep the length beside the file.";

// The options live in a shared pointer because CLI11 keeps references to the fields and writes
// them during parsing, after this function has returned. The action holds a copy of the pointer,
// which keeps them alive until it has run.
void AddFileCipher(CLI::App &app, COMMAND_SINK &sink, bool bEncrypt)
{
    auto o = std::make_shared<FILE_CIPHER_OPTIONS>();
    CLI::App *pCommand = AddCommand(
        app, sink, bEncrypt ? "encrypt-file" : "decrypt-file",
        bEncrypt ? "encrypt a host file into another with a host key (asked for)"
                 : "decrypt a file made by encrypt-file with its key (asked for); the padding "
                   "stays unless --strip-padding",
        [o, bEncrypt](CSession &, const COutput &out) { RunFileCipher(bEncrypt, *o, out); });
    pCommand->footer(bEncrypt ? kEncryptFooter : kDecryptFooter);
    pCommand->add_option("IN", o->strIn, "input file")->required();
    pCommand->add_option("OUT", o->strOut, "output file (replaced once complete)")->required();
    // RunFileCipher relies on this check: a name it does not know would quietly be taken as ecb.
    pCommand->add_option("--mode", o->strMode, "ecb, cbc or cfb")
        ->check(CLI::IsMember({"ecb", "cbc", "cfb"}))
        ->capture_default_str();
    pCommand->add_option("--padding", o->strPadding, "count, space or zero")
        ->check(CLI::IsMember({"count", "space", "zero"}))
        ->capture_default_str();
    pCommand->add_option("--iv", o->strIv, "initial vector, 16 hex digits (default zeros)");
    // Encryption has no such flag, so bStripPadding stays false there.
    if (!bEncrypt)
        pCommand->add_flag("--strip-padding", o->bStripPadding,
                           "take the padding of the --padding rule off the end, by its look (see "
                           "below: data that looks like padding goes too)");
}

} // namespace

// Each call makes its own options, so values parsed for one direction never show up in the other.
void RegisterFileCipherCommands(CLI::App &app, COMMAND_SINK &sink)
{
    AddFileCipher(app, sink, true);
    AddFileCipher(app, sink, false);
}

} // namespace kovrand::tool
