// SPDX-License-Identifier: BSD-2-Clause
// tea, encrypt-file, decrypt-file, md5, hmac-md5: the cipher and the
// hashes, on the host or (tea --slot) with a token key.
#include <cstdio>
#include <cstring>
#include <optional>

#include "commands.h"
#include "access_levels.h"
#include "crypto/hex.h"
#include "errors.h"
#include "file_cipher.h"
#include "hex_text.h"
#include "host_files.h"
#include "pin_prompt.h"
#include "progress.h"
#include "stdin_reader.h"

namespace kovrand::tool {

namespace {

// Enciphers, deciphers and hashes data given as an argument, a file, standard input or hex. The
// input passes through ReadInput, which insists on exactly one source; for decryption CiphertextOf
// then reduces it to bare hex digits. RunTea takes the key or the PIN first, asks the cipher for
// the output size, runs it again for the result and picks the output form by direction, --out,
// --json and terminal. The hash commands need no token and no session.
constexpr std::size_t kMaxInput = 256u << 20;
// A host key is passed at this full length whatever was typed: "abc" becomes its 3 characters and
// 13 zero bytes.
constexpr std::size_t kKeyTextLength = 16;

// Where a command's input comes from: the TEXT argument, --in FILE (- for
// standard input) or --hex.
struct INPUT_OPTIONS {
    std::string strText;
    std::string strIn;
    std::string strHex;
    // Null until AddInputOptions has run, which ReadInput allows for.
    CLI::Option *pText = nullptr;
    // Set when the commands themselves come from standard input: --in - is then refused, and
    // decrypted bytes are shown as text or a dump, not written raw.
    bool bShell = false;
    bool bHexIsText = false; // a ciphertext is hex text already: --hex is TEXT
};

// The parser keeps references to the members of input, so the struct must stay where it is until
// parsing is over. bHexIsText must be set before the call, as it chooses the help text.
void AddInputOptions(CLI::App *pCommand, INPUT_OPTIONS &input, const std::string &strWhat)
{
    input.pText = pCommand->add_option("TEXT", input.strText, strWhat + " as text");
    pCommand->add_option("--in", input.strIn, strWhat + " from this file (- for standard input)");
    pCommand->add_option("--hex", input.strHex,
                         input.bHexIsText ? strWhat + " (the same as TEXT)"
                                          : strWhat + " as hex bytes");
}

std::vector<std::uint8_t> ReadInput(const INPUT_OPTIONS &input)
{
    // TEXT counts as given even when empty, whereas an empty --in or --hex counts as absent.
    const bool bText = input.pText != nullptr && input.pText->count() > 0;
    const int iSources = int(bText) + int(!input.strIn.empty()) + int(!input.strHex.empty());
    if (iSources != 1)
        throw CUsageError("give the input as TEXT, --in FILE or --hex (one of them)");
    if (bText)
        return std::vector<std::uint8_t>(input.strText.begin(), input.strText.end());
    // Ciphertext stays as characters, because CiphertextOf checks and cleans the digits itself.
    if (!input.strHex.empty() && input.bHexIsText)
        return std::vector<std::uint8_t>(input.strHex.begin(), input.strHex.end());
    if (!input.strHex.empty())
        return ParseHex(input.strHex, "--hex");
    if (input.strIn != "-")
        return ReadHostFile(input.strIn, kMaxInput);
    // Reading to the end of standard input would swallow the shell's remaining commands.
    if (input.bShell)
        throw CUsageError("the shell reads its commands from standard input; give --in FILE");
    return ReadStdinAll();
}

// A host cipher key: 1 to 16 characters, asked for.
CSecret ReadCipherKey()
{
    CSecret key = ReadSecret("cipher key (up to 16 characters)");
    // A zero byte is refused because short keys are filled up with zeros: "ab" and "ab" plus a
    // zero byte would become the same key.
    if (key.Size() > kKeyTextLength || key.Contains(0))
        throw CUsageError("the cipher key must be 1 to 16 characters");
    return key;
}

// Bytes from 0x80 up pass, so UTF-8 counts as text; so does empty data.
bool IsPrintableText(const std::vector<std::uint8_t> &data)
{
    for (std::uint8_t b : data)
        if ((b < 0x20 && b != '\n' && b != '\t' && b != '\r') || b == 0x7F)
            return false;
    return true;
}

// The ciphertext as tea encrypt printed it: its hex text (upper or lower
// case, line ends and spaces aside) or its --json object. Anything else is
// named for what is wrong with it before the cipher sees it.
std::vector<std::uint8_t> CiphertextOf(const std::vector<std::uint8_t> &input)
{
    std::string strText(input.begin(), input.end());
    const std::size_t iFirst = strText.find_first_not_of(" \t\r\n");
    // A brace is no hex digit, so the first character after blanks settles the form. The npos test
    // keeps blank input from being indexed.
    if (iFirst != std::string::npos && strText[iFirst] == '{') {
        // Searched for as literal text, without a blank after the colon, so an object laid out in
        // another way is not recognised.
        const std::string strKey = "\"ciphertext\":\"";
        const std::size_t iKey = strText.find(strKey);
        // A missing key is carried on as npos, so the one test below covers both that and a
        // missing closing quote.
        const std::size_t iEnd =
            iKey == std::string::npos ? iKey : strText.find('"', iKey + strKey.size());
        if (iEnd == std::string::npos)
            throw CUsageError(
                "the JSON input holds no \"ciphertext\" (as tea encrypt --json prints it)");
        strText = strText.substr(iKey + strKey.size(), iEnd - iKey - strKey.size());
    }
    std::vector<std::uint8_t> text;
    for (std::size_t i = 0; i < strText.size(); ++i) {
        const char c = strText[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        // The position counts from 1 and includes skipped blanks; for JSON input it counts within
        // the value.
        if (crypto::HexDigitValue(c) < 0)
            throw CUsageError("the ciphertext is hex text as tea encrypt prints it; character " +
                              std::to_string(i + 1) + " ('" + Printable(std::string(1, c)) +
                              "') is not a hex digit");
        // The digits are not decoded, only raised to upper case: a block stays 16 characters long.
        text.push_back(std::uint8_t(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c));
    }
    if (text.empty())
        throw CUsageError("the input is empty");
    // For example, 40 digits are two blocks and a half, and are refused.
    if (text.size() % 16 != 0)
        throw CUsageError("the ciphertext has " + std::to_string(text.size()) +
                          " hex digits; tea encrypt prints 16 for every 8-byte block, so it is cut "
                          "short or has digits too many");
    return text;
}

// A plaintext whose length is a multiple of 8 gets no padding, so an end
// that looks like padding (N bytes of value N) is taken off by decryption.
std::size_t LooksPadded(const std::vector<std::uint8_t> &plain)
{
    // Any other length gets real padding, which decryption takes off without loss.
    if (plain.empty() || plain.size() % 8 != 0)
        return 0;
    const std::size_t v = plain.back();
    // Padding is 1 to 7 bytes long, never a whole block. Of 16 bytes, an end of 02 02 returns 2,
    // an end of 01 02 returns 0.
    if (v < 1 || v > 7)
        return 0;
    for (std::size_t i = plain.size() - v; i < plain.size(); ++i)
        if (plain[i] != v)
            return 0;
    return v;
}

struct TEA_OPTIONS {
    INPUT_OPTIONS input;
    bool bKey = false;
    // Slot 0 is a real slot, so -1 stands for none given.
    int iSlot = -1;
    std::string strOut;
    int iLevel = 0;
};

void RunTea(std::int32_t iDirection, const TEA_OPTIONS &o, CSession &session, const COutput &out)
{
    // The two sides are equal in both wrong cases: neither option given, or both.
    if (o.bKey == (o.iSlot >= 0))
        throw CUsageError("give --key (a host key, asked for) or --slot N (a token key slot)");
    std::vector<std::uint8_t> input;
    CSecret key;
    KOVR_CONTEXT pContext = nullptr;
    // The secret comes before the input, since --in - reads standard input to its end and would
    // leave nothing for a prompt that reads there too.
    if (o.bKey) {
        key = ReadCipherKey();
    } else {
        pContext = session.Token();
        session.PresentPinFor(o.iLevel);
    }
    input = ReadInput(o.input);
    if (iDirection == TEA_DECRYPT)
        input = CiphertextOf(input);
    if (input.empty())
        throw CUsageError("the input is empty");

    const std::int32_t iInLen = std::int32_t(input.size());
    // Zero-filled, and one byte longer than the longest key, so it ends in a zero even with 16
    // characters. ReadCipherKey has limited the size copied below.
    std::uint8_t abKey[kKeyTextLength + 1] = {};
    if (o.bKey)
        std::memcpy(abKey, key.Data(), key.Size());
    key.Wipe();
    // Used for both passes, so the size query and the real run have the same key, direction and
    // input.
    auto run = [&](void *pOut, std::uint32_t *puOutLen) {
        if (o.bKey)
            return TEA(iDirection, abKey, kKeyTextLength, input.data(), &iInLen, pOut, puOutLen);
        return kovr_TEA(pContext, iDirection, std::uint32_t(o.iSlot), input.data(), &iInLen, pOut,
                        puOutLen);
    };
    const std::string strWhat = iDirection == TEA_ENCRYPT ? "cannot encrypt" : "cannot decrypt";
    std::uint32_t uSize = 0;
    KOVR_STATUS status = run(nullptr, &uSize);
    // The spare byte keeps data() from being null when the size is 0; a null pointer would make
    // the second run another size query.
    std::vector<std::uint8_t> output(uSize + 1, 0);
    if (status == KOVR_OK) {
        // The token enciphers one 8-byte block an exchange, after the
        // context check, the security state and the slot table.
        const std::size_t iBlocks =
            iDirection == TEA_ENCRYPT ? (input.size() + 7) / 8 : input.size() / 16;
        // Only token runs show progress: 20 bytes of plaintext make 3 blocks and 6 steps. The
        // block ends the display before a result or an error is printed.
        std::optional<CProgress> progress;
        if (!o.bKey)
            progress.emplace(iDirection == TEA_ENCRYPT ? "encrypting" : "decrypting", iBlocks + 3);
        status = run(output.data(), &uSize);
    }
    // Wiped here because the throws below would leave the function with the key still in memory.
    WipeBytes(abKey, sizeof abKey);
    // Level 0 means that no PIN was presented, so the hint fits; with a level given, the refusal
    // is reported as it is.
    if (status == KOVR_E_REFUSED && !o.bKey && o.iLevel == 0)
        throw CStatusError(
            status,
            strWhat + LevelNeededHint("the token uses its keys only after a PIN", "1 or 2"));
    Check(status, strWhat);
    // Drops the spare byte and whatever the second run did not fill.
    output.resize(uSize);

    if (iDirection == TEA_ENCRYPT) {
        if (const std::size_t iLost = LooksPadded(input); iLost != 0) {
            const std::string strBytes = std::to_string(iLost) + (iLost == 1 ? " byte" : " bytes");
            // The note goes to stderr, leaving only the ciphertext on stdout; the flush keeps the
            // two in order when they share a terminal.
            std::fflush(stdout);
            std::fprintf(
                stderr,
                "kovr: tea encrypt: note: the plaintext's length is a multiple of 8 and it "
                "ends in %s of value %zu, which tea decrypt takes for padding: it gives "
                "back %s fewer\n",
                strBytes.c_str(), iLost, strBytes.c_str());
        }
        // The cipher's output is hex text already, so its bytes are taken as characters and the
        // lengths reported count digits: 16 for each block.
        const std::string strCipher(output.begin(), output.end());
        if (!o.strOut.empty()) {
            WriteHostFile(o.strOut, std::vector<std::uint8_t>(output.begin(), output.end()));
            out.Emit(CJson::Object().Set("out", o.strOut).Set("length", strCipher.size()));
            out.Line("Wrote " + std::to_string(strCipher.size()) +
                     " characters of ciphertext into " + o.strOut + ".");
            return;
        }
        out.Emit(CJson::Object().Set("ciphertext", strCipher));
        out.Line(strCipher);
        return;
    }
    if (!o.strOut.empty()) {
        WriteHostFile(o.strOut, output);
        out.Emit(CJson::Object().Set("out", o.strOut).Set("length", output.size()));
        out.Line("Wrote " + std::to_string(output.size()) + " bytes of plaintext into " + o.strOut +
                 ".");
        return;
    }
    const bool bText = IsPrintableText(output);
    CJson result = CJson::Object();
    result.Set("hex", ToHex(output));
    // The hex form is there for any plaintext, the text form only when it is printable.
    if (bText)
        result.Set("text", std::string(output.begin(), output.end()));
    out.Emit(result);
    if (out.Json())
        return;
    // Into a pipe or a file go the exact bytes, with no line end added. On a terminal or in the
    // shell, unprintable data becomes a hex dump, so that control bytes do not reach the screen.
    if (!o.input.bShell && !StdoutIsTerminal())
        out.Bytes(output);
    else if (bText)
        out.Line(std::string(output.begin(), output.end()));
    else
        for (const std::string &strLine : HexDump(output, 0))
            out.Line(strLine);
}

void RunMd5(const INPUT_OPTIONS &input, const COutput &out)
{
    // Empty input is not refused as in RunTea: md5 "" hashes zero bytes.
    const std::vector<std::uint8_t> data = ReadInput(input);
    std::uint8_t abDigest[16];
    MD5_Hash(data.data(), std::uint32_t(data.size()), abDigest);
    out.Emit(CJson::Object().Set("md5", ToHex(abDigest, 16)).Set("length", data.size()));
    out.Line(ToHex(abDigest, 16));
}

void RunHmacMd5(const INPUT_OPTIONS &input, const COutput &out)
{
    // Asked for before the data is read, as in RunTea. No length limit is needed, as HMAC hashes a
    // key longer than its 64-byte block.
    CSecret key = ReadSecret("HMAC key");
    const std::vector<std::uint8_t> data = ReadInput(input);
    std::uint8_t abDigest[16];
    MD5_HMAC(data.data(), std::uint32_t(data.size()), key.Data(), std::uint32_t(key.Size()),
             nullptr, nullptr, abDigest);
    key.Wipe();
    out.Emit(CJson::Object().Set("hmac_md5", ToHex(abDigest, 16)).Set("length", data.size()));
    out.Line(ToHex(abDigest, 16));
}

} // namespace

void RegisterCipherCommands(CLI::App &app, COMMAND_SINK &sink)
{
    CLI::App *pTea =
        app.add_subcommand("tea", "encrypt or decrypt with the TEA-family cipher (ECB, "
                                  "count padding; the ciphertext is hex text)");
    pTea->require_subcommand(1);
    for (std::int32_t iDirection : {TEA_ENCRYPT, TEA_DECRYPT}) {
        // Each direction has options of its own, kept alive by its callback.
        auto o = std::make_shared<TEA_OPTIONS>();
        o->input.bShell = sink.bShell;
        const bool bEncrypt = iDirection == TEA_ENCRYPT;
        o->input.bHexIsText = !bEncrypt;
        CLI::App *pCommand = AddCommand(
            *pTea, sink, bEncrypt ? "encrypt" : "decrypt",
            bEncrypt ? "bytes to ciphertext (hex text, 16 digits a block)"
                     : "ciphertext as tea encrypt printed it (its hex text, "
                       "or its --json) to bytes",
            [o, iDirection](CSession &s, const COutput &out) { RunTea(iDirection, *o, s, out); });
        pCommand->footer(
            "The plaintext is padded to a multiple of 8 bytes with N bytes of value N; one whose "
            "length is a multiple of 8 gets no padding, so if it ends in N bytes of value N (N "
            "from "
            "1 to 7) decryption takes them for padding and gives back N bytes fewer (encryption "
            "says so when it happens).");
        AddInputOptions(pCommand, o->input, bEncrypt ? "the plaintext" : "the ciphertext");
        // Added before --slot, whose exclusion refers to it.
        CLI::Option *pKey = pCommand->add_flag("--key", o->bKey, "use a host key (asked for)");
        pCommand->add_option("--slot", o->iSlot, "use the key of this token key slot")
            ->transform(NumberIn(0, 23))
            ->excludes(pKey);
        pCommand->add_option("--out", o->strOut, "write the result to this file");
        AddLevelOption(pCommand, o->iLevel);
    }

    RegisterFileCipherCommands(app, sink);

    // bHexIsText stays false for the hashes, so --hex is decoded: md5 --hex 616263 hashes the 3
    // bytes of "abc".
    auto md5 = std::make_shared<INPUT_OPTIONS>();
    md5->bShell = sink.bShell;
    AddInputOptions(AddCommand(app, sink, "md5", "MD5 digest, on the host",
                               [md5](CSession &, const COutput &out) { RunMd5(*md5, out); }),
                    *md5, "the data");

    auto hmac = std::make_shared<INPUT_OPTIONS>();
    hmac->bShell = sink.bShell;
    AddInputOptions(AddCommand(app, sink, "hmac-md5",
                               "HMAC-MD5 with a key (asked for), on the host",
                               [hmac](CSession &, const COutput &out) { RunHmacMd5(*hmac, out); }),
                    *hmac, "the data");
}

} // namespace kovrand::tool
