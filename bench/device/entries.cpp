// SPDX-License-Identifier: BSD-2-Clause
#include "device/entries.h"

#include "kovrandapi.h"

namespace kovrand::bench {

namespace {

constexpr std::uint8_t kFirstDirId = 0x90; // where DIR_AUTO_ID starts too
// 14 bytes and their stored size fill one unit: the open pool holds 31.
constexpr std::uint16_t kSmallFileSize = 14;

// Index 0 gives 0x90. The largest index used is 96, for one more directory beside 96, and gives
// 0xF0; an index above 111 would wrap past 0xFF.
std::uint8_t DirId(int iIndex) { return std::uint8_t(kFirstDirId + iIndex); }

bool ToRoot(CTokenRig &rig, int) { return kovr_ChangeDir(rig.Context(), 0, 0, nullptr) == KOVR_OK; }

// The callers go back to the root afterwards, so that a later directory is not made inside this
// one.
bool CreateDirWithId(CTokenRig &rig, std::uint8_t bId)
{
    FILE_INFO info{};
    info.bId = bId;
    return kovr_CreateDir(rig.Context(), 0, nullptr, nullptr, &info, FILE_INFO_SIZE) == KOVR_OK;
}

bool CreateSmallFile(CTokenRig &rig, std::uint8_t bId)
{
    FILE_INFO info{};
    info.bId = bId;
    info.wSize = kSmallFileSize;
    info.bType = FILE_TYPE_DATA;
    return kovr_CreateFile(rig.Context(), 0, &info, FILE_INFO_SIZE) == KOVR_OK;
}

// Walks the indexes from 0 until the library reports no file, so a listing of n entries takes n +
// 1 calls. That status is the normal end; at index 0 it means an empty root and counts as failure.
bool List(CTokenRig &rig, int)
{
    FILE_INFO info{};
    for (std::uint32_t i = 0;; ++i) {
        const KOVR_STATUS status = kovr_Directory(rig.Context(), 0, i, &info, 0);
        if (status == KOVR_E_NO_FILE)
            return i != 0;
        if (status != KOVR_OK)
            return false;
    }
}

bool CloseDevice(CTokenRig &rig, int) { return kovr_CloseDevice(rig.Context()) == KOVR_OK; }

bool OpenDevice(CTokenRig &rig, int) { return kovr_OpenDevice(rig.Context(), 1, 0) == KOVR_OK; }

// ------------------------------------------- the root holding directories

// An initialised token (deleting a directory needs the root's name file)
// with directories 0x90 on, without names, each made from the root.
bool FillDirs(CTokenRig &rig, int iCount)
{
    rig.Token().SetSecurityState(2);
    TOKEN_INIT_PARAMS params{"1234", "5678", 5, 5};
    if (kovr_SetProperty(rig.Context(), PROP_INITIALIZE, 0, &params, sizeof params) != KOVR_OK)
        return false;
    for (int i = 0; i < iCount; ++i)
        if (!CreateDirWithId(rig, DirId(i)) || !ToRoot(rig, 0))
            return false;
    return true;
}

// With iCount directories the ids DirId(0) to DirId(iCount - 1) are taken, so DirId(iCount) is the
// next free one: among 16, 0x90 to 0x9F exist and 0xA0 is made.
bool CreateNextDir(CTokenRig &rig, int iCount) { return CreateDirWithId(rig, DirId(iCount)); }

// The id the library chose must come back in info and equal the next free one; otherwise
// DeleteNextDir, which works out the id from iCount, would not remove this directory.
bool CreateAutoIdDir(CTokenRig &rig, int iCount)
{
    FILE_INFO info{};
    return kovr_CreateDir(rig.Context(), DIR_AUTO_ID, nullptr, nullptr, &info, FILE_INFO_SIZE) ==
               KOVR_OK &&
           info.bId == DirId(iCount);
}

// Goes to the root first, because the directory to delete lies there and the measured creation
// does not return to it.
bool DeleteNextDir(CTokenRig &rig, int iCount)
{
    return ToRoot(rig, 0) && kovr_DeleteDir(rig.Context(), 0, DirId(iCount), nullptr) == KOVR_OK;
}

bool EnterLastDir(CTokenRig &rig, int iCount)
{
    return kovr_ChangeDir(rig.Context(), 0, DirId(iCount - 1), nullptr) == KOVR_OK;
}

bool DeleteLastDir(CTokenRig &rig, int iCount)
{
    return kovr_DeleteDir(rig.Context(), 0, DirId(iCount - 1), nullptr) == KOVR_OK;
}

// Puts back the id that DeleteLastDir removed and returns to the root, so the same iCount entries
// are there again.
bool RecreateLastDir(CTokenRig &rig, int iCount)
{
    return CreateDirWithId(rig, DirId(iCount - 1)) && ToRoot(rig, 0);
}

// ------------------------------------------- the root holding data files

// Data files 1 on, of one unit each, levels 0.
bool FillFiles(CTokenRig &rig, int iCount)
{
    // File ids start at 1, so the last of iCount files has the id iCount and the next free id is
    // iCount + 1.
    for (int i = 1; i <= iCount; ++i)
        if (!CreateSmallFile(rig, std::uint8_t(i)))
            return false;
    return kovr_CloseFile(rig.Context()) == KOVR_OK;
}

// Among 30 files this makes the 31st, which takes the last unit of the open pool, so the Files
// counts cannot go above 30 with this step.
bool CreateNextFile(CTokenRig &rig, int iCount)
{
    return CreateSmallFile(rig, std::uint8_t(iCount + 1));
}

bool DeleteNextFile(CTokenRig &rig, int iCount)
{
    return kovr_DeleteFile(rig.Context(), 0, std::uint8_t(iCount + 1)) == KOVR_OK;
}

bool OpenLastFile(CTokenRig &rig, int iCount)
{
    FILE_INFO info{};
    return kovr_OpenFile(rig.Context(), 0, std::uint8_t(iCount), &info, FILE_INFO_SIZE) == KOVR_OK;
}

bool CloseFile(CTokenRig &rig, int) { return kovr_CloseFile(rig.Context()) == KOVR_OK; }

bool DeleteLastFile(CTokenRig &rig, int iCount)
{
    return kovr_DeleteFile(rig.Context(), 0, std::uint8_t(iCount)) == KOVR_OK;
}

bool RecreateLastFile(CTokenRig &rig, int iCount)
{
    return CreateSmallFile(rig, std::uint8_t(iCount)) && CloseFile(rig, iCount);
}

} // namespace

// Built on first use and never moved, so the pointers the registered benchmarks keep into it stay
// valid, and it is ready when registration asks for it during static initialisation.
const std::vector<ENTRY_FAMILY> &EntryFamilies()
{
    static const std::vector<ENTRY_FAMILY> families = {
        {"Dirs",
         "directories in the root of an initialised token (no names, ids from 0x90)",
         {1, 16, 48, 96},
         FillDirs,
         {
             {"Open", "`kovr_OpenDevice`", CloseDevice, OpenDevice, nullptr},
             {"List", "the root's whole listing", nullptr, List, nullptr},
             {"ChangeDir", "entering the last directory by id", nullptr, EnterLastDir, ToRoot},
             {"CreateDir", "one more directory by id", nullptr, CreateNextDir, DeleteNextDir},
             {"CreateDirAutoId", "one more with `DIR_AUTO_ID`", nullptr, CreateAutoIdDir,
              DeleteNextDir},
             {"DeleteDir", "deleting the last directory", nullptr, DeleteLastDir, RecreateLastDir},
         }},
        {"Files",
         "data files of 14 bytes (one unit each) in the root of a factory token",
         {1, 10, 20, 30},
         FillFiles,
         {
             {"Open", "`kovr_OpenDevice`", CloseDevice, OpenDevice, nullptr},
             {"List", "the root's whole listing", nullptr, List, nullptr},
             {"OpenFile", "opening the last file", nullptr, OpenLastFile, CloseFile},
             {"CreateFile", "one more file", nullptr, CreateNextFile, DeleteNextFile},
             {"DeleteFile", "deleting the last file", nullptr, DeleteLastFile, RecreateLastFile},
         }},
    };
    return families;
}

} // namespace kovrand::bench
