// SPDX-License-Identifier: BSD-2-Clause
// key, random, hmac, hmac-setup: token key slots, token randomness and the
// token's keyed hash.
#include <algorithm>
#include <cstring>

#include "commands.h"
#include "crypto/hex.h"
#include "directories.h"
#include "errors.h"
#include "file_transfer.h"
#include "hex_text.h"
#include "host_files.h"
#include "key_slots.h"
#include "pin_prompt.h"
#include "progress.h"
#include "stdin_reader.h"
#include "token_usage.h"

namespace kovrand::tool {

namespace {

// Manages the numbered key slots of a token, draws random bytes from it and has it compute
// HMAC-MD5. Slot commands that would break a key file check first which files use the slot. The
// HMAC side rests on two key files that hold a key's inner and outer MD5 states: hmac-setup
// computes and stores them, hmac uses them, and both get the digest through TokenHmac. Secrets are
// typed in, never taken from the command line, and the setup wipes the key and its states once
// they are used.
constexpr std::size_t kKeyLength = 16;
constexpr std::size_t kMaxTokenMessage = 55; // what one keyed-hash command carries
// 1048576 bytes at most, which RunRandom fetches as 4096 pieces of kRandomPiece bytes.
constexpr int kMaxRandom = 1 << 20;
constexpr std::size_t kRandomPiece = 256; // 33 commands

std::string SlotText(int iSlot) { return "slot " + std::to_string(iSlot); }

// One struct serves install, change and delete. The attributes are options of install, and bForce
// is an option of change and delete.
struct KEY_OPTIONS {
    int iSlot = 0;
    int iAttr1 = 0;
    int iAttr2 = 0;
    bool bForce = false;
};

// A slot that key files name keeps their keys: changing or deleting it by
// number breaks them, and the next key file would share the freed slot.
void RefuseBoundSlot(KOVR_CONTEXT pContext, const KEY_OPTIONS &o, const std::string &strAction)
{
    // With --force the slots are not even read, so the command goes straight to the change.
    if (o.bForce)
        return;
    // Indexed by slot number, which relies on ReadKeySlots giving one element per slot in order,
    // and on the option's range of 0 to 23.
    const KEY_SLOT slot = ReadKeySlots(pContext)[std::size_t(o.iSlot)];
    if (slot.vecKeyFiles.empty())
        return;
    // strAction is put into the middle of the sentence, so callers pass a form such as "changing"
    // or "deleting".
    throw CToolError(kExitStatus,
                     "refused: " + SlotText(o.iSlot) + " holds the key of " +
                         KeyFilesText(pContext, slot.vecKeyFiles) + "; " + strAction +
                         " it by number would break " +
                         (slot.vecKeyFiles.size() == 1 ? "that key file" : "those key files") +
                         " (write or remove the key file instead, or give --force)");
}

void RunKeyInstall(const KEY_OPTIONS &o, CSession &session, const COutput &out)
{
    KOVR_CONTEXT pContext = session.Token();
    // The length is checked before the key is typed a second time.
    CSecret key = ReadNewSecret(
        "key for " + SlotText(o.iSlot) + " (16 characters)", [](const CSecret &typed) {
            // A zero byte is refused as well, because the key is handed on below through Text()
            // with no length beside it, and a zero could end it early.
            if (typed.Size() != kKeyLength || typed.Contains(0))
                throw CUsageError("the key must be exactly 16 characters (this one has " +
                                  std::to_string(typed.Size()) + ")");
        });
    Check(kovr_TEA_KeyMgr(pContext, KEYMGR_INSTALL, std::uint32_t(o.iAttr1),
                          std::uint32_t(o.iAttr2), std::uint32_t(o.iSlot), key.Text()),
          "cannot install a key in " + SlotText(o.iSlot));
    out.Emit(CJson::Object().Set("slot", o.iSlot).Set("installed", true));
    out.Line("Key installed in " + SlotText(o.iSlot) + ".");
}

// Takes the key as 16 characters or as 32 hex digits, told apart by length alone. Hex lets a key
// hold bytes that cannot be typed.
void RunKeyChange(const KEY_OPTIONS &o, CSession &session, const COutput &out)
{
    KOVR_CONTEXT pContext = session.Token();
    // Comes before the prompt, so nobody types a key twice just to be told that the slot is bound
    // to a key file.
    RefuseBoundSlot(pContext, o, "changing");
    CSecret typed =
        ReadNewSecret("key for " + SlotText(o.iSlot) + " (16 characters or 32 hex digits)",
                      [](const CSecret &first) {
                          // Checks the length on the first entry. Whether 32 characters are really
                          // hex digits is found out later, while they are converted.
                          if (first.Size() != kKeyLength && first.Size() != 2 * kKeyLength)
                              throw CUsageError("the key must be 16 characters or 32 hex digits");
                      });
    CSecret key;
    if (typed.Size() == kKeyLength) {
        key = std::move(typed);
    } else if (typed.Size() == 2 * kKeyLength) {
        // Each pair gives one byte with the high digit first: "4F" is 4 << 4 | 15 = 79. A negative
        // digit value marks a character that is not hex and ends the command before the slot is
        // touched.
        for (std::size_t i = 0; i < typed.Size(); i += 2) {
            const int iHigh = crypto::HexDigitValue(char(typed.Data()[i]));
            const int iLow = crypto::HexDigitValue(char(typed.Data()[i + 1]));
            if (iHigh < 0 || iLow < 0)
                throw CUsageError("a 32-character key must be hex digits");
            key.Append(std::uint8_t(iHigh << 4 | iLow));
        }
    } else {
        throw CUsageError("the key must be 16 characters or 32 hex digits");
    }
    Check(kovr_TEA_KeyMgr(pContext, KEYMGR_CHANGE, 0, 0, std::uint32_t(o.iSlot), key.Data()),
          "cannot change the key in " + SlotText(o.iSlot));
    out.Emit(CJson::Object().Set("slot", o.iSlot).Set("changed", true));
    out.Line("Key in " + SlotText(o.iSlot) + " replaced.");
}

// The same check as for a change comes first, then the slot is cleared; there is no key to pass,
// hence the null pointer.
void RunKeyDelete(const KEY_OPTIONS &o, CSession &session, const COutput &out)
{
    KOVR_CONTEXT pContext = session.Token();
    RefuseBoundSlot(pContext, o, "deleting");
    Check(kovr_TEA_KeyMgr(pContext, KEYMGR_DELETE, 0, 0, std::uint32_t(o.iSlot), nullptr),
          "cannot delete the key in " + SlotText(o.iSlot));
    out.Emit(CJson::Object().Set("slot", o.iSlot).Set("removed", true));
    out.Line("Key in " + SlotText(o.iSlot) + " deleted.");
}

void RunKeyList(CSession &session, const COutput &out)
{
    KOVR_CONTEXT pContext = session.Token();
    CJson list = CJson::Array();
    std::vector<std::vector<std::string>> rows;
    for (const KEY_SLOT &slot : ReadKeySlots(pContext)) {
        CJson row = CJson::Object();
        row.Set("slot", slot.iSlot);
        std::string strState, strUse;
        // Key files are looked at before the in-use flag, as a slot may be named by a key file and
        // yet hold no key. That case gets a state of its own instead of being shown as free.
        if (!slot.vecKeyFiles.empty()) {
            strState = slot.bInUse ? "key file" : "key file, no key";
            strUse = KeyFilesText(pContext, slot.vecKeyFiles);
            row.Set("state", slot.bInUse ? "key_file" : "key_file_without_key");
            CJson files = CJson::Array();
            for (const KEY_FILE_REF &ref : slot.vecKeyFiles)
                files.Push(
                    CJson::Object().Set("id", int(ref.bFileId)).Set("directory", int(ref.bDirId)));
            row.Set("key_files", files);
        } else if (slot.bInUse) {
            // A key with no key file behind it: RefuseBoundSlot lets such a slot be changed or
            // deleted by number without --force.
            strState = "in use";
            strUse = "no key file (installed by number)";
            row.Set("state", "in_use");
        } else {
            strState = "free";
            row.Set("state", "free");
        }
        list.Push(row);
        rows.push_back({std::to_string(slot.iSlot), strState, strUse});
    }
    out.Emit(CJson::Object().Set("slots", list));
    out.Table({"SLOT", "STATE", "USED BY"}, rows);
}

// bShell is no option: it is copied from the sink at registration, so that the choice of output
// format knows whether the command runs in the shell.
struct RANDOM_OPTIONS {
    int iLength = 0;
    std::string strOut;
    bool bRaw = false;
    bool bHex = false;
    bool bShell = false;
};

// Fetches all the bytes first and then picks one form of output: a file if --out is given, else
// JSON if that is asked for, else raw bytes or hex. A failure while fetching therefore leaves no
// partial output.
void RunRandom(const RANDOM_OPTIONS &o, CSession &session, const COutput &out)
{
    KOVR_CONTEXT pContext = session.Token();
    // The token's bytes are mixed into the buffer, so it starts as zeros.
    std::vector<std::uint8_t> data(std::size_t(o.iLength), 0);
    // In pieces, so that the progress line knows what each costs.
    {
        CProgress progress("random bytes", 0);
        for (std::size_t iDone = 0; iDone < data.size();) {
            // The last piece is cut to what remains: 600 bytes are fetched as 256, 256 and 88.
            const std::size_t iPiece = std::min(kRandomPiece, data.size() - iDone);
            Check(kovr_GenRandom(pContext, 0, data.data() + iDone, std::uint32_t(iPiece)),
                  "cannot get random bytes from the token");
            iDone += iPiece;
            progress.PiecesDone(iDone, data.size());
        }
    }
    CJson result = CJson::Object();
    result.Set("length", o.iLength);
    // Tested first, so --out wins over --raw and --hex, and the JSON result then names the file
    // instead of carrying the bytes.
    if (!o.strOut.empty()) {
        WriteHostFile(o.strOut, data);
        out.Emit(result.Set("out", o.strOut));
        out.Line("Wrote " + std::to_string(o.iLength) + " random bytes into " + o.strOut + ".");
        return;
    }
    // JSON carries the bytes as hex text whatever --raw says, since raw bytes would break the
    // document.
    if (out.Json()) {
        out.Emit(result.Set("hex", ToHex(data)));
        return;
    }
    // As read does: raw bytes into a pipe or a file, hex on a terminal and
    // in the shell's mixed output.
    if (o.bRaw || (!o.bHex && !o.bShell && !StdoutIsTerminal()))
        out.Bytes(data);
    else
        out.Line(ToHex(data));
}

// Used by hmac and hmac-setup, each with an instance of its own. The setup reads just the two key
// files and the directory.
struct HMAC_OPTIONS {
    std::string strFirst;
    std::string strSecond;
    std::string strMessage;
    std::string strHex;
    bool bHashToken = false;
    std::string strDir;
};

// Turns the two ways of giving a message into bytes. An empty text counts as not given, so an
// empty message cannot be hashed.
std::vector<std::uint8_t> TokenMessage(const std::string &strText, const std::string &strHex)
{
    if (!strText.empty() && !strHex.empty())
        throw CUsageError("give MESSAGE or --hex, not both");
    // Text is taken byte by byte as typed, while hex is decoded: --hex 6869 gives the same two
    // bytes as the text hi. The 55-byte limit below applies to the decoded bytes, so up to 110
    // digits fit.
    std::vector<std::uint8_t> message =
        strHex.empty() ? std::vector<std::uint8_t>(strText.begin(), strText.end())
                       : ParseHex(strHex, "--hex");
    if (message.empty())
        throw CUsageError("give the MESSAGE or --hex (1 to 55 bytes)");
    if (message.size() > kMaxTokenMessage)
        throw CUsageError("the token hashes messages of at most 55 bytes (this one has " +
                          std::to_string(message.size()) + ")");
    return message;
}

// The token's HMAC-MD5 with the two key files; by kovr_HashToken (the
// first key file being the open one) or by kovr_MD5_HMAC.
std::vector<std::uint8_t> TokenHmac(KOVR_CONTEXT pContext, std::uint8_t bFirst,
                                    std::uint8_t bSecond, const std::vector<std::uint8_t> &message,
                                    bool bHashToken)
{
    // Sized to the 16 bytes of an MD5 digest before the calls, which write through the bare
    // pointer.
    std::vector<std::uint8_t> digest(16, 0);
    const std::string strWhat = "the token cannot compute the HMAC with key files " +
                                IdText(bFirst) + " and " + IdText(bSecond);
    if (bHashToken) {
        // kovr_HashToken is given the second key file only and takes the first from what is open,
        // so this has to come directly before it.
        OpenFileInfo(pContext, bFirst, 0);
        std::uint32_t uDigestLen = 0;
        Check(kovr_HashToken(pContext, HASH_HMAC_MD5, bSecond, message.data(),
                             std::uint32_t(message.size()), digest.data(), 0, &uDigestLen),
              strWhat);
    } else {
        Check(kovr_MD5_HMAC(pContext, bFirst, bSecond, message.data(),
                            std::uint32_t(message.size()), digest.data()),
              strWhat);
    }
    kovr_CloseFile(pContext);
    return digest;
}

void RunHmac(const HMAC_OPTIONS &o, CSession &session, const COutput &out)
{
    // Ids and message are checked before the session is asked for its token, so a usage error
    // costs no exchange with it.
    const std::uint8_t bFirst = ParseFileId(o.strFirst), bSecond = ParseFileId(o.strSecond);
    const std::vector<std::uint8_t> message = TokenMessage(o.strMessage, o.strHex);
    KOVR_CONTEXT pContext = session.Token();
    // File ids count within one directory, so both key files have to lie in the one entered here.
    const CInDir inDir(pContext, o.strDir);
    const std::vector<std::uint8_t> digest =
        TokenHmac(pContext, bFirst, bSecond, message, o.bHashToken);
    out.Emit(CJson::Object().Set("hmac_md5", ToHex(digest)).Set("length", message.size()));
    out.Line(ToHex(digest));
}

// Makes sure the file is a key file of the current directory, creating it
// when it is missing.
void EnsureKeyFile(KOVR_CONTEXT pContext, std::uint8_t bId)
{
    FILE_INFO info{};
    const KOVR_STATUS status = kovr_GetFileInfo(pContext, 0, bId, 0, &info, 0);
    // A missing file is the one status that leads to a creation. Any other failure is reported by
    // Check, so a token error is not mistaken for an absent file.
    if (status == KOVR_E_NO_FILE) {
        FILE_INFO create{};
        create.bId = bId;
        // 16 bytes, the size of the one MD5 state that RunHmacSetup writes into it.
        create.wSize = 16;
        create.bType = FILE_TYPE_KEY;
        const KOVR_STATUS created = kovr_CreateFile(pContext, 0, &create, sizeof create);
        Check(created, "cannot create key file " + IdText(bId) +
                           (created == KOVR_E_NO_ROOM
                                ? RoomHint(pContext, {.eKind = ROOM_NEED::Kind::KeyFile})
                                : std::string()));
    } else {
        Check(status, "cannot report file " + IdText(bId));
        // An existing data file is refused rather than overwritten with a key's state.
        if (info.bType != FILE_TYPE_KEY)
            throw CUsageError("file " + IdText(bId) + " is not a key file");
    }
    kovr_CloseFile(pContext);
}

void RunHmacSetup(const HMAC_OPTIONS &o, CSession &session, const COutput &out)
{
    const std::uint8_t bFirst = ParseFileId(o.strFirst), bSecond = ParseFileId(o.strSecond);
    // With one file for both, the second write would replace the inner state by the outer one.
    if (bFirst == bSecond)
        throw CUsageError("the inner and outer states need two different key files");
    KOVR_CONTEXT pContext = session.Token();
    const CInDir inDir(pContext, o.strDir);
    // No check is passed along here, unlike for the slot keys, so this function sets no rule for
    // the key's length.
    CSecret key = ReadNewSecret("HMAC key");

    // The token continues MD5 from a key's inner and outer chaining values,
    // which the host computes once.
    std::uint8_t abInner[16], abOuter[16], abDigest[16];
    // The message is empty because just the two states are wanted from this call; its digest is
    // not used. The states depend on the key alone, so they serve for any later message.
    MD5_HMAC("", 0, key.Data(), std::uint32_t(key.Size()), abInner, abOuter, abDigest);
    // A fixed message of 21 bytes, well within the 55 that the token takes. The host hashes it
    // here and the token further down, and the two digests must match.
    static const char kProbe[] = "kovr hmac-setup check";
    std::uint8_t abExpected[16];
    MD5_HMAC(kProbe, std::uint32_t(sizeof kProbe - 1), key.Data(), std::uint32_t(key.Size()),
             nullptr, nullptr, abExpected);
    // Both host computations are done, so the key itself goes before the exchanges with the token
    // begin.
    key.Wipe();

    std::vector<std::uint8_t> digest;
    try {
        // Both files are made sure of before either is written, so a wrong type in the second one
        // is found while the first still holds its old contents.
        EnsureKeyFile(pContext, bFirst);
        EnsureKeyFile(pContext, bSecond);
        WriteFileData(pContext, bFirst, 0, abInner, 16);
        WriteFileData(pContext, bSecond, 0, abOuter, 16);
        digest = TokenHmac(pContext, bFirst, bSecond,
                           std::vector<std::uint8_t>(kProbe, kProbe + sizeof kProbe - 1), false);
    } catch (...) {
        WipeBytes(abInner, sizeof abInner);
        WipeBytes(abOuter, sizeof abOuter);
        throw;
    }
    WipeBytes(abInner, sizeof abInner);
    WipeBytes(abOuter, sizeof abOuter);
    // Proves that the states went into the right files and that the token uses them as HMAC-MD5.
    // Swapped or damaged states would give another digest. By this point both files have been
    // written.
    if (std::memcmp(digest.data(), abExpected, 16) != 0)
        throw CCheckError("the token's HMAC-MD5 differs from the host's");
    out.Emit(
        CJson::Object().Set("inner", int(bFirst)).Set("outer", int(bSecond)).Set("checked", true));
    out.Line("Key files " + IdText(bFirst) + " (inner state) and " + IdText(bSecond) +
             " (outer state) hold the key; the token's HMAC-MD5 agrees with the host's.");
}

} // namespace

void RegisterKeyCommands(CLI::App &app, COMMAND_SINK &sink)
{
    CLI::App *pKey = app.add_subcommand(
        "key", "list the token key slots; install, change or delete the key of one");
    // Exactly one of the subcommands must follow, so a bare "key" is an error of usage.
    pKey->require_subcommand(1);
    // install, change and delete can share one struct because a command line names just one of
    // them.
    auto key = std::make_shared<KEY_OPTIONS>();
    auto addSlot = [&](CLI::App *pCommand) {
        // The range here is what RefuseBoundSlot counts on when it uses the number as an index.
        pCommand->add_option("SLOT", key->iSlot, "key slot 0-23")
            ->required()
            ->transform(NumberIn(0, 23));
    };
    CLI::App *pInstall =
        AddCommand(*pKey, sink, "install", "install a 16-character key (asked for) in a free slot",
                   [key](CSession &s, const COutput &o) { RunKeyInstall(*key, s, o); });
    addSlot(pInstall);
    pInstall->add_option("--attr1", key->iAttr1, "first key attribute 0-3")
        ->transform(NumberIn(0, 3));
    pInstall->add_option("--attr2", key->iAttr2, "second key attribute 0-3")
        ->transform(NumberIn(0, 3));
    const std::string strForce = "also when the slot holds the key of a key file (which it breaks)";
    CLI::App *pChange =
        AddCommand(*pKey, sink, "change",
                   "replace the key (asked for) of a used slot; refused for a slot "
                   "that a key file is bound to",
                   [key](CSession &s, const COutput &o) { RunKeyChange(*key, s, o); });
    addSlot(pChange);
    pChange->add_flag("--force", key->bForce, strForce);
    CLI::App *pDelete =
        AddCommand(*pKey, sink, "delete",
                   "delete the key of a used slot; refused for a slot that a key "
                   "file is bound to",
                   [key](CSession &s, const COutput &o) { RunKeyDelete(*key, s, o); });
    addSlot(pDelete);
    pDelete->add_flag("--force", key->bForce, strForce);
    AddCommand(*pKey, sink, "list",
               "every key slot: free, bound to which key file in which directory, or in use by "
               "no key file",
               RunKeyList);

    auto random = std::make_shared<RANDOM_OPTIONS>();
    CLI::App *pRandom =
        AddCommand(app, sink, "random",
                   "N random bytes from the token (raw bytes into a pipe, hex digits on a "
                   "terminal, as read does)",
                   [random](CSession &s, const COutput &o) { RunRandom(*random, s, o); });
    pRandom->add_option("N", random->iLength, "how many bytes")
        ->required()
        ->transform(NumberIn(1, kMaxRandom));
    // Copied now, as the lambda holds the options and not the sink.
    random->bShell = sink.bShell;
    pRandom->add_option("--out", random->strOut, "write the raw bytes to this file")
        ->type_name("FILE");
    CLI::Option *pRaw =
        pRandom->add_flag("--raw", random->bRaw, "write the raw bytes to standard output");
    pRandom->add_flag("--hex", random->bHex, "print them as hex digits, also into a pipe")
        ->excludes(pRaw);

    auto hmac = std::make_shared<HMAC_OPTIONS>();
    CLI::App *pHmac =
        AddCommand(app, sink, "hmac",
                   "HMAC-MD5 of a message (at most 55 bytes) by the token, with the key "
                   "whose states two key files hold",
                   [hmac](CSession &s, const COutput &o) { RunHmac(*hmac, s, o); });
    pHmac->add_option("KEYFILE1", hmac->strFirst, "key file holding the inner state")->required();
    pHmac->add_option("KEYFILE2", hmac->strSecond, "key file holding the outer state")->required();
    // Neither this nor --hex is required for the parser; TokenMessage insists on exactly one of
    // them when the command runs.
    pHmac->add_option("MESSAGE", hmac->strMessage, "the message text");
    pHmac->add_option("--hex", hmac->strHex, "the message as hex bytes");
    pHmac->add_flag(
        "--hash-token", hmac->bHashToken,
        "compute it the library's other way, with KEYFILE1 opened first (the same digest)");
    AddDirOption(pHmac, hmac->strDir);

    auto setup = std::make_shared<HMAC_OPTIONS>();
    CLI::App *pSetup =
        AddCommand(app, sink, "hmac-setup",
                   "store an HMAC key (asked for) in two key files as its inner and "
                   "outer states, so that the token computes its HMAC-MD5",
                   [setup](CSession &s, const COutput &o) { RunHmacSetup(*setup, s, o); });
    pSetup
        ->add_option("KEYFILE1", setup->strFirst, "key file for the inner state (made if missing)")
        ->required();
    pSetup
        ->add_option("KEYFILE2", setup->strSecond, "key file for the outer state (made if missing)")
        ->required();
    AddDirOption(pSetup, setup->strDir);
}

} // namespace kovrand::tool
