// SPDX-License-Identifier: BSD-2-Clause
#include "reliability/damage_assessment.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "fs/access_levels.h"
#include "fs/name_records.h"

namespace kovrand::test {

using namespace fs;

namespace {

using EntryMap = std::map<std::uint16_t, DIR_ENTRY>;

// The table as the library loads it: the first entry of a key wins.
EntryMap Loaded(const TOKEN_FS_VIEW &view)
{
    // A later entry with the same key drops out here without any message, because emplace leaves
    // the element already present alone. The comparisons below therefore see one entry per key, in
    // key order.
    EntryMap entries;
    for (const DIR_ENTRY &entry : view.vecEntries)
        entries.emplace(EntryKey(entry), entry);
    return entries;
}

// The casts to int print numbers even where a field has a character-sized type. Everything comes
// out in hex, so file id 255 reads ff here, while the messages built with std::to_string give it
// in decimal.
std::string Name(const DIR_ENTRY &entry)
{
    std::ostringstream out;
    out << std::hex << "(" << int(entry.bDirId) << ", " << int(entry.bFileId) << ", "
        << int(entry.bAttr) << ", " << int(entry.bUnit) << ")";
    return out.str();
}

// Only these entries have a unit chain to follow. In a key entry bUnit is a key slot number, so
// passing one to ChainOnToken would walk unrelated units.
bool IsDataEntry(const DIR_ENTRY &entry) { return entry.bFileId != 0 && !IsKeyFile(entry); }

bool IsKeyEntry(const DIR_ENTRY &entry) { return IsKeyFile(entry); }

// The start unit counts too, so a file that moved to another unit differs even when its bytes are
// equal.
bool Same(const DIR_ENTRY &a, const DIR_ENTRY &b)
{
    return a.bDirId == b.bDirId && a.bFileId == b.bFileId && a.bAttr == b.bAttr &&
           a.bUnit == b.bUnit;
}

} // namespace

// A directory in setDirs covers every file id within it, 0 included; setFiles covers single pairs.
// With setDirs {5} and setFiles {(0, 3)}, (5, 9) and (0, 3) are held but (0, 4) is not.
bool TARGET::Holds(int iDir, int iFile) const
{
    return setFiles.count({iDir, iFile}) != 0 || setDirs.count(iDir) != 0;
}

FS_PICTURE Picture(const emulator::CVirtualToken &token)
{
    FS_PICTURE picture;
    picture.view = ReadTokenFs(token);
    picture.mapFiles = DataFilesOnToken(token);
    picture.abKeyTable = token.KeyTable();
    DIR_ENTRY nameFile{};
    if (FindEntryOnToken(picture.view, 0, 0xFF, &nameFile) && IsDataEntry(nameFile)) {
        const std::vector<std::uint8_t> bytes = FileDataOnToken(token, 0, 0xFF);
        // ListNameRecords gets a bare pointer and no length, so only a buffer of exactly the
        // expected size may reach it. With any other size mapRecords stays empty.
        if (bytes.size() == std::size_t(kNameFileSize)) {
            picture.bNameFile = true;
            for (const NAME_RECORD &record : ListNameRecords(bytes.data())) {
                // The whole record is copied, from its offset over Size() bytes, but not the
                // offset itself. Records that merely moved within the name file thus still compare
                // equal, while a changed byte or a new order within one directory does not.
                std::vector<std::uint8_t> raw(bytes.begin() + long(record.iOffset),
                                              bytes.begin() + long(record.iOffset + record.Size()));
                picture.mapRecords[record.head.bDirId].push_back(raw);
            }
        }
    }
    return picture;
}

// Reads the token afresh and returns one message per finding, so an empty result means no damage
// was found. The before picture is the reference for all that lies outside the target; after only
// widens the units and key slots that the target may occupy.
std::vector<std::string> DamageBeyond(const emulator::CVirtualToken &token,
                                      const FS_PICTURE &before, const FS_PICTURE &after,
                                      const TARGET &target)
{
    std::vector<std::string> damage;
    const FS_PICTURE now = Picture(token);
    const std::vector<std::string> problems = FileSystemProblems(token);
    if (target.bWholeFileSystem) {
        // A formatting cut short may leave units marked that no file holds
        // (space lost until the next formatting) and a table without even
        // the root entry, which the library supplies; anything else - an
        // entry naming free or shared units above all - is damage.
        for (const std::string &strProblem : problems) {
            // The tolerated problems are recognised by their wording, so these strings must stay
            // in step with the messages of FileSystemProblems. The rfind call with position 0 is a
            // prefix test.
            const bool bLeak = strProblem.find("but no file holds it") != std::string::npos ||
                               strProblem.rfind("bFreeUnits", 0) == 0;
            const bool bEmptyTable = now.view.vecEntries.empty() &&
                                     strProblem == "the table does not begin with the root entry";
            if (!bLeak && !bEmptyTable)
                damage.push_back("after a failed formatting: " + strProblem);
        }
        return damage;
    }

    const EntryMap beforeMap = Loaded(before.view), afterMap = Loaded(after.view);
    const EntryMap nowMap = Loaded(now.view);
    const auto inTarget = [&](const DIR_ENTRY &entry) {
        return target.Holds(entry.bDirId, entry.bFileId);
    };

    // The header other than the free count.
    if (std::memcmp(&now.view.header, &before.view.header, 3) != 0 ||
        now.view.header.bUnitSize != before.view.header.bUnitSize)
        damage.push_back("the header changed");

    // Entries outside the target: as before, none lost, none added.
    for (const auto &[wKey, entry] : beforeMap) {
        if (inTarget(entry))
            continue;
        const auto it = nowMap.find(wKey);
        if (it == nowMap.end())
            damage.push_back("entry " + Name(entry) + " lost");
        else if (!Same(it->second, entry))
            damage.push_back("entry " + Name(entry) + " became " + Name(it->second));
    }
    for (const auto &[wKey, entry] : nowMap)
        if (!inTarget(entry) && beforeMap.count(wKey) == 0)
            damage.push_back("stray entry " + Name(entry));

    // Their bytes. The name file changes with the records of the target
    // directories; the others' records are compared below.
    for (const auto &[file, bytes] : before.mapFiles) {
        // The name file is skipped as a whole once any directory is in the target. With a target
        // of files alone it is compared byte for byte like the others.
        if (target.Holds(file.first, file.second) ||
            (!target.setDirs.empty() && file == std::pair<int, int>(0, 0xFF)))
            continue;
        const auto it = now.mapFiles.find(file);
        if (it == now.mapFiles.end() || it->second != bytes)
            damage.push_back("the bytes of file " + std::to_string(file.first) + "/" +
                             std::to_string(file.second) + " changed");
    }

    // Chains: the other files' chains as before, none of their units held by
    // anyone else; marked units that nobody holds belong to the target.
    std::set<int> targetUnits;
    // An interrupted operation can leave the old units, the new ones or both marked, so both
    // pictures contribute. If a target file went from units 10, 11 to 12, 13, all four are
    // tolerated.
    for (const EntryMap *pMap : {&beforeMap, &afterMap})
        for (const auto &[wKey, entry] : *pMap)
            if (inTarget(entry) && IsDataEntry(entry)) {
                // A chain makes sense only in the allocation table it was recorded with, so each
                // map is walked in its own view.
                const TOKEN_FS_VIEW &view = pMap == &beforeMap ? before.view : after.view;
                for (const int iUnit : ChainOnToken(view, entry.bUnit))
                    targetUnits.insert(iUnit);
            }
    // Target files are counted here as well, so a target chain running into another file's unit
    // shows up as a second owner. A unit held twice also adds two to nHeld.
    std::map<int, int> owners;
    int nHeld = 0;
    for (const auto &[wKey, entry] : nowMap)
        if (IsDataEntry(entry))
            for (const int iUnit : ChainOnToken(now.view, entry.bUnit)) {
                ++owners[iUnit];
                ++nHeld;
            }
    for (const auto &[wKey, entry] : beforeMap) {
        if (inTarget(entry) || !IsDataEntry(entry))
            continue;
        const std::vector<int> chain = ChainOnToken(before.view, entry.bUnit);
        if (ChainOnToken(now.view, entry.bUnit) != chain)
            damage.push_back("the chain of " + Name(entry) + " changed");
        for (const int iUnit : chain)
            if (owners[iUnit] > 1)
                damage.push_back("unit " + std::to_string(iUnit) + " of " + Name(entry) +
                                 " is held twice");
    }
    for (int iUnit = 0; iUnit < kAllocEntries; ++iUnit)
        if (now.view.abAllocTable[iUnit] != kUnitFree && owners.count(iUnit) == 0 &&
            targetUnits.count(iUnit) == 0)
            damage.push_back("unit " + std::to_string(iUnit) + ", which no file holds, is marked");
    // 96 less the held units is the free count that the chains imply. With 20 held that is 76; a
    // header saying 73 is off by -3, which passes only if the target accounts for at least three
    // units.
    const int iFreeOff = int(now.view.header.bFreeUnits) - (96 - nHeld);
    if (std::abs(iFreeOff) > int(targetUnits.size()))
        damage.push_back("the free-unit count is off by " + std::to_string(iFreeOff));

    // Key slots outside the target.
    std::set<int> targetSlots;
    // For a key entry bUnit is the slot number, and slots from either picture may have changed.
    for (const EntryMap *pMap : {&beforeMap, &afterMap})
        for (const auto &[wKey, entry] : *pMap)
            if (inTarget(entry) && IsKeyEntry(entry))
                targetSlots.insert(entry.bUnit);
    for (int iSlot = 0; iSlot < 24; ++iSlot)
        if (targetSlots.count(iSlot) == 0 &&
            now.abKeyTable[std::size_t(iSlot)] != before.abKeyTable[std::size_t(iSlot)])
            damage.push_back("key slot " + std::to_string(iSlot) + " changed");

    // Other directories' name records.
    if (before.bNameFile) {
        // Picture leaves mapRecords empty in this case, so every directory outside the target that
        // had records adds its own message below.
        if (!now.bNameFile)
            damage.push_back("the name file is gone");
        for (const auto &[iDir, records] : before.mapRecords) {
            if (target.setDirs.count(iDir) != 0)
                continue;
            const auto it = now.mapRecords.find(iDir);
            if (it == now.mapRecords.end() || it->second != records)
                damage.push_back("the name records of directory " + std::to_string(iDir) +
                                 " changed");
        }
        // Directories that had records before were compared above; this pass finds only those that
        // gained their first.
        for (const auto &[iDir, records] : now.mapRecords)
            if (target.setDirs.count(iDir) == 0 && before.mapRecords.count(iDir) == 0)
                damage.push_back("a stray name record for directory " + std::to_string(iDir));
    }
    return damage;
}

// The strict counterpart of DamageBeyond: no target and no tolerance, so an empty result means
// that everything compared here is equal.
std::vector<std::string> DifferencesFrom(const emulator::CVirtualToken &token,
                                         const FS_PICTURE &picture)
{
    std::vector<std::string> differences;
    const FS_PICTURE now = Picture(token);
    // Here the free count is compared along with the rest of the header.
    if (std::memcmp(&now.view.header, &picture.view.header, sizeof now.view.header) != 0)
        differences.push_back("the header");
    if (std::memcmp(now.view.abAllocTable, picture.view.abAllocTable, kAllocEntries) != 0)
        differences.push_back("the allocation table");
    const EntryMap nowMap = Loaded(now.view), thenMap = Loaded(picture.view);
    for (const EntryMap *pMap : {&nowMap, &thenMap})
        for (const auto &[wKey, entry] : *pMap) {
            // The first pass reports new and changed entries, the second only those now absent. A
            // changed entry is thus named once, in its present form, since the second pass finds
            // its key in nowMap.
            const EntryMap &other = pMap == &nowMap ? thenMap : nowMap;
            const auto it = other.find(wKey);
            if ((it == other.end() || !Same(it->second, entry)) &&
                (pMap == &nowMap || other.count(wKey) == 0))
                differences.push_back("entry " + Name(entry));
        }
    for (const FILE_CONTENTS *pFiles : {&now.mapFiles, &picture.mapFiles})
        for (const auto &[file, bytes] : *pFiles) {
            // The same two passes as for the entries: changed bytes are reported once, and a file
            // found only in the picture is reported by the second pass.
            const FILE_CONTENTS &other = pFiles == &now.mapFiles ? picture.mapFiles : now.mapFiles;
            const auto it = other.find(file);
            if ((it == other.end() || it->second != bytes) &&
                (pFiles == &now.mapFiles || other.count(file) == 0))
                differences.push_back("the bytes of file " + std::to_string(file.first) + "/" +
                                      std::to_string(file.second));
        }
    for (int iSlot = 0; iSlot < 24; ++iSlot)
        if (now.abKeyTable[std::size_t(iSlot)] != picture.abKeyTable[std::size_t(iSlot)])
            differences.push_back("key slot " + std::to_string(iSlot));
    // Directories from both sides are gathered first, so records present on one side only are
    // noticed and each directory is reported at most once.
    std::set<int> dirs;
    for (const auto &[iDir, records] : now.mapRecords)
        dirs.insert(iDir);
    for (const auto &[iDir, records] : picture.mapRecords)
        dirs.insert(iDir);
    for (const int iDir : dirs) {
        const auto itNow = now.mapRecords.find(iDir), itThen = picture.mapRecords.find(iDir);
        if (itNow == now.mapRecords.end() || itThen == picture.mapRecords.end() ||
            itNow->second != itThen->second)
            differences.push_back("the name records of directory " + std::to_string(iDir));
    }
    return differences;
}

} // namespace kovrand::test
