// SPDX-License-Identifier: BSD-2-Clause
// Pending output files (io::CPendingFile) on targets of any name in a fresh
// folder, where the name is missing, a file, a read-only file, a folder, a
// link to a file, to nothing, to a folder or to itself; the output is
// written in pieces and committed or dropped. Before it, leftovers of
// killed writers are planted beside the target among look-alikes and swept
// (RemoveStalePendingFiles). The input: the target's kind, the ending, a
// name (a length byte, then the bytes; a name with a '/' or a NUL is put
// in a subfolder as its last part), then the bytes to write.
//
// Besides surviving it: a committed output is exactly the bytes written,
// at the target or where its link leads (the link stays), with the old
// file's mode or 0666 less the umask; a refused, failed or dropped one
// leaves every file as it was; the sweep removes the leftovers it may and
// nothing else; no temporary name stays and nothing is made outside the
// folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "io/pending_file.h"
#include "io/pending_names.h"
#include "support/fuzz_input.h"
#include "support/sandbox.h"

using namespace kovrand;
using namespace kovrand::fuzz;
namespace stdfs = std::filesystem;

namespace {

enum Kind {
    Missing,
    File,
    ReadOnlyFile,
    Folder,
    LinkToFile,
    LinkToNothing,
    LinkToFolder,
    LinkLoop,
    kKinds
};

using Pictures = std::map<std::string, FILE_PICTURE>;

Pictures Everything(const CSandbox &sandbox)
{
    Pictures pictures;
    for (const std::string &strName : sandbox.Listing())
        pictures[strName] = Picture(strName);
    return pictures;
}

void MakeOld(const std::string &strPath)
{
    const struct timespec aTimes[2] = {{std::time(nullptr) - 1000, 0},
                                       {std::time(nullptr) - 1000, 0}};
    ::utimensat(AT_FDCWD, strPath.c_str(), aTimes, AT_SYMLINK_NOFOLLOW);
}

// Leftovers of a leaf beside it: two that the sweep must take (a stale
// folder with its file, an empty one) and look-alikes it must leave: a
// live writer's (its file locked), one holding something else too, a file
// and a link of the pattern, another name's. Returns the names that must go.
std::vector<std::string> PlantLeftovers(const std::string &strFolder, const std::string &strLeaf,
                                        int &fdLocked)
{
    const std::string strPrefix =
        (strFolder == "." ? "" : strFolder + "/") + io::PendingPrefix(strLeaf);
    // Another name's: the leaf's first 150 bytes and one that differs from
    // what follows them.
    const std::size_t iKept = std::min<std::size_t>(strLeaf.size(), 150);
    const char cOther = iKept < strLeaf.size() && strLeaf[iKept] == 'y' ? 'z' : 'y';
    const std::string strOther = (strFolder == "." ? "" : strFolder + "/") + "." +
                                 strLeaf.substr(0, iKept) + cOther + io::kPendingMarker + "1-7";
    stdfs::create_directory(strPrefix + "1-1");
    WriteBytes(strPrefix + "1-1/" + strLeaf, {1, 2, 3});
    stdfs::create_directory(strPrefix + "1-2");
    stdfs::create_directory(strPrefix + "1-3");
    WriteBytes(strPrefix + "1-3/" + strLeaf, {4});
    fdLocked = ::open((strPrefix + "1-3/" + strLeaf).c_str(), O_RDONLY | O_CLOEXEC);
    ::flock(fdLocked, LOCK_EX);
    stdfs::create_directory(strPrefix + "1-4");
    WriteBytes(strPrefix + "1-4/kept", {5});
    WriteBytes(strPrefix + "1-5", {6});
    stdfs::create_directory_symlink(strFolder == "." ? "decoy" : "../decoy", strPrefix + "1-6");
    stdfs::create_directory(strOther);
    for (int i = 1; i <= 6; ++i)
        MakeOld(strPrefix + "1-" + std::to_string(i));
    MakeOld(strOther);
    return {strPrefix + "1-1", strPrefix + "1-2"};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t iSize)
{
    CFuzzInput input(pData, iSize);
    const int iKind = input.Byte() % kKinds;
    const std::uint8_t bEnding = input.Byte();
    std::string strLeaf = input.ShortString();
    const std::vector<std::uint8_t> vecData = input.Rest();
    if (strLeaf.empty())
        return 0;
    // The last part of a name with a folder in it, inside a subfolder.
    std::string strFolder = ".";
    if (strLeaf.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        strLeaf = strLeaf.substr(strLeaf.find_last_of(std::string("/\0", 2)) + 1);
        strFolder = "sub";
    }
    if (strLeaf.empty() || strLeaf == "." || strLeaf == "..")
        strLeaf = "x" + strLeaf;

    if (strLeaf == "sub" || strLeaf == "decoy" || strLeaf == "dest" || strLeaf == "nothing")
        strLeaf = "x" + strLeaf;
    const std::string strTarget = strFolder == "." ? strLeaf : strFolder + "/" + strLeaf;
    // Where a link leads: beside it.
    const std::string strBeside = strFolder == "." ? "" : strFolder + "/";

    CSandbox sandbox;
    std::error_code error;
    stdfs::create_directory("sub");
    stdfs::create_directory("decoy");
    WriteBytes("decoy/" + strLeaf, {7});
    switch (iKind) {
    case File:
    case ReadOnlyFile:
        WriteBytes(strTarget, {'o', 'l', 'd'});
        ::chmod(strTarget.c_str(), iKind == File ? 0640 : 0400);
        break;
    case Folder:
        stdfs::create_directory(strTarget, error);
        break;
    case LinkToFile:
        WriteBytes(strBeside + "dest", {'o', 'l', 'd'});
        ::chmod((strBeside + "dest").c_str(), 0604);
        stdfs::create_symlink("dest", strTarget, error);
        break;
    case LinkToNothing:
        stdfs::create_symlink("nothing", strTarget, error);
        break;
    case LinkToFolder:
        stdfs::create_symlink(strFolder == "." ? "decoy" : "../decoy", strTarget, error);
        break;
    case LinkLoop:
        stdfs::create_symlink(strLeaf, strTarget, error);
        break;
    default:
        break;
    }
    if (error)
        Fail("cannot plant the target: " + error.message());
    // What the output replaces (or makes): the target or where its link
    // leads. Leftovers lie beside that, named after it.
    std::string strWritten = strTarget;
    if (iKind == LinkToFile || iKind == LinkToNothing)
        strWritten = strBeside + (iKind == LinkToFile ? "dest" : "nothing");
    const std::string strWrittenLeaf = stdfs::path(strWritten).filename().string();
    int fdLocked = -1;
    // (Not beside a link that leads nowhere, or round in a loop: whether its
    // leftovers are named after the link or after where it leads is the
    // writer's choice.)
    if ((bEnding & 2) != 0 && iKind != LinkToFolder && iKind != LinkToNothing &&
        iKind != LinkLoop) {
        const std::vector<std::string> vecGone =
            PlantLeftovers(strFolder, strWrittenLeaf, fdLocked);
        Pictures before = Everything(sandbox);
        const int iRemoved = io::RemoveStalePendingFiles(strTarget, std::time(nullptr));
        Pictures after = Everything(sandbox);
        for (const std::string &strGone : vecGone) {
            if (after.count(strGone) != 0)
                Fail("the sweep left the stale " + strGone);
            before.erase(strGone);
            before.erase(strGone + "/" + strWrittenLeaf);
        }
        if (after != before)
            Fail("the sweep removed or changed something not stale");
        if (iRemoved != 2)
            Fail("the sweep counted " + std::to_string(iRemoved) + " removals");
    }

    const Pictures before = Everything(sandbox);
    const mode_t uUmask = ::umask(0);
    ::umask(uUmask);
    bool bCommitted = false;
    {
        io::CPendingFile pending(strTarget);
        if (pending.Open()) {
            const std::size_t iHalf = vecData.size() / 2;
            pending.Write(vecData.data(), iHalf);
            pending.Write(vecData.data() + iHalf, vecData.size() - iHalf);
            if ((bEnding & 1) != 0)
                bCommitted = pending.Commit();
        }
    }
    if (fdLocked >= 0)
        ::close(fdLocked);
    Pictures after = Everything(sandbox);
    // A link that leads nowhere is followed or replaced by the output;
    // either way the output is the only change.
    if (bCommitted && iKind == LinkToNothing && !S_ISLNK(Picture(strTarget).uMode))
        strWritten = strTarget;
    if (bCommitted) {
        const FILE_PICTURE written = Picture(strWritten);
        if (!S_ISREG(written.uMode) || written.vecBytes != vecData)
            Fail("the committed output is not the bytes written");
        const mode_t uExpected = iKind == File           ? 0640
                                 : iKind == ReadOnlyFile ? 0400
                                 : iKind == LinkToFile   ? 0604
                                                         : 0666 & ~uUmask;
        if ((written.uMode & 07777) != uExpected)
            Fail("the committed output has mode " + std::to_string(written.uMode & 07777));
        after.erase(strWritten);
        Pictures expected = before;
        expected.erase(strWritten);
        if (iKind == LinkToNothing) {
            expected.erase(strTarget);
            after.erase(strTarget);
        }
        if (after != expected)
            Fail("a commit changed something besides its output");
    } else if (after != before) {
        Fail("an output not committed changed the folder");
    }
    for (const auto &entry : after)
        if (entry.first.find(io::kPendingMarker) != std::string::npos &&
            before.count(entry.first) == 0)
            Fail("a temporary name stayed: " + entry.first);
    if (!sandbox.EscapedFiles().empty())
        Fail(sandbox.EscapedFiles().front() + " was made outside the folder");
    return 0;
}
