// tea, encrypt-file, decrypt-file, md5, hmac-md5: the cipher and the
// hashes, on the host or (tea --slot) with a token key.
#include <cstring>
#include <filesystem>

#include "commands.h"
#include "crypto/tea_cipher.h"
#include "errors.h"
#include "hex_text.h"
#include "host_files.h"
#include "pin_prompt.h"
#include "stdin_reader.h"
#include "token_ops.h"

namespace kovrand::tool {

namespace {

constexpr std::size_t kMaxInput = 256u << 20;
constexpr std::size_t kKeyTextLength = 16;

// Where a command's input comes from: the TEXT argument, --in FILE (- for
// standard input) or --hex.
struct INPUT_OPTIONS {
    std::string szText;
    std::string szIn;
    std::string szHex;
    CLI::Option *pText = nullptr;
    bool bShell = false;
};

void AddInputOptions(CLI::App *pCommand, INPUT_OPTIONS &input, const std::string &szWhat)
{
    input.pText = pCommand->add_option("TEXT", input.szText, szWhat + " as text");
    pCommand->add_option("--in", input.szIn, szWhat + " from this file (- for standard input)");
    pCommand->add_option("--hex", input.szHex, szWhat + " as hex bytes");
}

std::vector<std::uint8_t> ReadInput(const INPUT_OPTIONS &input)
{
    const bool bText = input.pText != nullptr && input.pText->count() > 0;
    const int iSources = int(bText) + int(!input.szIn.empty()) + int(!input.szHex.empty());
    if (iSources != 1)
        throw CUsageError("give the input as TEXT, --in FILE or --hex (one of them)");
    if (bText)
        return std::vector<std::uint8_t>(input.szText.begin(), input.szText.end());
    if (!input.szHex.empty())
        return ParseHex(input.szHex, "--hex");
    if (input.szIn != "-")
        return ReadHostFile(input.szIn, kMaxInput);
    if (input.bShell)
        throw CUsageError("the shell reads its commands from standard input; give --in FILE");
    return ReadStdinAll();
}

// A host cipher key: 1 to 16 characters, asked for.
CSecret ReadCipherKey()
{
    CSecret key = ReadSecret("cipher key (up to 16 characters)");
    if (key.Size() > kKeyTextLength || key.Contains(0))
        throw CUsageError("the cipher key must be 1 to 16 characters");
    return key;
}

bool IsPrintableText(const std::vector<std::uint8_t> &data)
{
    for (std::uint8_t b : data)
        if ((b < 0x20 && b != '\n' && b != '\t' && b != '\r') || b == 0x7F)
            return false;
    return true;
}

struct TEA_OPTIONS {
    INPUT_OPTIONS input;
    bool bKey = false;
    int iSlot = -1;
    std::string szOut;
    int iLevel = 0;
};

void RunTea(std::int32_t iDirection, const TEA_OPTIONS &o, CSession &session, const COutput &out)
{
    if (o.bKey == (o.iSlot >= 0))
        throw CUsageError("give --key (a host key, asked for) or --slot N (a token key slot)");
    std::vector<std::uint8_t> input;
    CSecret key;
    KOVR_CONTEXT pContext = nullptr;
    if (o.bKey) {
        key = ReadCipherKey();
    } else {
        pContext = session.Token();
        session.PresentPinFor(o.iLevel);
    }
    input = ReadInput(o.input);
    if (iDirection == TEA_DECRYPT) {
        // The ciphertext is upper-case hex text; spaces and line ends are
        // not part of it.
        std::vector<std::uint8_t> text;
        for (std::uint8_t c : input)
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                text.push_back(c >= 'a' && c <= 'f' ? std::uint8_t(c - 'a' + 'A') : c);
        input.swap(text);
    }
    if (input.empty())
        throw CUsageError("the input is empty");

    const std::int32_t iInLen = std::int32_t(input.size());
    std::uint8_t abKey[kKeyTextLength + 1] = {};
    if (o.bKey)
        std::memcpy(abKey, key.Data(), key.Size());
    key.Wipe();
    auto run = [&](void *pOut, std::uint32_t *puOutLen) {
        if (o.bKey)
            return TEA(iDirection, abKey, kKeyTextLength, input.data(), &iInLen, pOut, puOutLen);
        return kovr_TEA(pContext, iDirection, std::uint32_t(o.iSlot), input.data(), &iInLen, pOut, puOutLen);
    };
    const std::string szWhat = iDirection == TEA_ENCRYPT ? "cannot encrypt" : "cannot decrypt";
    std::uint32_t uSize = 0;
    KOVR_STATUS status = run(nullptr, &uSize);
    std::vector<std::uint8_t> output(uSize + 1, 0);
    if (status == KOVR_OK)
        status = run(output.data(), &uSize);
    WipeBytes(abKey, sizeof abKey);
    if (status == KOVR_E_REFUSED && !o.bKey && o.iLevel == 0)
        throw CStatusError(status, szWhat + LevelNeededHint("the token uses its keys only after a PIN", "1 or 2"));
    Check(status, szWhat);
    output.resize(uSize);

    if (iDirection == TEA_ENCRYPT) {
        const std::string szCipher(output.begin(), output.end());
        if (!o.szOut.empty()) {
            WriteHostFile(o.szOut, std::vector<std::uint8_t>(output.begin(), output.end()));
            out.Emit(CJson::Object().Set("out", o.szOut).Set("length", szCipher.size()));
            out.Line("Wrote " + std::to_string(szCipher.size()) + " characters of ciphertext into " +
                     o.szOut + ".");
            return;
        }
        out.Emit(CJson::Object().Set("ciphertext", szCipher));
        out.Line(szCipher);
        return;
    }
    if (!o.szOut.empty()) {
        WriteHostFile(o.szOut, output);
        out.Emit(CJson::Object().Set("out", o.szOut).Set("length", output.size()));
        out.Line("Wrote " + std::to_string(output.size()) + " bytes of plaintext into " + o.szOut + ".");
        return;
    }
    const bool bText = IsPrintableText(output);
    CJson result = CJson::Object();
    result.Set("hex", ToHex(output));
    if (bText)
        result.Set("text", std::string(output.begin(), output.end()));
    out.Emit(result);
    if (out.Json())
        return;
    if (!o.input.bShell && !StdoutIsTerminal())
        out.Bytes(output);
    else if (bText)
        out.Line(std::string(output.begin(), output.end()));
    else
        for (const std::string &szLine : HexDump(output, 0))
            out.Line(szLine);
}

struct FILE_CIPHER_OPTIONS {
    std::string szIn;
    std::string szOut;
    std::string szMode = "ecb";
    std::string szPadding = "count";
    std::string szIv;
    bool bStripPadding = false;
};

// Count padding is taken off by its look, as the TEA entry points do.
std::size_t StripCountPadding(const std::string &szPath)
{
    const std::uintmax_t iSize = std::filesystem::file_size(szPath);
    if (iSize == 0)
        return 0;
    const std::vector<std::uint8_t> data = ReadHostFile(szPath, kMaxInput);
    const std::uint8_t v = data.back();
    if (v < 1 || v > 7 || data.size() < v)
        return 0;
    for (std::size_t i = data.size() - v; i < data.size(); ++i)
        if (data[i] != v)
            return 0;
    std::filesystem::resize_file(szPath, data.size() - v);
    return v;
}

void RunFileCipher(bool bEncrypt, const FILE_CIPHER_OPTIONS &o, const COutput &out)
{
    const int iMode = o.szMode == "cbc" ? crypto::MODE_CBC : o.szMode == "cfb" ? crypto::MODE_CFB : crypto::MODE_ECB;
    const int iPadding = o.szPadding == "space" ? crypto::PADDING_SPACE
                         : o.szPadding == "zero" ? crypto::PADDING_ZERO
                                                 : crypto::PADDING_COUNT;
    if (o.bStripPadding && iPadding != crypto::PADDING_COUNT)
        throw CUsageError("--strip-padding takes off count padding only");
    std::vector<std::uint8_t> iv(8, 0);
    if (!o.szIv.empty()) {
        iv = ParseHex(o.szIv, "--iv");
        if (iv.size() != 8)
            throw CUsageError("--iv: the vector is 8 bytes (16 hex digits)");
    }
    CSecret key = ReadCipherKey();
    std::size_t iStripped = 0;
    try {
        crypto::CTeaCipher cipher;
        cipher.Initialize(key.Data(), std::int32_t(key.Size()), iv.data(), iMode, iPadding);
        key.Wipe();
        if (bEncrypt) {
            cipher.EncryptFile(o.szIn, o.szOut);
        } else {
            cipher.DecryptFile(o.szIn, o.szOut);
            if (o.bStripPadding)
                iStripped = StripCountPadding(o.szOut);
        }
    } catch (const CToolError &) {
        throw;
    } catch (const std::exception &e) {
        throw CHostError(e.what());
    }
    const std::uintmax_t iSize = std::filesystem::file_size(o.szOut);
    CJson result = CJson::Object();
    result.Set("in", o.szIn).Set("out", o.szOut).Set("mode", o.szMode).Set("padding", o.szPadding);
    result.Set("size", iSize);
    if (!bEncrypt)
        result.Set("padding_removed", iStripped);
    out.Emit(result);
    out.Line(std::string(bEncrypt ? "Encrypted " : "Decrypted ") + o.szIn + " into " + o.szOut + " (" +
             std::to_string(iSize) + " bytes, " + o.szMode + ", " + o.szPadding + " padding" +
             (bEncrypt ? std::string()
                       : o.bStripPadding ? ", " + std::to_string(iStripped) + " padding bytes removed"
                                         : ", any padding kept") +
             ").");
}

void RunMd5(const INPUT_OPTIONS &input, const COutput &out)
{
    const std::vector<std::uint8_t> data = ReadInput(input);
    std::uint8_t abDigest[16];
    MD5_Hash(data.data(), std::uint32_t(data.size()), abDigest);
    out.Emit(CJson::Object().Set("md5", ToHex(abDigest, 16)).Set("length", data.size()));
    out.Line(ToHex(abDigest, 16));
}

void RunHmacMd5(const INPUT_OPTIONS &input, const COutput &out)
{
    CSecret key = ReadSecret("HMAC key");
    const std::vector<std::uint8_t> data = ReadInput(input);
    std::uint8_t abDigest[16];
    MD5_HMAC(data.data(), std::uint32_t(data.size()), key.Data(), std::uint32_t(key.Size()), nullptr,
             nullptr, abDigest);
    key.Wipe();
    out.Emit(CJson::Object().Set("hmac_md5", ToHex(abDigest, 16)).Set("length", data.size()));
    out.Line(ToHex(abDigest, 16));
}

void AddFileCipher(CLI::App &app, COMMAND_SINK &sink, bool bEncrypt)
{
    auto o = std::make_shared<FILE_CIPHER_OPTIONS>();
    CLI::App *pCommand = AddCommand(
        app, sink, bEncrypt ? "encrypt-file" : "decrypt-file",
        bEncrypt ? "encrypt a host file into another with a host key (asked for)"
                 : "decrypt a file made by encrypt-file with its key (asked for)",
        [o, bEncrypt](CSession &, const COutput &out) { RunFileCipher(bEncrypt, *o, out); });
    pCommand->add_option("IN", o->szIn, "input file")->required();
    pCommand->add_option("OUT", o->szOut, "output file (replaced)")->required();
    pCommand->add_option("--mode", o->szMode, "ecb, cbc or cfb")
        ->check(CLI::IsMember({"ecb", "cbc", "cfb"}))
        ->capture_default_str();
    pCommand->add_option("--padding", o->szPadding, "count, space or zero")
        ->check(CLI::IsMember({"count", "space", "zero"}))
        ->capture_default_str();
    pCommand->add_option("--iv", o->szIv, "initial vector, 16 hex digits (default zeros)");
    if (!bEncrypt)
        pCommand->add_flag("--strip-padding", o->bStripPadding,
                           "take count padding off the end (the file does not record its length, "
                           "so a plaintext ending in bytes that look like padding loses them)");
}

} // namespace

void RegisterCipherCommands(CLI::App &app, COMMAND_SINK &sink)
{
    CLI::App *pTea = app.add_subcommand("tea", "encrypt or decrypt with the TEA-family cipher (ECB, "
                                                "count padding; the ciphertext is hex text)");
    pTea->require_subcommand(1);
    for (std::int32_t iDirection : {TEA_ENCRYPT, TEA_DECRYPT}) {
        auto o = std::make_shared<TEA_OPTIONS>();
        o->input.bShell = sink.bShell;
        const bool bEncrypt = iDirection == TEA_ENCRYPT;
        CLI::App *pCommand = AddCommand(*pTea, sink, bEncrypt ? "encrypt" : "decrypt",
                                        bEncrypt ? "bytes to ciphertext" : "ciphertext to bytes",
                                        [o, iDirection](CSession &s, const COutput &out) {
                                            RunTea(iDirection, *o, s, out);
                                        });
        AddInputOptions(pCommand, o->input, bEncrypt ? "the plaintext" : "the ciphertext");
        CLI::Option *pKey = pCommand->add_flag("--key", o->bKey, "use a host key (asked for)");
        pCommand->add_option("--slot", o->iSlot, "use the key of this token key slot")
            ->check(CLI::Range(0, 23))
            ->excludes(pKey);
        pCommand->add_option("--out", o->szOut, "write the result to this file");
        AddLevelOption(pCommand, o->iLevel);
    }

    AddFileCipher(app, sink, true);
    AddFileCipher(app, sink, false);

    auto md5 = std::make_shared<INPUT_OPTIONS>();
    md5->bShell = sink.bShell;
    AddInputOptions(AddCommand(app, sink, "md5", "MD5 digest, on the host",
                               [md5](CSession &, const COutput &out) { RunMd5(*md5, out); }),
                    *md5, "the data");

    auto hmac = std::make_shared<INPUT_OPTIONS>();
    hmac->bShell = sink.bShell;
    AddInputOptions(AddCommand(app, sink, "hmac-md5", "HMAC-MD5 with a key (asked for), on the host",
                               [hmac](CSession &, const COutput &out) { RunHmacMd5(*hmac, out); }),
                    *hmac, "the data");
}

} // namespace kovrand::tool
