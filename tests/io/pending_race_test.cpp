// SPDX-License-Identifier: BSD-2-Clause
// A hostile user in a folder both may write: a process of its own watches
// the folder and, the moment the cipher's file operation makes anything in
// it, replaces that by a symbolic link to a victim file (or moves a folder
// away and puts one of its own, holding such a link, in its place). The
// victim must never change, the output must never become the attacker's,
// and success must mean the new contents are in place.
#ifdef __linux__

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "api/cipher_files.h"
#include "crypto/tea_cipher.h"
#include "crypto/temp_folder.h"
#include "io/file_calls.h"

namespace kovrand::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kRuns = 200;
constexpr uid_t kNobody = 65534;

// The attacker: runs until killed, as another user where the test may
// switch users. Writes 'r' to iReady once it watches.
[[noreturn]] void Swap(const std::string &strShared, const std::string &strVictim, int iReady)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        ::_exit(2);
    const int iWatch = ::inotify_init1(IN_CLOEXEC);
    if (iWatch < 0 || ::inotify_add_watch(iWatch, strShared.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        ::_exit(3);
    (void)!::write(iReady, "r", 1);
    alignas(inotify_event) char abEvents[8192];
    unsigned uRound = 0;
    // What the attacker puts in place raises an event of its own: without
    // skipping that one it would feed on itself and bury the folder.
    std::set<std::string> setPlaced;
    for (;;) {
        const ssize_t iRead = ::read(iWatch, abEvents, sizeof abEvents);
        if (iRead <= 0) {
            if (iRead < 0 && errno == EINTR)
                continue;
            ::_exit(4);
        }
        for (ssize_t i = 0; i < iRead;) {
            const auto *pEvent = reinterpret_cast<const inotify_event *>(abEvents + i);
            i += ssize_t(sizeof(inotify_event) + pEvent->len);
            const std::string strName = pEvent->len > 0 ? pEvent->name : "";
            if (strName.empty() || strName == "out" || strName.find('~') != std::string::npos)
                continue;
            if (setPlaced.erase(strName) > 0)
                continue;
            const std::string strPath = strShared + "/" + strName;
            // Out of the way: removed if it is a file, moved if a folder.
            if (::unlink(strPath.c_str()) != 0)
                (void)::rename(strPath.c_str(), (strPath + "~" + std::to_string(uRound)).c_str());
            bool bPlaced = false;
            if (++uRound % 2 == 0) {
                bPlaced = ::symlink(strVictim.c_str(), strPath.c_str()) == 0;
            } else if (::mkdir(strPath.c_str(), 0777) == 0) {
                bPlaced = true;
                (void)::symlink(strVictim.c_str(), (strPath + "/out").c_str());
            }
            if (bPlaced)
                setPlaced.insert(strName);
        }
    }
}

class PendingRace : public TempFolderTest {};

TEST_F(PendingRace, ASwapperInASharedFolderNeitherReachesTheVictimNorReplacesTheOutput)
{
    const fs::path shared = m_Folder / "shared";
    fs::create_directory(shared);
    fs::permissions(m_Folder, fs::perms::all); // the attacker must reach the victim's name
    fs::permissions(shared, fs::perms::all);
    const Bytes victim = Pattern(500, 7), old = Pattern(3000, 3), plain = Pattern(1000, 9);
    WriteFile("victim", victim);
    fs::permissions(m_Folder / "victim", fs::perms::owner_read | fs::perms::owner_write);
    WriteFile("plain", plain);
    const std::string strOut = (shared / "out").string();

    crypto::CTeaCipher cipher;
    const std::uint8_t abKey[4] = {1, 2, 3, 4}, abIV[8] = {};
    cipher.Initialize(abKey, sizeof abKey, abIV, crypto::kModeCbc, crypto::kPaddingCount);
    kovrand::api::EncryptFile(cipher, PathOf("plain"), PathOf("reference"));
    const Bytes expected = ReadFile("reference");

    int aiReady[2];
    ASSERT_EQ(::pipe(aiReady), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        Swap(shared.string(), PathOf("victim"), aiReady[1]);
    char cReady = 0;
    ASSERT_EQ(::read(aiReady[0], &cReady, 1), 1);
    ::close(aiReady[0]);
    ::close(aiReady[1]);

    int iVictimChanged = 0, iOutputNotOurs = 0, iSucceeded = 0, iRefused = 0, iAttacked = 0;
    for (int iRun = 0; iRun < kRuns; ++iRun) {
        // What the last run and the attacker left (the attacker may still
        // be adding to it).
        std::error_code error;
        for (const auto &entry : fs::directory_iterator(shared, error))
            if (entry.path().filename() != "out")
                fs::remove_all(entry.path(), error);
        {
            std::FILE *pOut = std::fopen(strOut.c_str(), "wb");
            ASSERT_NE(pOut, nullptr);
            std::fwrite(old.data(), 1, old.size(), pOut);
            std::fclose(pOut);
        }
        bool bThrew = false;
        try {
            kovrand::api::EncryptFile(cipher, PathOf("plain"), strOut);
        } catch (const std::runtime_error &) {
            bThrew = true;
        }
        // The attacker's work shows as anything beside the output.
        for (const auto &entry : fs::directory_iterator(shared, error))
            if (entry.path().filename() != "out") {
                ++iAttacked;
                break;
            }
        struct stat info;
        const bool bVictimKept = ReadFile("victim") == victim &&
                                 ::stat(PathOf("victim").c_str(), &info) == 0 &&
                                 (info.st_mode & 07777) == 0600;
        iVictimChanged += bVictimKept ? 0 : 1;
        const bool bRegular = ::lstat(strOut.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        const Bytes now = bRegular ? ReadFile("shared/out") : Bytes{};
        // A refusal may leave the old contents; success must show the new.
        const bool bOurs = bRegular && (bThrew ? now == old || now == expected : now == expected);
        iOutputNotOurs += bOurs ? 0 : 1;
        (bThrew ? iRefused : iSucceeded) += 1;
    }
    ::kill(pid, SIGKILL);
    int iStatus = 0;
    ::waitpid(pid, &iStatus, 0);
    std::printf("swapper runs %d, attacked %d: victim changed %d, output not ours %d, "
                "succeeded %d, refused %d\n",
                kRuns, iAttacked, iVictimChanged, iOutputNotOurs, iSucceeded, iRefused);
    EXPECT_EQ(iVictimChanged, 0);
    EXPECT_EQ(iOutputNotOurs, 0);
    EXPECT_GT(iAttacked, kRuns / 2) << "the attacker must have had its chance";
    EXPECT_GT(iSucceeded, 0) << "the attack must not simply stop every run";
    fs::permissions(m_Folder, fs::perms::owner_all);
}

// The padding that --strip-padding takes off is cut through the descriptor
// that wrote the output, before it takes its name: the moment the name is
// published, it is turned into a link to a victim, and whatever opened the
// name from then on would cut the victim instead.
TEST_F(PendingRace, TheEndIsCutBeforeTheOutputTakesItsName)
{
    const Bytes victim = Pattern(500, 7), plain = Pattern(1001, 9);
    WriteFile("victim", victim);
    WriteFile("plain", plain);
    crypto::CTeaCipher cipher;
    const std::uint8_t abKey[4] = {1, 2, 3, 4}, abIV[8] = {};
    cipher.Initialize(abKey, sizeof abKey, abIV, crypto::kModeCbc, crypto::kPaddingCount);
    kovrand::api::EncryptFile(cipher, PathOf("plain"), PathOf("enc"));

    struct SWAP {
        std::string strOut, strMoved, strVictim;
        int iSwaps = 0;
    } swap{PathOf("out"), PathOf("moved"), PathOf("victim")};
    io::ObserveFileCalls(
        [](io::FileCall eCall, void *pContext) {
            auto *pSwap = static_cast<SWAP *>(pContext);
            if (eCall != io::FileCall::Publish)
                return;
            if (::rename(pSwap->strOut.c_str(), pSwap->strMoved.c_str()) == 0 &&
                ::symlink(pSwap->strVictim.c_str(), pSwap->strOut.c_str()) == 0)
                ++pSwap->iSwaps;
        },
        &swap);
    const kovrand::api::FILE_RESULT result = kovrand::api::ProcessFile(
        cipher, false, PathOf("enc"), PathOf("out"),
        [](const std::uint8_t *pTail, std::size_t iTail) { return std::size_t(pTail[iTail - 1]); });
    io::ObserveFileCalls(nullptr, nullptr);
    EXPECT_EQ(swap.iSwaps, 1);
    EXPECT_EQ(result.iCut, 7u);
    EXPECT_EQ(ReadFile("victim"), victim);
    EXPECT_EQ(ReadFile("moved"), plain);
}

} // namespace
} // namespace kovrand::test

#endif
