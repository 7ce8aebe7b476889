// SPDX-License-Identifier: BSD-2-Clause
// Token faults at every exchange of a scenario. Each scenario runs once to
// count its exchanges and to picture the token before and after each call;
// then once per exchange index k and kind of fault with exchange k failing:
// the request never arrives, the token executes it and the reply is lost
// (at the flush or at the read), the token refuses it (status 0x61, doing
// nothing), or the token is pulled out just before it. Every run must end
// without a crash, the call that met the fault must report a failure, and
// after the token is opened again the damage must lie inside what that call
// was changing: every other file, directory, name record and key slot as
// it was (see damage_assessment.h).
//
// Each run starts from a copy of the scenario's token, so runs are
// independent and deterministic; the exchanges before the fault are those
// of the counting run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/token_context.h"
#include "emulator/virtual_hid_platform.h"
#include "fs/file_system.h"
#include "reliability/damage_assessment.h"
#include "reliability/reliability_fixture.h"

namespace kovrand::test {
namespace {

using emulator::Stage;

// ------------------------------------------------------------------ steps

using Call = std::function<KOVR_STATUS(KOVR_CONTEXT)>;

struct STEP {
    std::string strWhat;
    Call fnCall;
    TARGET target;
    // What a second try answers when the first one had in fact completed
    // (its last reply lost); 0 when a second try simply succeeds again, and
    // kNoRetry for calls that cannot be made twice.
    KOVR_STATUS dwDoneAlready = KOVR_OK;
};

constexpr KOVR_STATUS kNoRetry = 0xFFFFFFFF;

KOVR_STATUS OpenAnd(KOVR_CONTEXT pContext, std::uint8_t bFileId,
                    const std::function<KOVR_STATUS()> &then)
{
    FILE_INFO info{};
    if (const KOVR_STATUS status = kovr_OpenFile(pContext, 0, bFileId, &info, sizeof info);
        status != KOVR_OK)
        return status;
    return then();
}

STEP CreateData(std::uint8_t bDir, std::uint8_t bId, std::uint16_t wSize, std::uint8_t bLevel = 0)
{
    return {"create data file " + std::to_string(bId),
            [=](KOVR_CONTEXT pContext) {
                FILE_INFO info{};
                info.bId = bId;
                info.wSize = wSize;
                info.bType = FILE_TYPE_DATA;
                info.bReadLevel = bLevel;
                info.bWriteLevel = bLevel;
                return kovr_CreateFile(pContext, 0, &info, sizeof info);
            },
            TARGET::File(bDir, bId), KOVR_E_EXISTS};
}

STEP CreateKey(std::uint8_t bDir, std::uint8_t bId)
{
    return {"create key file " + std::to_string(bId),
            [=](KOVR_CONTEXT pContext) {
                FILE_INFO info{};
                info.bId = bId;
                info.wSize = 16;
                info.bType = FILE_TYPE_KEY;
                return kovr_CreateFile(pContext, 0, &info, sizeof info);
            },
            TARGET::File(bDir, bId), KOVR_E_EXISTS};
}

STEP Write(std::uint8_t bDir, std::uint8_t bId, std::uint16_t wOffset, std::uint16_t wLength)
{
    return {"write file " + std::to_string(bId) + " at " + std::to_string(wOffset),
            [=](KOVR_CONTEXT pContext) {
                return OpenAnd(pContext, bId, [&] {
                    const std::vector<std::uint8_t> data = FilePattern(bDir ^ 0x5A, bId, wLength);
                    std::uint16_t wWritten = 0;
                    return kovr_Write(pContext, 0, wOffset, data.data(), wLength, &wWritten);
                });
            },
            TARGET::File(bDir, bId)};
}

STEP Read(std::uint8_t bId, std::uint16_t wOffset, std::uint16_t wLength)
{
    return {"read file " + std::to_string(bId),
            [=](KOVR_CONTEXT pContext) {
                return OpenAnd(pContext, bId, [&] {
                    std::vector<std::uint8_t> data(wLength);
                    std::uint16_t wRead = 0;
                    return kovr_Read(pContext, 0, wOffset, data.data(), wLength, &wRead);
                });
            },
            TARGET::None()};
}

STEP DeleteFile(std::uint8_t bDir, std::uint8_t bId)
{
    return {"delete file " + std::to_string(bId),
            [=](KOVR_CONTEXT pContext) { return kovr_DeleteFile(pContext, 0, bId); },
            TARGET::File(bDir, bId), KOVR_E_NO_FILE};
}

STEP ChangeDir(std::uint8_t bDir, std::uint32_t dwFlags = 0, const char *szKey = nullptr)
{
    return {"change to directory " + std::to_string(bDir),
            [=](KOVR_CONTEXT pContext) { return kovr_ChangeDir(pContext, dwFlags, bDir, szKey); },
            TARGET::None()};
}

STEP CreateDir(std::uint8_t bDir, std::uint32_t dwFlags, const char *szName, const char *szGuid)
{
    return {"create directory " + std::to_string(bDir),
            [=](KOVR_CONTEXT pContext) {
                FILE_INFO info{};
                info.bId = bDir;
                return kovr_CreateDir(pContext, dwFlags, szName, szGuid, &info, sizeof info);
            },
            TARGET::Dir(bDir), KOVR_E_EXISTS};
}

STEP DeleteDir(std::uint8_t bDir, std::uint32_t dwFlags = 0, const char *szKey = nullptr)
{
    return {"delete directory " + std::to_string(bDir),
            [=](KOVR_CONTEXT pContext) { return kovr_DeleteDir(pContext, dwFlags, bDir, szKey); },
            TARGET::Dir(bDir), KOVR_E_NO_DIRECTORY};
}

STEP Initialise()
{
    return {"initialise",
            [](KOVR_CONTEXT pContext) {
                TOKEN_INIT_PARAMS params{"user-1", "admin-2", 5, 5};
                return kovr_SetProperty(pContext, PROP_INITIALIZE, 0, &params, sizeof params);
            },
            TARGET::Everything(), kNoRetry};
}

STEP SetLabel()
{
    return {"set the label",
            [](KOVR_CONTEXT pContext) {
                char szLabel[12] = "fault sweep";
                return kovr_SetProperty(pContext, PROP_LABEL, 0, szLabel, sizeof szLabel);
            },
            TARGET::File(0, LABEL_FILE_ID)};
}

// ------------------------------------------------------------- scenarios

constexpr const char *kOtherGuid = "{00112233-4455-6677-8899-AABBCCDDEEFF}";

struct SCENARIO {
    const char *szName;
    bool bPopulated; // the populated token, else a factory one
    int iState;      // security state while it runs
    // Preparation through the library before the token is copied.
    std::function<void(KOVR_CONTEXT)> fnPrepare;
    std::vector<STEP> vecSteps;
};

std::vector<SCENARIO> Scenarios()
{
    return {
        // The units the new files get held another file before, so that a
        // fill that did not happen shows.
        {"FilesInBothPools",
         true,
         1,
         [](KOVR_CONTEXT pContext) {
             for (const std::uint8_t bLevel : {0, 1}) {
                 FILE_INFO info{};
                 info.bId = 0x10;
                 info.wSize = 200;
                 info.bType = FILE_TYPE_DATA;
                 info.bReadLevel = info.bWriteLevel = bLevel;
                 ASSERT_EQ(kovr_CreateFile(pContext, 0, &info, sizeof info), KOVR_OK);
                 const std::vector<std::uint8_t> data = FilePattern(0x77, 0x10, 200);
                 std::uint16_t wWritten = 0;
                 ASSERT_EQ(kovr_Write(pContext, 0, 0, data.data(), 200, &wWritten), KOVR_OK);
                 ASSERT_EQ(kovr_DeleteFile(pContext, 0, 0x10), KOVR_OK);
             }
         },
         {CreateData(0, 0x11, 40), Write(0, 0x11, 0, 40), CreateData(0, 0x12, 100, 1),
          Write(0, 0x12, 7, 80), Read(0x11, 0, 40), Read(0x12, 0, 100), DeleteFile(0, 0x11),
          DeleteFile(0, 9)}},
        // File 0x13 takes units 40 to 63 of area 3 and goes on at unit 65 in
        // area 4; data bytes 366 to 381 lie in unit 63, 382 on in unit 65.
        {"WriteAcrossAnAreaBoundary",
         true,
         1,
         [](KOVR_CONTEXT pContext) {
             FILE_INFO info{};
             info.bId = 0x13;
             info.wSize = 560;
             info.bType = FILE_TYPE_DATA;
             info.bReadLevel = info.bWriteLevel = 1;
             ASSERT_EQ(kovr_CreateFile(pContext, 0, &info, sizeof info), KOVR_OK);
         },
         {Write(0, 0x13, 370, 30), Write(0, 5, 0, 20), Read(0x13, 360, 50)}},
        {"DirectoriesWithNameRecords",
         true,
         0,
         nullptr,
         {CreateDir(0x90, DIR_AUTO_ID, "dir-one", nullptr), CreateData(0x90, 0x31, 30),
          Write(0x90, 0x31, 0, 30), ChangeDir(0),
          CreateDir(0x40, DIR_BY_GUID_TEXT, "second", kOtherGuid),
          ChangeDir(0x55, DIR_BY_NAME, "dir-one"), ChangeDir(0),
          DeleteDir(0x90, DIR_BY_NAME, "dir-one"), DeleteDir(0x40, DIR_BY_GUID_TEXT, kOtherGuid),
          DeleteDir(0x20)}},
        {"KeyFilesAndKeyedHash",
         true,
         0,
         nullptr,
         {CreateKey(0, 0x21),
          Write(0, 0x21, 0, 16),
          CreateKey(0, 0x22),
          Write(0, 0x22, 0, 16),
          {"keyed hash by two key files",
           [](KOVR_CONTEXT pContext) {
               std::uint8_t abDigest[16];
               return kovr_MD5_HMAC(pContext, 0x21, 0x22, "message", 7, abDigest);
           },
           TARGET::None()},
          {"keyed hash with the open key file",
           [](KOVR_CONTEXT pContext) {
               return OpenAnd(pContext, 0x21, [&] {
                   std::uint8_t abDigest[16];
                   std::uint32_t dwLength = 0;
                   return kovr_HashToken(pContext, HASH_HMAC_MD5, 0x22, "message", 7, abDigest, 0,
                                         &dwLength);
               });
           },
           TARGET::None()},
          Write(0, 6, 0, 16),
          DeleteFile(0, 0x21),
          CreateDir(0x50, 0, "keys", nullptr),
          CreateKey(0x50, 0x23),
          CreateData(0x50, 0x24, 20),
          ChangeDir(0),
          DeleteDir(0x50)}},
        {"InitialisationOfAFactoryToken", false, 0, nullptr, {Initialise(), SetLabel()}},
        {"FormatViaInitialisation",
         true,
         0,
         nullptr,
         {Initialise(), CreateData(0, 0x11, 30), Write(0, 0x11, 0, 30)}},
    };
}

// ------------------------------------------------------------- one run

enum class Fault { Write, Flush, Read, Refusal, PulledOut };

const char *FaultName(Fault eFault)
{
    switch (eFault) {
    case Fault::Write:
        return "request lost";
    case Fault::Flush:
        return "reply lost at the flush";
    case Fault::Read:
        return "reply lost at the read";
    case Fault::Refusal:
        return "refused (0x61)";
    case Fault::PulledOut:
        return "token pulled out";
    }
    return "";
}

// A private platform holding a copy of the scenario's token, opened into a
// new context.
class CRun {
public:
    CRun(const emulator::TOKEN_STATE &start, int iState)
        : m_pToken(std::make_shared<emulator::CVirtualToken>(start))
    {
        m_Platform.EnableTrace(false);
        m_Platform.AddToken(m_pToken);
        m_pScope = InstallForTest(m_Platform);
        m_pToken->SetSecurityState(std::uint8_t(iState));
        g_iTokenCursor = 1;
        m_bOpened = kovr_CreateContext(&m_pContext, 0, 0) == KOVR_OK &&
                    kovr_OpenDevice(m_pContext, 1, 0) == KOVR_OK;
        m_Platform.ClearTrace();
    }
    ~CRun()
    {
        if (m_pContext != nullptr)
            kovr_DeleteContext(m_pContext);
    }
    CRun(const CRun &) = delete;
    CRun &operator=(const CRun &) = delete;

    void Arm(Fault eFault, std::uint64_t k)
    {
        switch (eFault) {
        case Fault::Write:
            m_Platform.FailExchange(k, Stage::Write);
            break;
        case Fault::Flush:
            m_Platform.FailExchange(k, Stage::Flush);
            break;
        case Fault::Read:
            m_Platform.FailExchange(k, Stage::Read);
            break;
        case Fault::Refusal:
            m_Platform.ForceStatus(k, 0x61);
            break;
        case Fault::PulledOut:
            m_Platform.UnplugAtExchange(k, m_pToken);
            break;
        }
    }
    // The token back in (as a user would plug it in again) and opened anew.
    KOVR_STATUS Reopen()
    {
        m_Platform.ClearFaults();
        if (!m_Platform.IsPresent(m_Platform.InterfaceOf(m_pToken)))
            m_Platform.Replug(m_pToken);
        kovr_CloseDevice(m_pContext);
        return kovr_OpenDevice(m_pContext, 1, 0);
    }

    emulator::CVirtualHidPlatform m_Platform{emulator::TraceMode::On};
    emulator::TokenPtr m_pToken;
    std::unique_ptr<CPlatformScope> m_pScope;
    KOVR_CONTEXT m_pContext = nullptr;
    bool m_bOpened = false;
};

// Whether the entries the call creates or deletes are present on the token
// exactly as they are after a run without the fault.
bool TargetAsAfter(const emulator::CVirtualToken &token, const FS_PICTURE &after,
                   const TARGET &target)
{
    const TOKEN_FS_VIEW now = ReadTokenFs(token);
    fs::DIR_ENTRY entry{};
    for (const auto &[iDir, iFile] : target.setFiles)
        if (FindEntryOnToken(now, std::uint8_t(iDir), std::uint8_t(iFile), &entry) !=
            FindEntryOnToken(after.view, std::uint8_t(iDir), std::uint8_t(iFile), &entry))
            return false;
    for (const int iDir : target.setDirs)
        if (FindEntryOnToken(now, std::uint8_t(iDir), 0, &entry) !=
            FindEntryOnToken(after.view, std::uint8_t(iDir), 0, &entry))
            return false;
    return true;
}

// ------------------------------------------------------- known exceptions

// Damage that a fault can do beyond its call and that the library cannot
// prevent; each is described in docs/reliability.md.
struct KNOWN_DAMAGE {
    bool bEveryFault; // else only eFault
    Fault eFault;
    const char *szCall;   // the failing call's description begins with this
    const char *szDamage; // the damage found begins with this
    const char *szReason;
};

const KNOWN_DAMAGE kKnownDamage[] = {
    {true, Fault::Write, "initialise", "after a failed formatting: entry",
     "initialisation erases the old holder's secrets (the key slots of the "
     "key files, the data areas) before it writes the new file system, so "
     "that an initialisation cut short can be made again and still finds "
     "every key file to erase; until it is, the old file system lists files "
     "whose key slots are deleted or whose data (and stored size) reads 0xFF"},
};

const KNOWN_DAMAGE *Known(Fault eFault, const std::string &strCall, const std::string &strDamage)
{
    for (const KNOWN_DAMAGE &known : kKnownDamage)
        if ((known.bEveryFault || known.eFault == eFault) && strCall.rfind(known.szCall, 0) == 0 &&
            strDamage.rfind(known.szDamage, 0) == 0)
            return &known;
    return nullptr;
}

// Calls whose changes cannot all be committed at once: what a fault between
// their commits (or at a key-slot command after them) leaves partly done.
// Each difference from both the state before and the state after must be
// one of these for the call; each is described in docs/reliability.md.
struct KNOWN_PARTIAL {
    const char *szCall;       // the failing call's description begins with this
    const char *szDifference; // a difference from DifferencesFrom begins with this
    const char *szReason;
};

const KNOWN_PARTIAL kKnownPartial[] = {
    {"write file 19", "the bytes of file 0/19",
     "a protected file whose units lie in areas 3 and 4 is written by one rewrite of each "
     "area; a fault between them leaves the bytes of one area new and of the other old"},
    {"create directory", "the name records of directory",
     "a directory's name records are committed before the entry that makes it exist; a "
     "fault between leaves records that name no directory, which block no name and go "
     "with the next rewrite of the name file"},
    {"create directory", "the bytes of file 0/255", "the name file holding those records"},
    {"delete directory", "the name records of directory",
     "a deletion commits the directory's entries before its name records; a fault "
     "between leaves records that name no directory (as above)"},
    {"delete directory", "the bytes of file 0/255", "the name file holding those records"},
    {"delete file", "key slot",
     "a key file's slot is deleted once its entry is gone from the token; a fault at that "
     "command leaves the slot in use by no key file"},
    {"delete directory", "key slot",
     "the slots of a directory's key files are deleted once its entries are gone from the "
     "token; a fault at one of those commands leaves that slot in use by no key file"},
    {"create key file", "key slot",
     "a key file's slot is installed before its entry is committed; when that commit fails "
     "the slot is deleted again, unless the token is gone by then"},
};

bool KnownPartial(const std::string &strCall, const std::vector<std::string> &differences)
{
    for (const std::string &strDifference : differences) {
        bool bKnown = false;
        for (const KNOWN_PARTIAL &partial : kKnownPartial)
            bKnown = bKnown || (strCall.rfind(partial.szCall, 0) == 0 &&
                                strDifference.rfind(partial.szDifference, 0) == 0);
        if (!bKnown)
            return false;
    }
    return true;
}

std::string Joined(const std::vector<std::string> &parts)
{
    std::string strText;
    for (const std::string &strPart : parts)
        strText += (strText.empty() ? "" : ", ") + strPart;
    return strText;
}

// The file system as the exports show it: every entry of the root and of
// each directory with its type, size and levels, and the bytes of every data
// file that the security state lets the library read.
std::vector<std::string> ApiView(KOVR_CONTEXT pContext)
{
    std::vector<std::string> lines;
    const auto listCurrent = [&](int iDir, std::vector<int> *pDirs) {
        std::vector<FILE_INFO> files;
        for (std::uint32_t i = 0;; ++i) {
            FILE_INFO info{};
            const KOVR_STATUS status = kovr_Directory(pContext, 0, i, &info, 0);
            if (status != KOVR_OK) {
                lines.push_back(std::to_string(iDir) + ": end " + std::to_string(status));
                break;
            }
            lines.push_back(std::to_string(iDir) + ": " + std::to_string(info.bType) + " " +
                            std::to_string(info.bId) + " " + std::to_string(info.wSize) + " " +
                            std::to_string(info.bReadLevel) + std::to_string(info.bWriteLevel));
            if (info.bType == FILE_TYPE_DIR && pDirs != nullptr)
                pDirs->push_back(info.bId);
            if (info.bType == FILE_TYPE_DATA)
                files.push_back(info);
        }
        for (const FILE_INFO &file : files) {
            FILE_INFO opened{};
            std::vector<std::uint8_t> bytes(file.wSize);
            std::uint16_t wRead = 0;
            const KOVR_STATUS status =
                kovr_OpenFile(pContext, 0, file.bId, &opened, sizeof opened) == KOVR_OK
                    ? kovr_Read(pContext, 0, 0, bytes.data(), file.wSize, &wRead)
                    : KOVR_E_REFUSED;
            std::string strLine = std::to_string(iDir) + "/" + std::to_string(file.bId) + ": ";
            if (status == KOVR_OK)
                for (const std::uint8_t b : bytes)
                    strLine += "0123456789ABCDEF"[b >> 4];
            else
                strLine += "unread " + std::to_string(status);
            lines.push_back(strLine);
        }
    };
    std::vector<int> dirs;
    if (kovr_ChangeDir(pContext, 0, 0, nullptr) != KOVR_OK)
        return {"no root"};
    listCurrent(0, &dirs);
    for (const int iDir : dirs)
        if (kovr_ChangeDir(pContext, 0, std::uint32_t(iDir), nullptr) == KOVR_OK)
            listCurrent(iDir, nullptr);
    kovr_ChangeDir(pContext, 0, 0, nullptr);
    return lines;
}

// ------------------------------------------------------------ the sweep

class FaultSweep : public ReliabilityTest, public ::testing::WithParamInterface<SCENARIO> {
protected:
    bool OpenInSetUp() const override { return true; }
};

void PrintTo(const SCENARIO &scenario, std::ostream *pOut) { *pOut << scenario.szName; }

TEST_P(FaultSweep, DamageStaysInsideTheFailingCall)
{
    const SCENARIO &scenario = GetParam();
    if (scenario.bPopulated) {
        ASSERT_NO_FATAL_FAILURE(Populate());
    }
    if (scenario.fnPrepare) {
        SetSecurityState(scenario.iState);
        ASSERT_NO_FATAL_FAILURE(scenario.fnPrepare(m_pContext));
    }
    const emulator::TOKEN_STATE start = Kept();

    // The counting run: where each call's exchanges lie, and the token
    // before and after it.
    std::vector<std::uint64_t> first, last;  // [first, last) per step
    std::vector<FS_PICTURE> pictures;        // before step i; the last one after all
    std::vector<emulator::TOKEN_STATE> kept; // the same, whole
    std::vector<std::uint8_t> currentDirs;   // the current directory before step i
    {
        CRun run(start, scenario.iState);
        ASSERT_TRUE(run.m_bOpened);
        for (const STEP &step : scenario.vecSteps) {
            pictures.push_back(Picture(*run.m_pToken));
            kept.push_back(run.m_pToken->State());
            currentDirs.push_back(
                fs::FileSystemOf(*static_cast<CTokenContext *>(run.m_pContext)).CurrentDir());
            first.push_back(run.m_Platform.ExchangeCount());
            ASSERT_EQ(step.fnCall(run.m_pContext), KOVR_OK) << step.strWhat << " without a fault";
            last.push_back(run.m_Platform.ExchangeCount());
        }
        pictures.push_back(Picture(*run.m_pToken));
        kept.push_back(run.m_pToken->State());
        ASSERT_TRUE(FileSystemConsistent(*run.m_pToken));
    }
    const std::uint64_t nExchanges = last.back();
    // The exports' view of the token before each step and after the last.
    std::vector<std::vector<std::string>> apiViews;
    for (const emulator::TOKEN_STATE &state : kept) {
        CRun view(state, scenario.iState);
        ASSERT_TRUE(view.m_bOpened);
        apiViews.push_back(ApiView(view.m_pContext));
    }

    // Findings grouped by what went wrong, with the exchanges it happened at.
    std::map<std::string, std::vector<std::uint64_t>> findings, known;
    std::size_t nRuns = 0;
    for (const Fault eFault :
         {Fault::Write, Fault::Flush, Fault::Read, Fault::Refusal, Fault::PulledOut})
        for (std::uint64_t k = 0; k < nExchanges; ++k) {
            ++nRuns;
            CRun run(start, scenario.iState);
            ASSERT_TRUE(run.m_bOpened);
            run.Arm(eFault, k);
            std::size_t i = 0;
            while (last[i] <= k) {
                ASSERT_EQ(run.m_Platform.ExchangeCount(), first[i]) << "runs must repeat";
                ASSERT_EQ(scenario.vecSteps[i].fnCall(run.m_pContext), KOVR_OK)
                    << scenario.vecSteps[i].strWhat << " before the fault";
                ++i;
            }
            const STEP &step = scenario.vecSteps[i];
            const KOVR_STATUS status = step.fnCall(run.m_pContext);
            const std::string strWhere =
                std::string(FaultName(eFault)) + " in \"" + step.strWhat + "\": ";
            const std::uint64_t kInCall = k - first[i];
            // Success is the truth only when the fault changed nothing.
            if (status == KOVR_OK && !(run.m_pToken->State() == kept[i + 1]))
                findings[strWhere + "reported success, but the token is not as without the fault"]
                    .push_back(kInCall);
            const KOVR_STATUS reopened = run.Reopen();
            if (reopened != KOVR_OK) {
                findings[strWhere + "the token does not open again (" + std::to_string(reopened) +
                         ")"]
                    .push_back(kInCall);
                continue;
            }
            for (const std::string &strDamage :
                 DamageBeyond(*run.m_pToken, pictures[i], pictures[i + 1], step.target)) {
                if (Known(eFault, step.strWhat, strDamage) != nullptr)
                    known[strWhere + strDamage].push_back(kInCall);
                else
                    findings[strWhere + strDamage].push_back(kInCall);
            }
            // All or nothing: the token holds the file system of before the
            // call or of after it, and the exports show the same one.
            if (!step.target.bWholeFileSystem) {
                const std::vector<std::string> fromBefore =
                    DifferencesFrom(*run.m_pToken, pictures[i]);
                const std::vector<std::string> fromAfter =
                    DifferencesFrom(*run.m_pToken, pictures[i + 1]);
                if (fromBefore.empty() || fromAfter.empty()) {
                    // A token exactly as in the counting run shows what it showed there.
                    const std::size_t iSame = fromBefore.empty() ? i : i + 1;
                    run.m_pToken->SetSecurityState(std::uint8_t(scenario.iState));
                    if (!(run.m_pToken->State() == kept[iSame]) &&
                        ApiView(run.m_pContext) != apiViews[iSame])
                        findings[strWhere + "the exports show another file system than the token's"]
                            .push_back(kInCall);
                } else if (KnownPartial(step.strWhat, fromAfter)) {
                    known[strWhere + "partly done, beside the state after: " + Joined(fromAfter)]
                        .push_back(kInCall);
                } else if (KnownPartial(step.strWhat, fromBefore)) {
                    known[strWhere + "partly done, beside the state before: " + Joined(fromBefore)]
                        .push_back(kInCall);
                } else {
                    findings[strWhere + "neither as before nor as after: from before " +
                             Joined(fromBefore) + "; from after " + Joined(fromAfter)]
                        .push_back(kInCall);
                }
            }
            // Whatever the fault left, the call can be made again.
            if (step.dwDoneAlready != kNoRetry) {
                run.m_pToken->SetSecurityState(std::uint8_t(scenario.iState));
                kovr_ChangeDir(run.m_pContext, 0, currentDirs[i], nullptr);
                const bool bDone = TargetAsAfter(*run.m_pToken, pictures[i + 1], step.target);
                const KOVR_STATUS again = step.fnCall(run.m_pContext);
                if (again != KOVR_OK && !(again == step.dwDoneAlready && bDone))
                    findings[strWhere + "a second try gives " + std::to_string(again)].push_back(
                        kInCall);
            }
        }

    const auto describe = [](const std::map<std::string, std::vector<std::uint64_t>> &found) {
        std::ostringstream report;
        for (const auto &[strWhat, exchanges] : found) {
            report << "  " << strWhat << " - at exchange";
            for (std::size_t j = 0; j < exchanges.size();) {
                std::size_t e = j;
                while (e + 1 < exchanges.size() && exchanges[e + 1] == exchanges[e] + 1)
                    ++e;
                report << " " << exchanges[j];
                if (e > j)
                    report << "-" << exchanges[e];
                j = e + 1;
            }
            report << "\n";
        }
        return report.str();
    };
    EXPECT_TRUE(findings.empty()) << findings.size() << " kinds of finding in " << nRuns
                                  << " runs (exchange numbers count within the call):\n"
                                  << describe(findings);
    std::printf("[ sweep    ] %s: %llu exchanges, %zu faulted runs\n", scenario.szName,
                static_cast<unsigned long long>(nExchanges), nRuns);
    if (!known.empty())
        std::printf("[ known    ] listed in docs/reliability.md:\n%s", describe(known).c_str());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultSweep, ::testing::ValuesIn(Scenarios()),
                         [](const auto &info) { return std::string(info.param.szName); });

} // namespace
} // namespace kovrand::test
