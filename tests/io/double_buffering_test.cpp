// SPDX-License-Identifier: BSD-2-Clause
// The double buffer over real files: the chunk sequence and its contents,
// the refill boundaries, and the construction and length checks.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "io/double_buffering.h"
#include "crypto/temp_folder.h"

namespace {

using kovrand::io::CDoubleBuffering;
using kovrand::test::Pattern;
using Bytes = std::vector<std::uint8_t>;

// Reads real files through CDoubleBuffering with a 1024-byte buffer and checks the chunk lengths,
// the bytes and the errors. Counts does the main work: it writes a pattern file, drains it with
// GetData, compares the collected bytes with the file and returns the counts for the test to
// judge. The longest chunk allowed is 512, half the buffer.
class DoubleBuffering : public kovrand::test::TempFolderTest {
protected:
    // The counts GetData returns until the first 0 (and one more call), and
    // the bytes handed out.
    std::vector<int> Counts(std::size_t iFileSize, std::int32_t iChunk, Bytes *pData = nullptr)
    {
        const Bytes content = Pattern(iFileSize, 11);
        WriteFile("input", content);
        std::ifstream file(PathOf("input"), std::ios::binary);
        std::uint8_t abBuffer[1024];
        CDoubleBuffering reader(file, abBuffer, 1024, iChunk);
        std::vector<int> counts;
        Bytes data;
        // The limit stops a reader that never reports the end. The longest case, 5000 bytes one at
        // a time, needs 5001 calls.
        for (int guard = 0; guard < 10000; ++guard) {
            std::uint8_t abChunk[512];
            // A length of -1 stands for the chunk length given at construction.
            const int n = reader.GetData(abChunk, -1);
            counts.push_back(n);
            data.insert(data.end(), abChunk, abChunk + n);
            if (n == 0)
                break;
        }
        std::uint8_t abChunk[512];
        counts.push_back(reader.GetData(abChunk, iChunk)); // stays at the end
        EXPECT_EQ(data, content) << iFileSize << " bytes in chunks of " << iChunk;
        if (pData != nullptr)
            *pData = data;
        return counts;
    }
};

TEST_F(DoubleBuffering, ChunkSequences)
{
    // The second chunk covers bytes 384 to 767 and crosses the middle of the buffer, yet must come
    // back whole; 232 bytes then remain.
    EXPECT_EQ(Counts(1000, 384), (std::vector<int>{384, 384, 232, 0, 0}));
    // An exact multiple has no short chunk, so 0 follows the last full one directly.
    EXPECT_EQ(Counts(768, 384), (std::vector<int>{384, 384, 0, 0}));
    EXPECT_EQ(Counts(0, 384), (std::vector<int>{0, 0}));
    EXPECT_EQ(Counts(2000, 384), (std::vector<int>{384, 384, 384, 384, 384, 80, 0, 0}));
    EXPECT_EQ(Counts(1024, 512), (std::vector<int>{512, 512, 0, 0}));
}

TEST_F(DoubleBuffering, EveryByteArrivesOnceAcrossRefillBoundaries)
{
    // The sizes sit on and beside multiples of 512, where a refill error would lose or repeat a
    // byte. With chunks of 7, 73 calls give 511 bytes and the next one straddles the boundary.
    for (std::size_t iSize : {1u, 511u, 512u, 513u, 1023u, 1024u, 1025u, 1536u, 5000u}) {
        for (std::int32_t iChunk : {1, 7, 384, 500, 511, 512}) {
            const std::vector<int> counts = Counts(iSize, iChunk);
            // Full chunks, then at most one short one, then zeros.
            std::size_t i = 0;
            while (i < counts.size() && counts[i] == iChunk)
                ++i;
            if (i < counts.size() && counts[i] != 0)
                ++i;
            for (; i < counts.size(); ++i)
                EXPECT_EQ(counts[i], 0) << iSize << "/" << iChunk;
        }
    }
}

TEST_F(DoubleBuffering, ConstructionChecksInOrder)
{
    std::uint8_t abBuffer[1024];
    std::ifstream closed;
    // Turns the outcome of a construction into text, so that success and each error can be
    // compared in the same way.
    auto message = [&](std::ifstream &file, std::int32_t iSize, std::int32_t iDataLen) {
        try {
            CDoubleBuffering reader(file, abBuffer, iSize, iDataLen);
        } catch (const std::runtime_error &e) {
            return std::string(e.what());
        }
        return std::string("(nothing raised)");
    };
    // All three arguments are wrong here and two in the next call, so the message shows which
    // check runs first: size, then stream, then chunk length.
    EXPECT_EQ(message(closed, 1023, 0), "CDoubleBuffering: m_iSize should be Even Number!");
    EXPECT_EQ(message(closed, 1024, 0),
              "CDoubleBuffering: Referenced File not Opened or in Bad State!");
    WriteFile("input", Pattern(10, 1));
    std::ifstream file(PathOf("input"), std::ios::binary);
    for (std::int32_t iDataLen : {0, -1, 513})
        EXPECT_EQ(message(file, 1024, iDataLen), "CDoubleBuffering: Illegal Construction Data!");
    EXPECT_EQ(message(file, 1024, 512), "(nothing raised)");
}

TEST_F(DoubleBuffering, GetDataRefusesIllegalLengths)
{
    WriteFile("input", Pattern(100, 1));
    std::ifstream file(PathOf("input"), std::ios::binary);
    std::uint8_t abBuffer[1024], abChunk[1024];
    CDoubleBuffering reader(file, abBuffer, 1024, 384);
    // -1 is missing from the list because it is legal, and 513 is one more than half the buffer.
    for (std::int32_t iDataLen : {0, -2, 513}) {
        try {
            reader.GetData(abChunk, iDataLen);
            ADD_FAILURE() << iDataLen << " accepted";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "CDoubleBuffering::GetData(): Illegal iDataLen!");
        }
    }
    EXPECT_EQ(reader.GetData(abChunk, 60), 60); // nothing was consumed by the refusals
    // After 60 of the 100 bytes only 40 remain, so the default of 384 is cut to 40.
    EXPECT_EQ(reader.GetData(abChunk, -1), 40);
}

} // namespace
