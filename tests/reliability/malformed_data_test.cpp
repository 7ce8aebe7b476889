// SPDX-License-Identifier: BSD-2-Clause
// Token data that no library wrote: a populated token whose area 1 or name
// file is damaged on purpose - chains that loop, run into reserved units or
// out of the table, stored sizes that do not fit their chains, repeated,
// unsorted and mixed-up entries, headers that lie, name records of odd
// lengths. Every case is opened and its damaged part used directly (a
// transfer over a broken chain is refused, a walk takes at most one step
// per table entry), then every file-system export is run over it: all of
// them end, within a bounded number of exchanges, without reading or
// writing outside their buffers (the sanitizer leg runs this too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/token_context.h"
#include "reliability/reliability_fixture.h"

namespace kovrand::test {
namespace {

using namespace fs;

// Cases() yields one MALFORMED_CASE per kind of damage, and the single parameterized test takes
// each through the same steps: build the populated token, plant the damage straight into token
// memory, reopen, check the damaged part, then run the tour. Planting goes round the library, so
// its context learns of the damage through the reopening in between. The fixture holds the readers
// that locate entries and chains, the Put helpers that overwrite them, and the exchange counter
// that turns "this ends" into a number. Helpers that locate things read the token as it is now, so
// cases ask them before they write.
class MalformedData;

struct MALFORMED_CASE {
    const char *szName;
    // Runs after Populate and before Reopen, so it can rely on an intact token when it looks up
    // chains and entries.
    std::function<void(MalformedData &)> fnPlant;
    KOVR_STATUS dwOpenStatus;                     // of kovr_OpenDevice on the damaged token
    // Runs on the reopened context and before the tour, so whatever it creates, deletes or enters
    // is what the tour starts from.
    std::function<void(MalformedData &)> fnCheck; // the damaged part used directly
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// report would show the struct's raw bytes.
void PrintTo(const MALFORMED_CASE &c, std::ostream *pOut) { *pOut << c.szName; }

// Far more than any walk bounded by the table needs, far less than one that runs away.
constexpr std::uint64_t kTourExchangeLimit = 60000;

// The using declarations sit under public because the case lambdas and TransfersAreRefused are not
// members and still have to call the fixture's helpers on the object they are given.
class MalformedData : public ReliabilityTest, public ::testing::WithParamInterface<MALFORMED_CASE> {
public:
    using TokenTest::Context;
    using TokenTest::CreateData;
    using TokenTest::FileSystem;
    using TokenTest::m_pContext;
    using TokenTest::ReadFile;
    using TokenTest::Token;
    using TokenTest::WriteFile;

    // Where things are on the populated token.
    DIR_ENTRY Entry(std::uint8_t bDir, std::uint8_t bFile)
    {
        // A missing entry is recorded as a failure but the test goes on with an all-zero entry, so
        // a case that asks for a wrong file fails here first.
        DIR_ENTRY entry{};
        EXPECT_TRUE(FindEntryOnToken(ReadTokenFs(Token()), bDir, bFile, &entry));
        return entry;
    }
    std::vector<int> Chain(std::uint8_t bDir, std::uint8_t bFile)
    {
        // Follows the allocation table as it stands at the time of the call, which is why a case
        // takes the chain first and damages it afterwards.
        return ChainOnToken(ReadTokenFs(Token()), Entry(bDir, bFile).bUnit);
    }
    int EntryIndex(std::uint8_t bDir, std::uint8_t bFile)
    {
        // The index counts from the start of the directory table, and PutEntry multiplies it by 4
        // to find the entry's bytes. With repeated entries the first one is returned.
        const std::vector<DIR_ENTRY> entries = ReadTokenFs(Token()).vecEntries;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].bDirId == bDir && entries[i].bFileId == bFile)
                return int(i);
        ADD_FAILURE() << "no entry " << int(bDir) << "/" << int(bFile);
        return 0;
    }

    // Planting damage, straight into token memory.
    void PutTable(int iUnit, std::uint8_t bValue)
    {
        // The allocation table has one byte per unit holding the next unit of the chain, so a
        // single byte is enough to bend a chain.
        Token().WriteMemory(kMetadataArea, kAllocTableOffset + iUnit, {bValue});
    }
    void PutEntry(int iIndex, const DIR_ENTRY &entry)
    {
        Token().WriteMemory(kMetadataArea, kDirTableOffset + 4 * iIndex,
                            {entry.bDirId, entry.bFileId, entry.bAttr, entry.bUnit});
    }
    void PutEntries(const std::vector<DIR_ENTRY> &entries)
    {
        // Always writes the whole table of 100 entries of 4 bytes. Places after the given entries
        // become zero, so no old entry survives behind a shorter list, and entries past the
        // hundredth are dropped.
        std::vector<std::uint8_t> bytes(400, 0);
        for (std::size_t i = 0; i < entries.size() && i < 100; ++i)
            std::memcpy(bytes.data() + 4 * i, &entries[i], 4);
        Token().WriteMemory(kMetadataArea, kDirTableOffset, bytes);
    }
    void PutStoredSize(int iUnit, std::uint16_t wSize)
    {
        // Units are 16 bytes and areas 512, so an area holds 32 units: unit 33 starts at byte 528,
        // which is byte 16 of the second data area. The size takes the first two bytes of a file's
        // first unit, low byte first.
        const int iStart = iUnit * 16;
        Token().WriteMemory(kFirstDataArea + iStart / 512, iStart % 512,
                            {std::uint8_t(wSize), std::uint8_t(wSize >> 8)});
    }
    void PutHeaderByte(int iOffset, std::uint8_t bValue)
    {
        Token().WriteMemory(kMetadataArea, iOffset, {bValue});
    }
    // The name file's 128 bytes, replaced whole along its (intact) chain.
    void PutNameFile(const std::vector<std::uint8_t> &file)
    {
        // Two placeholder bytes stand where the stored size lies, so that an index into this image
        // equals the position along the chain.
        std::vector<std::uint8_t> positions(2, 0);
        positions.insert(positions.end(), file.begin(), file.end());
        const std::vector<int> chain = Chain(0, NAME_FILE_ID);
        // Brings the image to 2 + 128 bytes: a short file is padded with zeros, and a longer one
        // is cut, which lets a case pass a record that would run past the end.
        positions.resize(130, 0);
        positions.resize(chain.size() * 16, 0); // the last unit's bytes past the file
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const int iStart = chain[i] * 16;
            // The first unit is written from its third byte on, 14 bytes instead of 16, so the
            // placeholder never reaches the token and the file keeps a valid size.
            const std::size_t iFirst = i == 0 ? 2 : 0; // keep the stored size
            std::vector<std::uint8_t> unit(positions.begin() + long(i * 16 + iFirst),
                                           positions.begin() + long(i * 16 + 16));
            Token().WriteMemory(kFirstDataArea + iStart / 512, iStart % 512 + int(iFirst), unit);
        }
    }

    // Using the damaged token.
    KOVR_STATUS ReadAll(std::uint8_t bFile, std::uint16_t wOffset, std::uint16_t wLength)
    {
        KOVR_STATUS status = 0;
        ReadFile(bFile, wOffset, wLength, &status);
        return status;
    }
    std::uint64_t ExchangesOf(const std::function<void()> &call)
    {
        // Clears whatever was traced before, so the count covers this call alone.
        m_Platform.ClearTrace();
        call();
        return m_Platform.ExchangeCount();
    }

    // Every file-system export over the damaged token: listings, reports,
    // transfers of every file found, lookups by name and GUID, the
    // properties that read the system files, creation and deletion.
    void RunTour()
    {
        // Lists the current directory by rising index until the first refusal. The limit of 110 is
        // above the 100 entries a table can hold, so a listing that failed to stop by itself would
        // still end here.
        const auto list = [&](std::vector<std::uint8_t> *pDirs, std::vector<std::uint8_t> *pFiles) {
            for (std::uint32_t i = 0; i < 110; ++i) {
                FILE_INFO info{};
                if (kovr_Directory(m_pContext, 0, i, &info, 0) != KOVR_OK)
                    break;
                if (info.bType == FILE_TYPE_DIR)
                    pDirs->push_back(info.bId);
                else if (info.bType != FILE_TYPE_ROOT)
                    pFiles->push_back(info.bId);
            }
        };
        // Writes back the buffer that was just read. The size limit leaves out empty files and
        // absurd stored sizes such as 0xFFFF, and the buffer has exactly the reported size, so a
        // transfer that goes one byte over is visible to a sanitizer.
        const auto useFiles = [&](const std::vector<std::uint8_t> &files) {
            for (const std::uint8_t bFile : files) {
                FILE_INFO info{};
                if (kovr_GetFileInfo(m_pContext, 0, bFile, 0, &info, 0) == KOVR_OK &&
                    info.wSize > 0 && info.wSize <= 2000) {
                    std::vector<std::uint8_t> data(info.wSize);
                    std::uint16_t wDone = 0;
                    kovr_Read(m_pContext, 0, 0, data.data(), info.wSize, &wDone);
                    kovr_Write(m_pContext, 0, 0, data.data(), info.wSize, &wDone);
                }
            }
        };
        // The identifiers are collected before anything is changed, because the deletions at the
        // end would otherwise shift the listing they work from.
        std::vector<std::uint8_t> dirs, files;
        list(&dirs, &files);
        useFiles(files);
        for (const std::uint8_t bDir : dirs) {
            // A damaged entry may be listed and still not be enterable; the tour skips it and goes
            // on with the next.
            if (kovr_ChangeDir(m_pContext, 0, bDir, nullptr) != KOVR_OK)
                continue;
            std::vector<std::uint8_t> subDirs, subFiles;
            list(&subDirs, &subFiles);
            useFiles(subFiles);
            std::vector<std::uint8_t> buffer(128);
            kovr_GetProperty(m_pContext, PROP_DIR_NAME, 0, buffer.data(), 128);
            kovr_ChangeDir(m_pContext, 0, bDir, nullptr);
            kovr_GetProperty(m_pContext, PROP_DIR_GUID, 0, buffer.data(), 16);
        }
        // These are the name of directory 0x20 and the GUID of 0x21 on the populated token. The
        // damage decides whether either is found, so the results are ignored and the tour returns
        // to the root for the steps that follow.
        kovr_ChangeDir(m_pContext, DIR_BY_NAME, 0, "abc");
        kovr_ChangeDir(m_pContext, DIR_BY_GUID, 0, kGuid);
        kovr_ChangeDir(m_pContext, 0, 0, nullptr);
        for (const int iProperty :
             {PROP_LABEL, PROP_SPACE_INFO, PROP_FREE_OPEN, PROP_FREE_PROTECTED}) {
            // Sized to the exact length handed over, 32 or 4 bytes, so that writing more than was
            // asked for leaves the allocation.
            std::vector<std::uint8_t> buffer(
                iProperty == PROP_LABEL || iProperty == PROP_SPACE_INFO ? 32 : 4);
            kovr_GetProperty(m_pContext, iProperty, 0, buffer.data(), std::uint32_t(buffer.size()));
        }
        FILE_INFO dir{};
        dir.bId = 0x60;
        kovr_CreateDir(m_pContext, 0, "new", nullptr, &dir, sizeof dir);
        // Creating a directory also enters it, so the tour goes back to the root before it creates
        // and deletes files there.
        kovr_ChangeDir(m_pContext, 0, 0, nullptr);
        // One small file and one that needs a longer chain: with its two size bytes, 300 becomes
        // 302 bytes, or 19 units of 16.
        for (const std::uint16_t wSize : {20, 300}) {
            const FILE_INFO info = DataFile(0x61, wSize);
            if (kovr_CreateFile(m_pContext, 0, &info, sizeof info) == KOVR_OK)
                kovr_DeleteFile(m_pContext, 0, 0x61);
        }
        // These are the root's files, and the root is the current directory here. "new" is deleted
        // by name afterwards because it was created after the listing and is not among dirs.
        for (const std::uint8_t bFile : files)
            kovr_DeleteFile(m_pContext, 0, bFile);
        for (const std::uint8_t bDir : dirs)
            kovr_DeleteDir(m_pContext, 0, bDir, nullptr);
        kovr_DeleteDir(m_pContext, DIR_BY_NAME, 0, "new");
    }
};

// A name record's bytes.
std::vector<std::uint8_t> Record(std::uint8_t bDir, std::uint8_t bFlags, std::uint8_t bLength,
                                 const std::vector<std::uint8_t> &data)
{
    // The length byte is taken as given and not compared with the data, so a case can make a
    // record claim more or less than it carries.
    std::vector<std::uint8_t> bytes = {bDir, bFlags, bLength};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::vector<std::uint8_t> Join(std::vector<std::vector<std::uint8_t>> parts, std::size_t iAt = 0)
{
    std::vector<std::uint8_t> bytes(iAt, 0);
    for (const auto &part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

const std::vector<std::uint8_t> kAbc = {'a', 'b', 'c'};

// The checks of a broken chain of file 5 (20 bytes, units u0 and u1).
void TransfersAreRefused(MalformedData &t)
{
    // The 20 bytes and their stored size take 22 bytes, so a transfer needs both units. In
    // ChainLoopsBack only the link behind u1 is bent, which those bytes do not need, and the
    // transfer is still refused: the chain has to be sound to its end.
    EXPECT_EQ(t.ReadAll(5, 0, 20), KOVR_E_REFUSED);
    EXPECT_EQ(t.WriteFile(5, 0, std::vector<std::uint8_t>(20, 1)), KOVR_E_REFUSED);
    // A walk takes at most one step per table entry: a read costs the
    // context checks, the stored size and at most 100 blocks.
    EXPECT_LE(t.ExchangesOf([&] { t.ReadAll(5, 0, 20); }), 110u);
}

std::vector<MALFORMED_CASE> Cases()
{
    return {
        // ------------------------------------------------------- chains
        {"ChainLoopsBack",
         [](MalformedData &t) {
             const auto chain = t.Chain(0, 5);
             t.PutTable(chain[1], std::uint8_t(chain[0]));
         },
         KOVR_OK, TransfersAreRefused},
        {"ChainLoopsOnItsFirstUnit",
         [](MalformedData &t) {
             const auto chain = t.Chain(0, 5);
             t.PutTable(chain[0], std::uint8_t(chain[0]));
         },
         KOVR_OK, TransfersAreRefused},
        {"ChainRunsIntoAReservedUnit", [](MalformedData &t) { t.PutTable(t.Chain(0, 5)[0], 32); },
         KOVR_OK, TransfersAreRefused},
        {"ChainRunsIntoTheOtherPool", [](MalformedData &t) { t.PutTable(t.Chain(0, 5)[0], 40); },
         KOVR_OK, TransfersAreRefused},
        {"ChainRunsIntoAFreeUnit", [](MalformedData &t) { t.PutTable(t.Chain(0, 5)[0], 25); },
         KOVR_OK, TransfersAreRefused},
        {"ChainRunsOutOfTheTable", [](MalformedData &t) { t.PutTable(t.Chain(0, 5)[0], 150); },
         KOVR_OK, TransfersAreRefused},
        {"FileStartsOutsideTheTable",
         [](MalformedData &t) {
             // Only the start unit changes; identifiers and attributes stay valid, so the file is
             // still found and the refusal comes from its chain.
             DIR_ENTRY entry = t.Entry(0, 5);
             entry.bUnit = 200;
             t.PutEntry(t.EntryIndex(0, 5), entry);
         },
         KOVR_OK,
         [](MalformedData &t) {
             FILE_INFO info{};
             EXPECT_EQ(kovr_GetFileInfo(t.m_pContext, 0, 5, 0, &info, 0), KOVR_E_REFUSED);
             EXPECT_EQ(t.ReadAll(5, 0, 20), KOVR_E_REFUSED);
             // Deletion succeeds although the chain cannot be walked, so a user can still get rid
             // of such a file.
             EXPECT_EQ(kovr_DeleteFile(t.m_pContext, 0, 5), KOVR_OK);
         }},
        {"FileStartsOnAReservedUnit",
         [](MalformedData &t) {
             DIR_ENTRY entry = t.Entry(0, 5);
             entry.bUnit = 0;
             t.PutEntry(t.EntryIndex(0, 5), entry);
         },
         KOVR_OK, [](MalformedData &t) { EXPECT_NE(t.ReadAll(5, 0, 20), KOVR_OK); }},
        {"TwoFilesShareAChain",
         [](MalformedData &t) {
             // File 5 now begins at the first unit of file 1 in 0x20 and takes its stored size
             // from there too. Which result a read gives is left open, except that the context
             // must stay valid.
             DIR_ENTRY entry = t.Entry(0, 5);
             entry.bUnit = t.Entry(0x20, 1).bUnit;
             t.PutEntry(t.EntryIndex(0, 5), entry);
         },
         KOVR_OK, [](MalformedData &t) { EXPECT_NE(t.ReadAll(5, 0, 30), KOVR_E_BAD_CONTEXT); }},

        // ------------------------------------------------- stored sizes
        {"StoredSizeLargerThanTheChain",
         [](MalformedData &t) { t.PutStoredSize(t.Chain(0, 5)[0], 600); }, KOVR_OK,
         [](MalformedData &t) {
             // Bytes 400 to 499 lie inside the claimed 600, so the size check lets them through;
             // the two units hold only 32 bytes, and the walk along the chain is what refuses.
             EXPECT_EQ(t.ReadAll(5, 400, 100), KOVR_E_REFUSED);
             EXPECT_EQ(t.WriteFile(5, 400, {1, 2, 3}), KOVR_E_REFUSED);
         }},
        {"StoredSizeBelowItsOwnTwoBytes",
         [](MalformedData &t) { t.PutStoredSize(t.Chain(0, 5)[0], 1); }, KOVR_OK,
         [](MalformedData &t) {
             // The stored size counts its own two bytes, so 1 is below the smallest possible value
             // and a plain subtraction of 2 would wrap round to a huge length.
             EXPECT_NE(t.ReadAll(5, 0, 10), KOVR_OK);
             EXPECT_NE(t.WriteFile(5, 0, {1}), KOVR_OK);
         }},
        {"StoredSizeOfTheLargestValue",
         [](MalformedData &t) { t.PutStoredSize(t.Chain(0, 5)[0], 0xFFFF); }, KOVR_OK,
         [](MalformedData &t) {
             FILE_INFO info{};
             EXPECT_NE(kovr_OpenFile(t.m_pContext, 0, 5, &info, sizeof info), KOVR_OK);
             EXPECT_NE(t.ReadAll(5, 0, 10), KOVR_OK);
         }},

        // ------------------------------------------------------ entries
        {"RepeatedEntriesKeepTheFirst",
         [](MalformedData &t) {
             std::vector<DIR_ENTRY> entries = ReadTokenFs(t.Token()).vecEntries;
             DIR_ENTRY copy = t.Entry(0, 5);
             copy.bUnit = 50; // the repeat points elsewhere
             // Placed directly behind the original, so a search from the front meets the intact
             // entry first. The expected pattern would not come back from a file starting at unit
             // 50.
             entries.insert(entries.begin() + t.EntryIndex(0, 5) + 1, copy);
             t.PutEntries(entries);
         },
         KOVR_OK, [](MalformedData &t) { EXPECT_EQ(t.ReadFile(5, 0, 20), FilePattern(0, 5, 20)); }},
        {"UnsortedEntries",
         [](MalformedData &t) {
             std::vector<DIR_ENTRY> entries = ReadTokenFs(t.Token()).vecEntries;
             // Puts the root last and files ahead of their directories. Reading in the root and in
             // 0x20 shows that a lookup depends on neither order.
             std::reverse(entries.begin(), entries.end());
             t.PutEntries(entries);
         },
         KOVR_OK,
         [](MalformedData &t) {
             EXPECT_EQ(t.ReadFile(5, 0, 20), FilePattern(0, 5, 20));
             ASSERT_EQ(kovr_ChangeDir(t.m_pContext, 0, 0x20, nullptr), KOVR_OK);
             EXPECT_EQ(t.ReadFile(1, 0, 40), FilePattern(0x20, 1, 40));
         }},
        {"HundredEntriesWithoutAnEnd",
         [](MalformedData &t) {
             std::vector<DIR_ENTRY> entries = ReadTokenFs(t.Token()).vecEntries;
             // Fills the table so that no zero entry marks its end. At most 100 identifiers from
             // 0x70 on are used, up to 0xD3, so the counter cannot wrap and repeat one.
             for (std::uint8_t bId = 0x70; entries.size() < 100; ++bId)
                 entries.push_back(DIR_ENTRY{bId, 0, kAttrDirectory, 0});
             t.PutEntries(entries);
         },
         KOVR_OK,
         [](MalformedData &t) {
             EXPECT_FALSE(t.FileSystem().HasRoom());
             EXPECT_EQ(t.CreateData(0x61, 10), KOVR_E_NO_ROOM);
         }},
        {"EntryKindsMixedUp",
         [](MalformedData &t) {
             std::vector<DIR_ENTRY> entries = ReadTokenFs(t.Token()).vecEntries;
             // For a key file the last byte is a key slot and not a unit, so 200 has to be caught
             // where the slot is used.
             entries.push_back(DIR_ENTRY{0, 0x0A, kAttrKeyFile, 200}); // slot 200
             entries.push_back(
                 DIR_ENTRY{0, 0x0B, kAttrDirectory | kAttrRoot, 20}); // a file as directory
             entries.push_back(DIR_ENTRY{0x30, 0, 0xBF, 7});          // every bit but 6
             t.PutEntries(entries);
         },
         KOVR_OK,
         [](MalformedData &t) {
             FILE_INFO info{};
             // Opening succeeds because it does not touch the slot. The write and the deletion
             // bring the token's own refusal, KOVR_E_NO_ROOM, while the HMAC call answers
             // KOVR_E_REFUSED.
             ASSERT_EQ(kovr_OpenFile(t.m_pContext, 0, 0x0A, &info, sizeof info), KOVR_OK);
             std::uint16_t wDone = 0;
             EXPECT_EQ(kovr_Write(t.m_pContext, 0, 0, kSlotKey, 16, &wDone), KOVR_E_NO_ROOM)
                 << "the token refuses slot 200";
             std::uint8_t abDigest[16];
             EXPECT_EQ(kovr_MD5_HMAC(t.m_pContext, 0x0A, 6, "m", 1, abDigest), KOVR_E_REFUSED);
             EXPECT_EQ(kovr_DeleteFile(t.m_pContext, 0, 0x0A), KOVR_E_NO_ROOM);
         }},
        {"NoRootEntry",
         [](MalformedData &t) {
             std::vector<DIR_ENTRY> entries = ReadTokenFs(t.Token()).vecEntries;
             // The root's entry stands first in the table of the populated token. Files in the
             // root must be found by their directory identifier 0 without it.
             entries.erase(entries.begin());
             t.PutEntries(entries);
         },
         KOVR_OK, [](MalformedData &t) { EXPECT_EQ(t.ReadFile(5, 0, 20), FilePattern(0, 5, 20)); }},

        // ------------------------------------------------------- header
        {"NoUnitsFreeByTheHeader", [](MalformedData &t) { t.PutHeaderByte(3, 0); }, KOVR_OK,
         [](MalformedData &t) { EXPECT_EQ(t.CreateData(0x61, 10), KOVR_E_NO_ROOM); }},
        {"AllUnitsFreeByTheHeader", [](MalformedData &t) { t.PutHeaderByte(3, 255); }, KOVR_OK,
         [](MalformedData &t) {
             // The header promises 255 free units, but 481 bytes plus the stored size need 31
             // units of 16, and the free units are counted in the table as well.
             EXPECT_EQ(t.CreateData(0x61, 481), KOVR_E_NO_ROOM) << "the pools still count";
         }},
        {"NoMarker", [](MalformedData &t) { t.PutHeaderByte(1, 0); }, KOVR_E_NO_ROOM,
         [](MalformedData &t) {
             // The one case whose opening does not return KOVR_OK. The context is used all the
             // same, here and by the whole tour.
             EXPECT_EQ(t.CreateData(0x61, 10), KOVR_E_REFUSED);
             EXPECT_NE(t.ReadAll(5, 0, 20), KOVR_OK);
         }},
        {"UnitSizeZero", [](MalformedData &t) { t.PutHeaderByte(4, 0); }, KOVR_OK,
         [](MalformedData &t) {
             EXPECT_EQ(t.CreateData(0x61, 10), KOVR_E_REFUSED);
             EXPECT_NE(t.ReadAll(5, 0, 20), KOVR_OK);
             // The value is not checked: with a unit size of 0 the call only has to return,
             // without dividing by it.
             std::int32_t iFree = -1;
             kovr_GetProperty(t.m_pContext, PROP_FREE_OPEN, 0, &iFree, sizeof iFree);
         }},
        {"UnitSize255", [](MalformedData &t) { t.PutHeaderByte(4, 255); }, KOVR_OK,
         [](MalformedData &t) { EXPECT_NE(t.ReadAll(5, 0, 20), KOVR_OK); }},

        // -------------------------------------------------- name records
        {"NameRecordReachingPastTheFile",
         [](MalformedData &t) {
             // The head says 200 bytes while only 128 - 3 = 125 follow it, so a comparison that
             // believes the length would read past the file.
             t.PutNameFile(Record(0x20, 2, 200, std::vector<std::uint8_t>(125, 'a')));
         },
         KOVR_OK,
         [](MalformedData &t) {
             // No directory has the identifier 0x55, so success or failure here depends on the
             // name alone.
             EXPECT_EQ(kovr_ChangeDir(t.m_pContext, DIR_BY_NAME, 0x55, "a"), KOVR_E_NO_DIRECTORY);
             std::vector<std::uint8_t> name(128);
             ASSERT_EQ(kovr_ChangeDir(t.m_pContext, 0, 0x20, nullptr), KOVR_OK);
             EXPECT_EQ(kovr_GetProperty(t.m_pContext, PROP_DIR_NAME, 0, name.data(), 128),
                       KOVR_E_NO_NAME_RECORD);
         }},
        {"NameRecordFillingTheFileToItsLastByte",
         [](MalformedData &t) {
             // 3 + 125 = 128, the largest record that fits; one byte more would make it the case
             // above.
             t.PutNameFile(Record(0x20, 2, 125, std::vector<std::uint8_t>(125, 'a')));
         },
         KOVR_OK,
         [](MalformedData &t) {
             // The search succeeds with three letters although the record holds 125, so a shorter
             // text matches the beginning of a longer name.
             EXPECT_EQ(kovr_ChangeDir(t.m_pContext, DIR_BY_NAME, 0x55, "aaa"), KOVR_OK);
             FILE_INFO dir{};
             dir.bId = 0x61;
             ASSERT_EQ(kovr_ChangeDir(t.m_pContext, 0, 0, nullptr), KOVR_OK);
             EXPECT_EQ(kovr_CreateDir(t.m_pContext, 0, "b", nullptr, &dir, sizeof dir),
                       KOVR_E_NO_ROOM)
                 << "no byte is left for another record";
         }},
        {"NameRecordEndingOnTheLastByteAskedForItsGuid",
         [](MalformedData &t) {
             // The first record takes 3 + 117 = 120 bytes and the second 3 + 5 = 8, ending exactly
             // at byte 128.
             t.PutNameFile(Join({Record(0x21, 2, 117, std::vector<std::uint8_t>(117, 'x')),
                                 Record(0x20, 2, 5, {'a', 'b', 'c', 'd', 'e'})}));
         },
         KOVR_OK,
         [](MalformedData &t) {
             // The record of 0x20 lies in the last 8 bytes: its "GUID" would
             // reach 11 bytes past the file.
             ASSERT_EQ(kovr_ChangeDir(t.m_pContext, 0, 0x20, nullptr), KOVR_OK);
             std::vector<std::uint8_t> guid(16);
             const KOVR_STATUS status =
                 kovr_GetProperty(t.m_pContext, PROP_DIR_GUID, 0, guid.data(), 16);
             // Either answer is accepted; what matters is that the 16 bytes are not fetched from
             // behind the file.
             EXPECT_TRUE(status == KOVR_OK || status == KOVR_E_NO_NAME_RECORD) << status;
         }},
        {"GuidRecordReachingPastTheFile",
         [](MalformedData &t) {
             // The second head starts at byte 113 and its GUID at 116, so 12 of the 16 bytes fit
             // and PutNameFile cuts off the last 4.
             t.PutNameFile(Join({Record(0x21, 2, 110, std::vector<std::uint8_t>(110, 'x')),
                                 Record(0x20, 1, 0, std::vector<std::uint8_t>(16, 0x42))}));
         },
         KOVR_OK,
         [](MalformedData &t) {
             std::uint8_t abGuid[16];
             std::memset(abGuid, 0x42, sizeof abGuid);
             // The searched GUID equals the bytes that are there, so a comparison that stopped at
             // the end of the file would report a match; a cut record must not count.
             EXPECT_EQ(kovr_ChangeDir(t.m_pContext, DIR_BY_GUID, 0x55, abGuid),
                       KOVR_E_NO_DIRECTORY);
         }},
        {"RecordsWithoutFlagsOrLength",
         [](MalformedData &t) {
             // In turn: a record with no flag set, a name of length 0, a record with both flags
             // whose length of 9 does not fit its 16 bytes, and a proper one. A walk has to move
             // forward over each, even where the length adds nothing.
             t.PutNameFile(Join({Record(0x20, 0, 3, kAbc), Record(0x21, 2, 0, {}),
                                 Record(0x20, 3, 9, std::vector<std::uint8_t>(16, 7)),
                                 Record(0x21, 2, 3, kAbc)}));
         },
         KOVR_OK,
         [](MalformedData &t) {
             const KOVR_STATUS status = kovr_ChangeDir(t.m_pContext, DIR_BY_NAME, 0x55, "abc");
             EXPECT_TRUE(status == KOVR_OK || status == KOVR_E_NO_DIRECTORY) << status;
             ASSERT_EQ(kovr_ChangeDir(t.m_pContext, 0, 0x20, nullptr), KOVR_OK);
             std::vector<std::uint8_t> name(128);
             kovr_GetProperty(t.m_pContext, PROP_DIR_NAME, 0, name.data(), 128);
         }},
        {"RecordHeadInTheLastThreeBytes",
         [](MalformedData &t) {
             // The first record ends at 3 + 122 = 125, so the second has its full head in bytes
             // 125 to 127 and none of the 9 bytes it announces.
             t.PutNameFile(
                 Join({Record(0x21, 2, 122, std::vector<std::uint8_t>(122, 'x')), {0x20, 2, 9}}));
         },
         KOVR_OK,
         [](MalformedData &t) {
             // The sound record before the broken one is still found.
             EXPECT_EQ(kovr_ChangeDir(t.m_pContext, DIR_BY_NAME, 0x55, "x"), KOVR_OK);
             FILE_INFO dir{};
             dir.bId = 0x61;
             ASSERT_EQ(kovr_ChangeDir(t.m_pContext, 0, 0, nullptr), KOVR_OK);
             EXPECT_EQ(kovr_CreateDir(t.m_pContext, 0, "b", nullptr, &dir, sizeof dir),
                       KOVR_E_NO_ROOM);
         }},
        {"NameFileOfPseudoRandomBytes",
         [](MalformedData &t) {
             std::vector<std::uint8_t> file(128);
             std::uint32_t dwState = 0x1234567;
             for (std::uint8_t &b : file) {
                 // A linear congruential generator with a fixed start value, so every run plants
                 // the same bytes. Bits 16 to 23 are taken because the low bits of such a
                 // generator repeat after a few steps.
                 dwState = dwState * 1103515245u + 12345u;
                 b = std::uint8_t(dwState >> 16);
             }
             // Makes the first record belong to an existing directory, so lookups for 0x20 have a
             // record to look at. The case has no check of its own; the tour is the test.
             file[0] = 0x20;
             t.PutNameFile(file);
         },
         KOVR_OK, [](MalformedData &) {}},
    };
}

TEST_P(MalformedData, IsRefusedAndEveryWalkEnds)
{
    const MALFORMED_CASE &c = GetParam();
    // An ASSERT inside Populate only leaves Populate, so the macro is needed to end the test
    // before damage is planted on a half-built token.
    ASSERT_NO_FATAL_FAILURE(Populate());
    m_bCheckOnTearDown = false; // damaged on purpose
    c.fnPlant(*this);
    ASSERT_EQ(Reopen(), c.dwOpenStatus);
    c.fnCheck(*this);
    // Runs last because it deletes the files and directories it found. The limit fails a test
    // whose walks do end, but only after far too many steps.
    EXPECT_LE(ExchangesOf([&] { RunTour(); }), kTourExchangeLimit);
    // Whatever the damage, the token can still be opened afterwards.
    const KOVR_STATUS reopened = Reopen();
    // KOVR_E_NO_ROOM is what a token without its marker answers, and the tour does not repair
    // that.
    EXPECT_TRUE(reopened == KOVR_OK || reopened == KOVR_E_NO_ROOM || reopened == KOVR_E_CONTEXT)
        << reopened;
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// both hold for every szName.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedData, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.szName); });

} // namespace
} // namespace kovrand::test
