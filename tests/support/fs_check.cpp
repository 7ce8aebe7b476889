// SPDX-License-Identifier: BSD-2-Clause
#include "support/fs_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "fs/access_levels.h"

namespace kovrand::fs {

// Reads a virtual token's file system straight from its memory and reports what does not fit
// together. ReadTokenFs takes a snapshot of header, allocation table and directory; the chain and
// entry lookups work on that snapshot, while stored sizes and file bytes are fetched from the
// token. FileSystemProblems combines them and gathers its findings as text, which
// FileSystemConsistent turns into a gtest result. CacheMatchesToken compares the same snapshot
// with the context's copies. The readers must cope with damaged tables, so they bound unit numbers
// and steps before using them.
void PrintTo(const DIR_ENTRY &entry, std::ostream *pOut)
{
    *pOut << std::hex << "(" << int(entry.bDirId) << ", " << int(entry.bFileId) << ", "
          << int(entry.bAttr) << ", " << int(entry.bUnit) << ")" << std::dec;
}

} // namespace kovrand::fs

namespace kovrand::test {

using namespace fs;

namespace {

constexpr int kUnitSize = 16;
constexpr int kDataUnits = 96;
// A stored size counts its own two bytes, so a name file of 128 bytes is stored as 130.
constexpr int kNameFileStored = kNameFileSize + 2;

// Takes an int so that a byte is printed as a number and not as a character: 31 gives 0x1f.
std::string Hex(int iValue)
{
    std::ostringstream out;
    out << "0x" << std::hex << iValue;
    return out.str();
}

std::string Describe(const DIR_ENTRY &entry)
{
    return "entry (" + Hex(entry.bDirId) + ", " + Hex(entry.bFileId) + ", " + Hex(entry.bAttr) +
           ", " + Hex(entry.bUnit) + ")";
}

// Units 0, 32, 64 and 96 upwards are in neither pool, so a chain that touches one of them is
// reported.
bool InPool(int iUnit, bool bProtected)
{
    if (bProtected)
        return (iUnit >= 33 && iUnit <= 63) || (iUnit >= 65 && iUnit <= 95);
    return iUnit >= 1 && iUnit <= 31;
}

bool IsFileEntry(const DIR_ENTRY &entry) { return entry.bFileId != 0; }

bool IsKey(const DIR_ENTRY &entry) { return IsKeyFile(entry); }

bool IsData(const DIR_ENTRY &entry) { return IsFileEntry(entry) && !IsKeyFile(entry); }

bool IsProtected(const DIR_ENTRY &entry)
{
    // Needs a bit from each pair: 0x05 has bit 0 and bit 2 and is protected, while 0x03 has only
    // the lower pair and belongs to the open pool.
    return (entry.bAttr & 0x03) != 0 && (entry.bAttr & 0x0C) != 0;
}

// Walks records of directory, flags, length and data. The sets of GUIDs and names are kept apart,
// so a name of 16 bytes may equal a GUID without counting as a repeat.
void CheckNameFile(const std::vector<std::uint8_t> &file, const std::set<int> &directories,
                   std::vector<std::string> &problems)
{
    if (std::all_of(file.begin(), file.end(), [](std::uint8_t b) { return b == 0xFF; }))
        return; // as created: an empty list
    std::size_t p = 0;
    std::set<std::vector<std::uint8_t>> guids, names;
    // The list ends at a zero directory byte or at a first data byte of 0x00 or 0xFF. Asking for
    // four bytes keeps the look at that data byte inside the file.
    while (p + 4 <= file.size() && file[p] != 0x00 && file[p + 3] != 0x00 && file[p + 3] != 0xFF) {
        const std::uint8_t bDirId = file[p], bFlags = file[p + 1], bLength = file[p + 2];
        const bool bGuid = (bFlags & kNameRecordGuid) != 0;
        // A GUID record takes 16 data bytes whatever its length byte says.
        const std::size_t iData = bGuid ? 16 : bLength;
        // Stops the whole walk, since the place of the next record is unknown and the copy below
        // would run past the end.
        if (p + 3 + iData > file.size()) {
            problems.push_back("name record at " + std::to_string(p) + " reaches past the file");
            return;
        }
        if (directories.count(bDirId) == 0)
            problems.push_back("name record at " + std::to_string(p) + " names directory " +
                               Hex(bDirId) + ", which does not exist");
        std::vector<std::uint8_t> data(file.begin() + long(p + 3),
                                       file.begin() + long(p + 3 + iData));
        auto &seen = bGuid ? guids : names;
        if (!seen.insert(data).second)
            problems.push_back("name record at " + std::to_string(p) + " repeats a " +
                               (bGuid ? "GUID" : "name"));
        p += 3 + iData;
    }
    for (std::size_t i = p; i < file.size(); ++i)
        if (file[i] != 0) {
            // Only the first such byte is reported, to keep one fault from filling the list.
            problems.push_back("name file byte " + std::to_string(i) +
                               " after the record list is not 0");
            break;
        }
}

} // namespace

TOKEN_FS_VIEW ReadTokenFs(const emulator::CVirtualToken &token)
{
    TOKEN_FS_VIEW view;
    const std::vector<std::uint8_t> area = token.ReadMemory(kMetadataArea, 0, device::kAreaSize);
    std::memcpy(&view.header, area.data(), sizeof view.header);
    std::memcpy(view.abAllocTable, area.data() + kAllocTableOffset, kAllocEntries);
    for (int i = 0; i < kDirEntries; ++i) {
        DIR_ENTRY entry;
        std::memcpy(&entry, area.data() + kDirTableOffset + 4 * i, sizeof entry);
        // The root entry has directory and file 0 as well, so only its attribute tells it from the
        // end of the table.
        if ((entry.bDirId == 0 && entry.bFileId == 0 && entry.bAttr == 0) || entry.bAttr == 0xFF)
            break;
        view.vecEntries.push_back(entry);
    }
    return view;
}

// A table with 5 -> 6 -> end gives {5, 6}. The link that stopped the walk is not returned, so a
// caller must look at the last unit's table entry to know whether the chain ended properly. The
// step limit stops a chain that loops: 5 -> 6 -> 5 yields kAllocEntries units. A first unit
// outside the table gives an empty list.
std::vector<int> ChainOnToken(const TOKEN_FS_VIEW &view, std::uint8_t bFirst)
{
    std::vector<int> units;
    int iUnit = bFirst;
    for (int iStep = 0; iStep < kAllocEntries && iUnit < kAllocEntries; ++iStep) {
        units.push_back(iUnit);
        const std::uint8_t bNext = view.abAllocTable[iUnit];
        if (bNext == kUnitEnd || bNext == kUnitFree)
            break;
        iUnit = bNext;
    }
    return units;
}

bool FindEntryOnToken(const TOKEN_FS_VIEW &view, std::uint8_t bDirId, std::uint8_t bFileId,
                      DIR_ENTRY *pEntry)
{
    for (const DIR_ENTRY &entry : view.vecEntries)
        if (entry.bDirId == bDirId && entry.bFileId == bFileId) {
            // A caller that only asks whether the entry exists may pass null.
            if (pEntry != nullptr)
                *pEntry = entry;
            return true;
        }
    return false;
}

std::uint16_t StoredSizeOnToken(const emulator::CVirtualToken &token, std::uint8_t bUnit)
{
    if (bUnit >= kDataUnits)
        return 0; // a damaged entry may name a unit beyond the memory: no bytes, no size
    const int iStart = bUnit * kUnitSize;
    const std::vector<std::uint8_t> bytes = token.ReadMemory(
        kFirstDataArea + iStart / device::kAreaSize, iStart % device::kAreaSize, 2);
    // The low byte comes first: 0x12, 0x00 is 18, that is 16 data bytes and the size itself.
    return std::uint16_t(bytes[0] | bytes[1] << 8);
}

std::vector<std::uint8_t> FileDataOnToken(const emulator::CVirtualToken &token, std::uint8_t bDirId,
                                          std::uint8_t bFileId)
{
    const TOKEN_FS_VIEW view = ReadTokenFs(token);
    DIR_ENTRY entry{};
    // An absent entry, a directory and a key file all give an empty result, as does a damaged file
    // below, so empty does not tell these cases apart.
    if (!FindEntryOnToken(view, bDirId, bFileId, &entry) || !IsData(entry))
        return {};
    std::vector<std::uint8_t> positions;
    for (int iUnit : ChainOnToken(view, entry.bUnit)) {
        // The allocation table has more entries than there are units of memory, so a link may pass
        // the table's limit and still have no bytes behind it.
        if (iUnit >= kDataUnits)
            break;
        const int iStart = iUnit * kUnitSize;
        const std::vector<std::uint8_t> unit = token.ReadMemory(
            kFirstDataArea + iStart / device::kAreaSize, iStart % device::kAreaSize, kUnitSize);
        positions.insert(positions.end(), unit.begin(), unit.end());
    }
    const std::size_t iStored = StoredSizeOnToken(token, entry.bUnit);
    // The first test keeps the copy inside the units collected, the second keeps its start from
    // passing its end.
    if (positions.size() < iStored || iStored < 2)
        return {};
    return std::vector<std::uint8_t>(positions.begin() + 2, positions.begin() + long(iStored));
}

// Goes on after a problem, so that one run shows all that it can find. The order matters: the
// entry loop fills directories for the name file check, and the chain loop fills owner and nHeld
// for the table and header checks.
std::vector<std::string> FileSystemProblems(const emulator::CVirtualToken &token)
{
    std::vector<std::string> problems;
    const TOKEN_FS_VIEW view = ReadTokenFs(token);
    const FS_HEADER &header = view.header;
    if (header.abMarker[0] != 1 || header.abMarker[1] != 1 || header.abMarker[2] != 0)
        problems.push_back("header marker is not 1, 1, 0");
    if (header.bUnitSize != kUnitSize)
        problems.push_back("unit size " + std::to_string(header.bUnitSize));
    if (header.bReserved != 0 ||
        std::any_of(std::begin(header.abReserved), std::end(header.abReserved),
                    [](std::uint8_t b) { return b != 0; }))
        problems.push_back("reserved header bytes are not 0");

    // The table: root first, keys ascending and unique, kinds well-formed.
    const std::vector<DIR_ENTRY> &entries = view.vecEntries;
    if (entries.empty() || entries[0].bDirId != 0 || entries[0].bFileId != 0 ||
        entries[0].bAttr != kAttrRoot || entries[0].bUnit != 0)
        problems.push_back("the table does not begin with the root entry");
    // The root exists without a directory entry of its own kind, so it is put in beforehand.
    std::set<int> directories = {0};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DIR_ENTRY &entry = entries[i];
        // Equal keys fail here as well, which makes this the check for repeated entries too.
        if (i > 0 && EntryKey(entries[i - 1]) >= EntryKey(entry))
            problems.push_back(Describe(entry) + " is out of key order or repeated");
        if ((entry.bAttr & 0x80) != 0)
            problems.push_back(Describe(entry) + " has attribute bit 7 set");
        if (entry.bFileId == 0 && i > 0) {
            if (entry.bAttr != kAttrDirectory || entry.bUnit != 0 || entry.bDirId == 0)
                problems.push_back(Describe(entry) + " is no well-formed directory entry");
            // Inserted even when malformed, so that name records for it do not raise a second
            // complaint.
            directories.insert(entry.bDirId);
        }
        if (entry.bFileId != 0 && (entry.bAttr & (kAttrDirectory | kAttrRoot)) != 0)
            problems.push_back(Describe(entry) + " is a file marked as a directory");
    }

    // Chains of data files.
    std::map<int, std::string> owner; // unit -> the file holding it
    int nHeld = 0;
    std::set<int> slots;
    const auto keyTable = token.KeyTable();
    for (const DIR_ENTRY &entry : entries) {
        if (IsKey(entry)) {
            // For a key file bUnit is a key slot, not a memory unit. The range test must come
            // first because it guards the index into keyTable.
            if (entry.bUnit >= 24 || keyTable[entry.bUnit] == 0)
                problems.push_back(Describe(entry) + ": key slot not in use");
            else if (!slots.insert(entry.bUnit).second)
                problems.push_back(Describe(entry) + ": key slot shared");
            continue;
        }
        if (!IsData(entry))
            continue;
        const bool bProtected = IsProtected(entry);
        const std::vector<int> chain = ChainOnToken(view, entry.bUnit);
        // Cleared by any fault in the chain, so that the size check below does not add a
        // misleading message.
        bool bSound = true;
        for (int iUnit : chain) {
            if (!InPool(iUnit, bProtected)) {
                problems.push_back(Describe(entry) + ": unit " + std::to_string(iUnit) +
                                   " outside its pool");
                bSound = false;
            }
            // emplace keeps the first holder and fails for a later one. A chain that loops is
            // caught here too, as its units are already held by the same file.
            if (iUnit < kAllocEntries && !owner.emplace(iUnit, Describe(entry)).second) {
                problems.push_back(Describe(entry) + ": unit " + std::to_string(iUnit) +
                                   " also held by " + owner[iUnit]);
                bSound = false;
            }
        }
        // A chain that runs into a free unit, leaves the table or loops has a last unit whose
        // entry is not the end mark.
        if (chain.empty() || chain.back() >= kAllocEntries ||
            view.abAllocTable[chain.back()] != kUnitEnd) {
            problems.push_back(Describe(entry) + ": chain does not end");
            bSound = false;
        }
        nHeld += int(chain.size());
        if (bSound) {
            const int iStored = StoredSizeOnToken(token, entry.bUnit);
            // The smallest size is two size bytes and one data byte. The division rounds up: 130
            // stored bytes need (130 + 15) / 16 = 9 units.
            if (iStored < 3 || (iStored + kUnitSize - 1) / kUnitSize != int(chain.size()))
                problems.push_back(Describe(entry) + ": stored size " + std::to_string(iStored) +
                                   " for " + std::to_string(chain.size()) + " units");
        }
    }
    // Covers the reserved units as well: they too must be marked free.
    for (int i = 0; i < kAllocEntries; ++i)
        if (owner.count(i) == 0 && view.abAllocTable[i] != kUnitFree)
            problems.push_back("unit " + std::to_string(i) + " is marked (" +
                               Hex(view.abAllocTable[i]) + ") but no file holds it");
    // The count starts from all 96 units, including the reserved 0, 32 and 64 that no file may
    // hold. An empty token thus shows 96, and a file of two units brings it to 94.
    if (header.bFreeUnits != kDataUnits - nHeld)
        problems.push_back("bFreeUnits " + std::to_string(header.bFreeUnits) + ", but " +
                           std::to_string(kDataUnits - nHeld) + " units are free");

    DIR_ENTRY nameFile{};
    if (FindEntryOnToken(view, 0, 0xFF, &nameFile) && IsData(nameFile) &&
        StoredSizeOnToken(token, nameFile.bUnit) == kNameFileStored) {
        std::vector<std::uint8_t> file = FileDataOnToken(token, 0, 0xFF);
        // The size differs only when the chain is too short for the stored size, which the chain
        // loop has already reported.
        if (file.size() == std::size_t(kNameFileSize))
            CheckNameFile(file, directories, problems);
    }
    return problems;
}

::testing::AssertionResult FileSystemConsistent(const emulator::CVirtualToken &token)
{
    const std::vector<std::string> problems = FileSystemProblems(token);
    if (problems.empty())
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    result << "the token's file system is inconsistent:";
    for (const std::string &strProblem : problems)
        result << "\n  " << strProblem;
    return result;
}

::testing::AssertionResult CacheMatchesToken(const CTokenContext &context,
                                             const emulator::CVirtualToken &token)
{
    const TOKEN_FS_VIEW view = ReadTokenFs(token);
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    // result is a failure from the start so that differences can be appended to it; it is returned
    // only if this flag was cleared.
    bool bSame = true;
    if (std::memcmp(&view.header, &fs::FileSystemOf(context).Header(), sizeof view.header) != 0) {
        result << "\n  the headers differ";
        bSame = false;
    }
    for (int i = 0; i < kAllocEntries; ++i)
        if (view.abAllocTable[i] != fs::FileSystemOf(context).AllocTable()[i]) {
            result << "\n  allocation entry " << i << ": token " << Hex(view.abAllocTable[i])
                   << ", context " << Hex(fs::FileSystemOf(context).AllocTable()[i]);
            bSame = false;
        }
    // The ordered map puts the entries in ascending key order, the order a sound token table has.
    std::map<std::uint16_t, DIR_ENTRY> cache(fs::FileSystemOf(context).Entries().begin(),
                                             fs::FileSystemOf(context).Entries().end());
    // emplace changes nothing when key 0 is already there, so a cached root entry is still
    // compared as it is.
    cache.emplace(std::uint16_t(0), DIR_ENTRY{0, 0, kAttrRoot, 0});
    std::vector<DIR_ENTRY> fromCache;
    for (const auto &[wKey, entry] : cache)
        fromCache.push_back(entry);
    // The sizes are compared first because std::equal reads as many token entries as fromCache
    // has.
    const bool bTableSame = fromCache.size() == view.vecEntries.size() &&
                            std::equal(fromCache.begin(), fromCache.end(), view.vecEntries.begin(),
                                       [](const DIR_ENTRY &a, const DIR_ENTRY &b) {
                                           return std::memcmp(&a, &b, 4) == 0;
                                       });
    if (!bTableSame) {
        result << "\n  the directory tables differ: token";
        for (const DIR_ENTRY &entry : view.vecEntries)
            result << " " << Describe(entry);
        result << "; context";
        for (const DIR_ENTRY &entry : fromCache)
            result << " " << Describe(entry);
        bSame = false;
    }
    if (bSame)
        return ::testing::AssertionSuccess();
    return result;
}

} // namespace kovrand::test
