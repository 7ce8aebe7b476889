// SPDX-License-Identifier: BSD-2-Clause
// demo: walks a token through the main job, step by step, checking every
// result against what it must be (and against the host where the host can
// compute the same thing).
#include <cstring>
#include <functional>

#include "access_levels.h"
#include "api/tool_access.h"
#include "commands.h"
#include "directories.h"
#include "errors.h"
#include "file_transfer.h"
#include "hex_text.h"
#include "key_slots.h"
#include "pin_prompt.h"
#include "status_names.h"
#include "token_properties.h"

namespace kovrand::tool {

namespace {

// The demo's fixed PINs and keys, shown on screen: a demo token is a
// throwaway, and these are its only secrets.
constexpr const char *kDemoPin1 = "1111";
constexpr const char *kDemoPin2 = "22222222";
constexpr const char *kDemoHmacKey = "demo hmac key";
constexpr const char *kDemoTeaKey = "demo-tea-key-016"; // 16 characters
constexpr const char *kDemoDirName = "demo";
constexpr std::uint8_t kOpenFile = 0x01, kProtectedFile = 0x02;
constexpr std::uint8_t kInnerKeyFile = 0x10, kOuterKeyFile = 0x11;
// Read from the library when the program starts, so the slot loops below follow the library's own
// limit; being a runtime value it is const and not constexpr.
const int kKeySlots = api::TokenLimits().iKeySlots;
constexpr int kNoSlot = -1;

// Copies the characters up to the terminating zero, which is not part of the secret; an empty text
// gives an empty CSecret.
CSecret SecretOf(const char *szText)
{
    CSecret secret;
    for (const char *p = szText; *p != 0; ++p)
        secret.Append(std::uint8_t(*p));
    return secret;
}

std::vector<std::uint8_t> Bytes(const std::string &strText)
{
    return std::vector<std::uint8_t>(strText.begin(), strText.end());
}

// Turns a wrong result into an exception, which Step catches and reports as a failed step. The
// message is an ordinary argument, so it is built on each call, even when the check holds; it must
// therefore be valid to compute in the good case too.
void Expect(bool bGood, const std::string &strWhat)
{
    if (!bGood)
        throw CCheckError(strWhat);
}

// One run of the demo. The steps are not independent: each relies on what earlier ones left on the
// token and in the fields below, so they work only in the order Run gives them. The step counter
// and the report are not reset, so an object serves one Run.
class CDemo {
public:
    CDemo(CSession &session, const COutput &out) : m_Session(session), m_Out(out) {}

    void Run(bool bForce);

private:
    void Step(const std::string &strTitle, const std::function<std::string()> &fn);
    void Say(const std::string &strLine) { m_Out.Line(strLine); }

    std::string OpenToken();
    void ConfirmToken(bool bForce);
    std::string Initialise();
    std::string PresentLevel1();
    std::string MakeDirectory();
    std::string DataFile(std::uint8_t bId, std::uint8_t bLevel, const std::string &strText);
    std::string KeyedHash();
    std::string TokenCipher();
    std::string KeySlots();
    std::string List();
    std::string FreeSpace();
    std::string ResetState();

    CSession &m_Session;
    const COutput &m_Out;
    KOVR_CONTEXT m_pContext = nullptr;
    int m_iStep = 0;
    // Grows by one entry for each finished step, including the one that fails, and goes out whole
    // in the final report.
    CJson m_Steps = CJson::Array();
    // The id the library chose for the demo directory. Set by MakeDirectory; KeySlots needs it to
    // tell the demo's key files from files with the same ids elsewhere.
    std::uint8_t m_bDir = 0;
    // Where TokenCipher installed its key. KeySlots uses it as an index and deletes that key, so
    // it must run after TokenCipher.
    int m_iCipherSlot = kNoSlot;
    // Pool sizes noted by Initialise while the root holds only the label and name files; FreeSpace
    // measures against them.
    std::int32_t m_iFreeOpen = 0, m_iFreeProtected = 0;
    // What the data files should have taken from each pool, summed by DataFile. The directory and
    // the key files are not added, so FreeSpace also checks that they cost neither pool anything.
    std::size_t m_iUsedOpen = 0, m_iUsedProtected = 0;
};

// Must equal the number of Step calls in Run. It feeds only the "[ 1/12]" prefix and the closing
// line, so nothing fails if the two drift apart.
constexpr int kStepCount = 12;

// Runs one step, prints its outcome and records it. A std::exception from the step, whatever its
// type, comes out as a CCheckError naming the step's number and title, which ends Run, so no later
// step works on a token in an unexpected state.
void CDemo::Step(const std::string &strTitle, const std::function<std::string()> &fn)
{
    ++m_iStep;
    char szNumber[32];
    std::snprintf(szNumber, sizeof szNumber, "[%2d/%d] ", m_iStep, kStepCount);
    try {
        const std::string strResult = fn();
        Say(szNumber + strTitle + ": ok");
        // Prints the result line by line, each indented. For "a\nb" the first pass finds the break
        // at 1 and prints "a", the second finds none, takes the end at 3 and prints "b", then
        // iStart becomes 4 and the loop stops. An empty result prints nothing.
        for (std::size_t iStart = 0; iStart < strResult.size();) {
            std::size_t iEnd = strResult.find('\n', iStart);
            if (iEnd == std::string::npos)
                iEnd = strResult.size();
            Say("        " + strResult.substr(iStart, iEnd - iStart));
            iStart = iEnd + 1;
        }
        m_Steps.Push(
            CJson::Object().Set("step", strTitle).Set("ok", true).Set("result", strResult));
    } catch (const std::exception &e) {
        Say(szNumber + strTitle + ": FAILED");
        Say(std::string("        ") + e.what());
        m_Steps.Push(
            CJson::Object().Set("step", strTitle).Set("ok", false).Set("result", e.what()));
        // The report must go out before the throw: the exception leaves Run, so the Emit at its
        // end is not reached.
        m_Out.Emit(CJson::Object().Set("passed", false).Set("steps", m_Steps));
        throw CCheckError("demo failed at step " + std::to_string(m_iStep) + " (" + strTitle +
                          "): " + e.what());
    }
}

std::string CDemo::OpenToken()
{
    m_pContext = m_Session.Token();
    // An empty image path means the token has no image file, and the text then leaves that part
    // out.
    const std::string strImage = m_Session.ImageOf(m_Session.OpenSerial());
    return "serial " + m_Session.OpenSerial() + ", version " + VersionText(m_pContext) +
           (strImage.empty() ? std::string() : ", a virtual token in " + strImage);
}

// The demo's own token is one it has just made; any other (an image that
// was there before, a real token) holds someone's files and keys and is
// used only when confirmed, since initialisation erases them.
void CDemo::ConfirmToken(bool bForce)
{
    const std::string strSerial = m_Session.OpenSerial();
    if (bForce || m_Session.IsNewImage(strSerial))
        return;
    const std::string strImage = m_Session.ImageOf(strSerial);
    const std::string strWhich =
        strImage.empty() ? "token " + strSerial : strImage + " (token " + strSerial + ")";
    // Needs m_pContext, which Run has set by now. The text describes this token, so the question
    // names what would really be lost.
    const INIT_ERASURE erasure = DescribeInitErasure(m_pContext);
    // Called outside Step, so a refusal leaves as a plain CUsageError: it is not counted as a
    // failed step and no report is emitted. Nothing has been written to the token by then.
    if (!Confirm("The demo initialises " + strWhich + ", which it did not create. Erased: " +
                 erasure.strErased + ". Kept: " + erasure.strKept + ". Go on?"))
        throw CUsageError("not confirmed; " + strWhich +
                          " was not changed (the demo runs on a "
                          "new image of its own: --virtual NEW-FILE; --force uses this one)");
}

// Gives the token the demo PINs and proves it starts out empty, since later steps count on known
// PINs, an empty tree and known free space. It tries without a PIN first and presents one only if
// the token refuses.
std::string CDemo::Initialise()
{
    // Named locals, not temporaries, because params is built from their Text() and is used for
    // both attempts.
    CSecret pin1 = SecretOf(kDemoPin1), pin2 = SecretOf(kDemoPin2);
    TOKEN_INIT_PARAMS params{pin1.Text(), pin2.Text(), 5, 5};
    KOVR_STATUS status = kovr_SetProperty(m_pContext, PROP_INITIALIZE, 0, &params, sizeof params);
    std::string strHow = "a new token";
    // Only a refusal leads to the second attempt; any other error goes straight to the Check
    // below. The PIN presented is the demo's own, which fits a token that an earlier demo run
    // initialised.
    if (status == KOVR_E_REFUSED) {
        // A token initialised before takes a new initialisation at level 2.
        PresentPin(m_pContext, 2, pin2);
        status = kovr_SetProperty(m_pContext, PROP_INITIALIZE, 0, &params, sizeof params);
        strHow = "initialised before; level-2 demo PIN presented first";
    }
    Check(status, "cannot initialise the token");
    const std::string strLabel = ReadLabel(m_pContext);
    Expect(strLabel == "Kovra ND",
           "the label after initialisation is \"" + Printable(strLabel) + "\"");
    Check(kovr_ChangeDir(m_pContext, 0, 0, nullptr), "cannot enter the root");
    std::vector<int> ids;
    for (const FILE_INFO &info : ListCurrentDir(m_pContext))
        if (info.bType != FILE_TYPE_ROOT)
            ids.push_back(info.bId);
    // The vectors are compared whole, so an extra entry, a missing one or the other order all
    // fail. A leftover directory would show up here.
    Expect(ids == std::vector<int>{LABEL_FILE_ID, NAME_FILE_ID},
           "the root should hold only the label and name files");
    // Read before the demo creates anything; taken later, the figures would already include its
    // own files.
    m_iFreeOpen = GetPropertyInt(m_pContext, PROP_FREE_OPEN);
    m_iFreeProtected = GetPropertyInt(m_pContext, PROP_FREE_PROTECTED);
    return strHow + "; label \"" + strLabel +
           "\"; root holds the label and name files; free: " + std::to_string(m_iFreeOpen) +
           " bytes open, " + std::to_string(m_iFreeProtected) + " bytes protected";
}

// Must come before the protected data file, whose read and write levels are both 1. The state is
// read back from the token instead of being inferred from the accepted PIN.
std::string CDemo::PresentLevel1()
{
    PresentPin(m_pContext, 1, SecretOf(kDemoPin1));
    const int iState = SecurityState(m_pContext);
    Expect(iState == 1, "the security state is " + std::to_string(iState) + ", not 1");
    return "security state 1";
}

// Creates the directory and leaves it current. The later steps name files by id alone, so they all
// depend on that.
std::string CDemo::MakeDirectory()
{
    FILE_INFO info{};
    Check(kovr_CreateDir(m_pContext, DIR_AUTO_ID, kDemoDirName, nullptr, &info, sizeof info),
          "cannot create the directory");
    m_bDir = info.bId;
    // Creating a directory is expected to enter it as well.
    Expect(CurrentDir(m_pContext) == m_bDir, "the new directory is not the current one");
    const DIR_NAMING naming = NamingOf(m_pContext, m_bDir);
    Expect(naming.strName == kDemoDirName,
           "the directory's recorded name is \"" + naming.strName + "\"");
    // Back to the root first: the new directory is already current, so without this the check
    // after EnterDir would pass even if the lookup by name did nothing.
    Check(kovr_ChangeDir(m_pContext, 0, 0, nullptr), "cannot enter the root");
    DIR_SELECTOR byName;
    byName.eKind = DIR_SELECTOR::Kind::Name;
    byName.strKey = kDemoDirName;
    EnterDir(m_pContext, byName);
    Expect(CurrentDir(m_pContext) == m_bDir, "the name does not lead to the directory");
    return "directory " + IdText(m_bDir) +
           " (id chosen by the library), found again by its name '" + kDemoDirName + "'";
}

// Creates a file exactly as long as the text, writes it, reads it back and charges it to a pool:
// level 0 to the open one, any other level to the protected one. The charge is UnitBytesOf the
// length, not the bare length, so the 44-byte open text counts as UnitBytesOf(44).
std::string CDemo::DataFile(std::uint8_t bId, std::uint8_t bLevel, const std::string &strText)
{
    FILE_INFO info{};
    info.bId = bId;
    // The size field has 16 bits, so a text must stay under 65536 bytes; the demo's two are 44 and
    // 35.
    info.wSize = std::uint16_t(strText.size());
    info.bType = FILE_TYPE_DATA;
    info.bReadLevel = bLevel;
    info.bWriteLevel = bLevel;
    Check(kovr_CreateFile(m_pContext, 0, &info, sizeof info), "cannot create file " + IdText(bId));
    kovr_CloseFile(m_pContext);
    const std::vector<std::uint8_t> data = Bytes(strText);
    WriteFileData(m_pContext, bId, 0, data.data(), data.size());
    // Comparing whole vectors checks the length as well as the bytes, so a short or overlong read
    // fails too.
    const std::vector<std::uint8_t> back = ReadFileData(m_pContext, bId, 0, -1);
    Expect(back == data, "file " + IdText(bId) + " reads back differently: " + ToHex(back));
    (bLevel == 0 ? m_iUsedOpen : m_iUsedProtected) +=
        std::size_t(api::UnitBytesOf(int(strText.size())));
    return "file " + IdText(bId) + ", " + std::to_string(strText.size()) + " bytes, levels " +
           std::to_string(bLevel) + "/" + std::to_string(bLevel) + ", written and read back: \"" +
           strText + "\"";
}

// Stores the two HMAC states of the demo key in key files, then has the token compute one HMAC in
// two ways and compares both with the host's. The key text itself is not written to the token,
// only the states derived from it.
std::string CDemo::KeyedHash()
{
    std::uint8_t abInner[16], abOuter[16], abUnused[16];
    // The inner and outer states depend on the key alone, so an empty message will do; the digest
    // that comes with them is dropped.
    MD5_HMAC("", 0, kDemoHmacKey, std::uint32_t(std::strlen(kDemoHmacKey)), abInner, abOuter,
             abUnused);
    for (std::uint8_t bId : {kInnerKeyFile, kOuterKeyFile}) {
        // Zeroed, so the read and write levels, which are not set here, stay 0.
        FILE_INFO info{};
        info.bId = bId;
        info.wSize = 16;
        info.bType = FILE_TYPE_KEY;
        Check(kovr_CreateFile(m_pContext, 0, &info, sizeof info),
              "cannot create key file " + IdText(bId));
        kovr_CloseFile(m_pContext);
    }
    WriteFileData(m_pContext, kInnerKeyFile, 0, abInner, 16);
    WriteFileData(m_pContext, kOuterKeyFile, 0, abOuter, 16);

    const std::string strMessage = "The quick brown fox";
    std::uint8_t abHost[16], abToken[16] = {}, abHashed[16] = {};
    // The other way round from the first call: null for the two states, and only the digest is
    // kept.
    MD5_HMAC(strMessage.data(), std::uint32_t(strMessage.size()), kDemoHmacKey,
             std::uint32_t(std::strlen(kDemoHmacKey)), nullptr, nullptr, abHost);
    Check(kovr_MD5_HMAC(m_pContext, kInnerKeyFile, kOuterKeyFile, strMessage.data(),
                        std::uint32_t(strMessage.size()), abToken),
          "the token cannot compute the HMAC");
    // kovr_HashToken is given only the outer file's id; the inner key file is the one open at the
    // time of the call, so it has to be opened just before.
    OpenFileInfo(m_pContext, kInnerKeyFile, 0);
    std::uint32_t uLength = 0;
    Check(kovr_HashToken(m_pContext, HASH_HMAC_MD5, kOuterKeyFile, strMessage.data(),
                         std::uint32_t(strMessage.size()), abHashed, 0, &uLength),
          "the token cannot compute the HMAC of the open key file");
    kovr_CloseFile(m_pContext);
    Expect(std::memcmp(abHost, abToken, 16) == 0,
           "token HMAC " + ToHex(abToken, 16) + " differs from the host's " + ToHex(abHost, 16));
    // The reported length is checked too, since matching bytes alone would not show a wrong
    // uLength.
    Expect(std::memcmp(abHost, abHashed, 16) == 0 && uLength == 16,
           "kovr_HashToken gave " + ToHex(abHashed, 16) + ", the host " + ToHex(abHost, 16));
    return "key files " + IdText(kInnerKeyFile) + " and " + IdText(kOuterKeyFile) +
           " hold the states of the demo key \"" + kDemoHmacKey + "\"\nHMAC-MD5(\"" + strMessage +
           "\") = " + ToHex(abToken, 16) + " by the token, the same on the host";
}

// Installs the demo key, encrypts on the token and on the host under the same key, compares the
// two, then lets the token decrypt. The key stays in its slot for KeySlots to find and delete.
std::string CDemo::TokenCipher()
{
    // The first free slot: keys installed by number on a token the demo was
    // allowed to use stay where they are.
    KOVR_STATUS status = KOVR_E_SLOT_IN_USE;
    // Moves on only while the slot is in use; success or any other error ends the search.
    for (m_iCipherSlot = 0; m_iCipherSlot < kKeySlots && status == KOVR_E_SLOT_IN_USE;
         ++m_iCipherSlot)
        status = kovr_TEA_KeyMgr(m_pContext, KEYMGR_INSTALL, 0, 0, std::uint32_t(m_iCipherSlot),
                                 kDemoTeaKey);
    // The loop steps on once more after its last call. With slots 0 and 1 taken, the install
    // succeeds at 2, the counter goes to 3 and this brings it back to 2. If all slots are taken,
    // status is still KOVR_E_SLOT_IN_USE and the Check below throws.
    --m_iCipherSlot;
    Check(status, "cannot install the demo key in a free slot");
    const std::uint32_t uSlot = std::uint32_t(m_iCipherSlot);
    const std::string strPlain = "Keys stay inside the token.";
    const std::int32_t iPlainLen = std::int32_t(strPlain.size());
    std::uint32_t uSize = 0;
    // A null output buffer makes this a sizing call: only uSize is filled in, and the buffers
    // below are made from it.
    Check(kovr_TEA(m_pContext, TEA_ENCRYPT, uSlot, strPlain.data(), &iPlainLen, nullptr, &uSize),
          "cannot size the ciphertext");
    std::vector<char> cipher(uSize + 1, 0), host(uSize + 1, 0);
    Check(kovr_TEA(m_pContext, TEA_ENCRYPT, uSlot, strPlain.data(), &iPlainLen, cipher.data(),
                   &uSize),
          "the token cannot encrypt");
    // Built with the explicit length, so the spare byte at the end of the buffer does not get into
    // the comparison or the decryption.
    const std::string strCipher(cipher.data(), uSize);
    std::uint32_t uHostSize = 0;
    Check(TEA(TEA_ENCRYPT, kDemoTeaKey, 16, strPlain.data(), &iPlainLen, host.data(), &uHostSize),
          "the host cannot encrypt");
    Expect(std::string(host.data(), uHostSize) == strCipher,
           "the token's ciphertext differs from the host's under the same key");

    const std::int32_t iCipherLen = std::int32_t(strCipher.size());
    // Room for one plaintext byte per two ciphertext characters, plus one spare: 64 characters
    // would give 33 bytes.
    std::vector<char> plain(strCipher.size() / 2 + 1, 0);
    std::uint32_t uPlainSize = 0;
    Check(kovr_TEA(m_pContext, TEA_DECRYPT, uSlot, strCipher.data(), &iCipherLen, plain.data(),
                   &uPlainSize),
          "the token cannot decrypt");
    // Uses the length the token reports, so a result with the right text but extra bytes after it
    // fails as well.
    Expect(std::string(plain.data(), uPlainSize) == strPlain,
           "decryption does not give the plaintext back");
    return "demo key \"" + std::string(kDemoTeaKey) + "\" installed in slot " +
           std::to_string(m_iCipherSlot) + " (the first free one)\n\"" + strPlain + "\" -> " +
           strCipher + " (the same on the host) -> decrypted back by the token";
}

// Lists the slots in use, checks that the two key files and the demo key sit where they should,
// then deletes the demo key. It has to follow both KeyedHash and TokenCipher, which fill those
// slots.
std::string CDemo::KeySlots()
{
    const std::vector<KEY_SLOT> slots = ReadKeySlots(m_pContext);
    std::string strLines;
    int iFree = 0;
    // Used slots go into the text and free ones are only counted. A used slot without key files
    // holds a key installed by number, as the demo key is.
    for (const KEY_SLOT &slot : slots) {
        if (!slot.bInUse) {
            ++iFree;
            continue;
        }
        strLines += "\n  slot " + std::to_string(slot.iSlot) + ": " +
                    (slot.vecKeyFiles.empty() ? std::string("no key file (installed by number)")
                                              : KeyFilesText(m_pContext, slot.vecKeyFiles));
    }
    // Counts the used slots that refer to each file. The directory id is compared as well, because
    // a file with the same id in another directory is a different file. Zero means the file got no
    // slot, two or more that it is bound twice; both fail.
    for (std::uint8_t bId : {kInnerKeyFile, kOuterKeyFile}) {
        int iBound = 0;
        for (const KEY_SLOT &slot : slots)
            for (const KEY_FILE_REF &ref : slot.vecKeyFiles)
                iBound += ref.bDirId == m_bDir && ref.bFileId == bId && slot.bInUse ? 1 : 0;
        Expect(iBound == 1, "key file " + IdText(bId) + " is not bound to exactly one used slot");
    }
    // Indexes by slot number, so ReadKeySlots must return an entry for each slot, in slot order.
    Expect(slots[std::size_t(m_iCipherSlot)].bInUse &&
               slots[std::size_t(m_iCipherSlot)].vecKeyFiles.empty(),
           "the demo key's slot is not one that no key file uses");
    // The demo key goes again: its slot is left as the demo found it.
    Check(kovr_TEA_KeyMgr(m_pContext, KEYMGR_DELETE, 0, 0, std::uint32_t(m_iCipherSlot), nullptr),
          "cannot delete the demo key");
    // The counts were taken before the deletion, so the demo key's slot is still among those that
    // hold keys. Subtracting from kKeySlots again relies on one entry per slot.
    return std::to_string(kKeySlots - iFree) + " slots hold keys, " + std::to_string(iFree) +
           " are free:" + strLines + "\nthe demo key in slot " + std::to_string(m_iCipherSlot) +
           " deleted again";
}

std::string CDemo::List()
{
    // The current directory is still the demo's, as MakeDirectory left it.
    const std::vector<FILE_INFO> entries = ListCurrentDir(m_pContext);
    std::string strLines = "directory " + IdText(m_bDir) + " '" + kDemoDirName + "':";
    std::vector<std::pair<int, int>> seen;
    for (const FILE_INFO &info : entries) {
        strLines += "\n  " + IdText(info.bId) + "  " + TypeText(info.bType) + "  " +
                    std::to_string(info.wSize) + " bytes";
        seen.emplace_back(info.bId, info.bType);
    }
    // Ids and types in the order of creation, which is also rising id order. The comparison
    // depends on the order and allows no further file; sizes are shown but not checked.
    const std::vector<std::pair<int, int>> expected = {{kOpenFile, FILE_TYPE_DATA},
                                                       {kProtectedFile, FILE_TYPE_DATA},
                                                       {kInnerKeyFile, FILE_TYPE_KEY},
                                                       {kOuterKeyFile, FILE_TYPE_KEY}};
    Expect(seen == expected, "the directory does not list the four demo files");
    return strLines;
}

// Checks the token's bookkeeping: each pool must have shrunk by just what DataFile charged to it
// since Initialise. A new step that stores data in a pool must add to m_iUsedOpen or
// m_iUsedProtected, or this step fails.
std::string CDemo::FreeSpace()
{
    const std::int32_t iOpen = GetPropertyInt(m_pContext, PROP_FREE_OPEN);
    const std::int32_t iProtected = GetPropertyInt(m_pContext, PROP_FREE_PROTECTED);
    const std::vector<std::uint8_t> space = GetPropertyBytes(m_pContext, PROP_SPACE_INFO, 32);
    // Bytes 4 to 7 hold the free total, lowest byte first: 10 27 00 00 in hex gives 0x2710, which
    // is 10000. The property must therefore return at least 8 bytes.
    const std::int32_t iTotal =
        std::int32_t(space[4] | space[5] << 8 | space[6] << 16 | space[7] << 24);
    Expect(iOpen == m_iFreeOpen - std::int32_t(m_iUsedOpen),
           "open pool: " + std::to_string(iOpen) + " bytes free, expected " +
               std::to_string(m_iFreeOpen - std::int32_t(m_iUsedOpen)));
    Expect(iProtected == m_iFreeProtected - std::int32_t(m_iUsedProtected),
           "protected pool: " + std::to_string(iProtected) + " bytes free, expected " +
               std::to_string(m_iFreeProtected - std::int32_t(m_iUsedProtected)));
    Expect(iTotal == iOpen + iProtected, "the free total is not the sum of the pools");
    return std::to_string(iOpen) + " bytes free in the open pool, " + std::to_string(iProtected) +
           " in the protected pool, " + std::to_string(iTotal) + " in all";
}

// Comes last because it gives up the level that PresentLevel1 gained. The demo directory and its
// four files stay on the token.
std::string CDemo::ResetState()
{
    Check(kovr_ResetSecurityState(m_pContext, 0), "cannot reset the security state");
    const int iState = SecurityState(m_pContext);
    Expect(iState == 0, "the security state is " + std::to_string(iState) + " after the reset");
    return "security state 0";
}

void CDemo::Run(bool bForce)
{
    Say("kovr demo: the main job of the library, step by step.");
    Say(std::string("Demo PINs (fixed, for a throwaway demo token only): level 1 \"") + kDemoPin1 +
        "\", level 2 \"" + kDemoPin2 + "\".");
    // A token that cannot be had at all (none there, a refused image) is
    // reported as itself, not as a failed step.
    m_pContext = m_Session.Token();
    Step("Open the token", [&] { return OpenToken(); });
    // Has to stand before Initialise, the first step that changes the token. It is no Step itself,
    // so it takes no number.
    ConfirmToken(bForce);
    Step("Initialise with the demo PINs", [&] { return Initialise(); });
    Step("Present the level-1 PIN", [&] { return PresentLevel1(); });
    Step("Make a named directory", [&] { return MakeDirectory(); });
    Step("Data file in the open pool",
         [&] { return DataFile(kOpenFile, 0, "Hello from the open pool of a kovrand token."); });
    Step("Data file in the protected pool",
         [&] { return DataFile(kProtectedFile, 1, "Only level 1 reads and writes this."); });
    Step("Key files and a keyed hash", [&] { return KeyedHash(); });
    Step("Encrypt and decrypt with a token key", [&] { return TokenCipher(); });
    Step("Key slots and the key files bound to them", [&] { return KeySlots(); });
    Step("List the directory", [&] { return List(); });
    Step("Free space", [&] { return FreeSpace(); });
    Step("Reset the security state", [&] { return ResetState(); });
    Say("Demo passed: all " + std::to_string(kStepCount) + " steps gave the right results.");
    // Reached only when no step threw; a failed run has already emitted its own report from Step,
    // so a run that gets into the steps does not emit two.
    m_Out.Emit(CJson::Object()
                   .Set("passed", true)
                   .Set("serial", m_Session.OpenSerial())
                   .Set("steps", m_Steps));
}

} // namespace

void RegisterDemoCommand(CLI::App &app, COMMAND_SINK &sink)
{
    // Shared because the option outlives this function: the parser writes the flag later, and the
    // command reads it only when it runs. The copy in the lambda keeps the bool alive for both.
    auto force = std::make_shared<bool>(false);
    CLI::App *pDemo =
        AddCommand(app, sink, "demo",
                   "walk a token through the main job (initialises it with demo PINs); "
                   "runs on a new image (--virtual NEW-FILE) and asks before using "
                   "any other token",
                   [force](CSession &s, const COutput &o) { CDemo(s, o).Run(*force); });
    // Binds the parser to the same bool the lambda holds; without the flag it stays false and
    // ConfirmToken asks.
    pDemo->add_flag("--force", *force,
                    "use a token that the demo did not create (an existing image, a real token) "
                    "without asking");
}

} // namespace kovrand::tool
