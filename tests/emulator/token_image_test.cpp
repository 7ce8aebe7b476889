// SPDX-License-Identifier: BSD-2-Clause
// The image file: persistence across a reopen, refusal of files that are not
// sound images (left byte for byte as they were), owner-only permissions and
// the atomic replacement.
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "emulator/crc32.h"
#include "emulator/token_image.h"
#include "emulator/virtual_hid_platform.h"
#include "emulator/virtual_token.h"
#include "support/wire_frames.h"
#include "token_frames.h"

namespace kovrand::emulator {
namespace {

namespace fs = std::filesystem;
using test::CodeFrame;
using test::Frame;
using test::Status;

class TokenImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Dir = fs::temp_directory_path() / (std::string("kovrand-image-") + pInfo->name() + "-" +
                                             std::to_string(std::random_device{}()));
        fs::create_directories(m_Dir);
        m_strPath = (m_Dir / "token.kvt").string();
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_Dir, error);
    }
    std::vector<std::uint8_t> ReadFile() const
    {
        std::ifstream in(m_strPath, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void WriteFile(const std::vector<std::uint8_t> &data) const
    {
        std::ofstream out(m_strPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(m_Dir))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path m_Dir;
    std::string m_strPath;
};

TEST_F(TokenImage, MissingFileIsCreatedAsFactoryToken)
{
    TOKEN_IDENTITY identity;
    identity.strSerial = "00000000000000AB";
    auto pToken = CVirtualToken::FromImage(m_strPath, FactoryTokenState(identity));
    ASSERT_TRUE(fs::exists(m_strPath));
    EXPECT_EQ(LoadTokenImage(m_strPath), FactoryTokenState(identity));
    EXPECT_EQ(pToken->State(), FactoryTokenState(identity));
#ifndef _WIN32
    EXPECT_EQ(fs::status(m_strPath).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST_F(TokenImage, StateSurvivesAReopenButTheSecurityStateDoesNot)
{
    TOKEN_STATE kept;
    {
        auto pToken = CVirtualToken::FromImage(m_strPath, FactoryTokenState(TOKEN_IDENTITY{}));
        ASSERT_EQ(
            Status(pToken->Process(kovrand::test::wire::FrameOf(kovrand::test::wire::kInitOneTwo))),
            0x5A);
        ASSERT_EQ(Status(pToken->Process(CodeFrame(0x0D, 1, "wrong"))), 0x61);
        ASSERT_EQ(Status(pToken->Process(CodeFrame(0x0D, 2, "two"))), 0x5A);
        std::uint8_t abKey[16] = {1, 2, 3};
        ASSERT_EQ(Status(pToken->Process(Frame(0x08, 0x03, 9, abKey, 16))), 0x5A);
        ASSERT_EQ(Status(pToken->Process(Frame(0x07, 4, 0))), 0x5A);
        ASSERT_EQ(Status(pToken->Process(Frame(0x06, 0, 2, {0xAA, 0xBB}))), 0x5A);
        ASSERT_EQ(Status(pToken->Process(Frame(0x07, 0, 1))), 0x5A);
        ASSERT_EQ(Status(pToken->Process(Frame(0x02, 7, 0))), 0x5A);
        ASSERT_EQ(Status(pToken->Process(Frame(0x16, 0, 0, {9, 9, 9}))), 0x5A);
        kept = pToken->State();
        EXPECT_EQ(pToken->SecurityState(), 2);
    }
    auto pReopened = CVirtualToken::FromImage(m_strPath, BlankTokenState(TOKEN_IDENTITY{}));
    EXPECT_EQ(pReopened->State(), kept);
    EXPECT_EQ(pReopened->RetriesLeft(1), 3);
    EXPECT_EQ(pReopened->ReadMemory(4, 128, 2), (std::vector<std::uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(pReopened->SecurityState(), 0);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"token.kvt"}); // no temporary left behind
}

TEST_F(TokenImage, AnUncompletedRewriteIsNotSaved)
{
    {
        auto pToken = CVirtualToken::FromImage(m_strPath, FactoryTokenState(TOKEN_IDENTITY{}));
        ASSERT_EQ(Status(pToken->Process(Frame(0x07, 1, 0))), 0x5A);
        ASSERT_EQ(Status(pToken->Process(Frame(0x06, 0, 0, {0x55}))), 0x5A);
    } // the process ends here
    EXPECT_EQ(LoadTokenImage(m_strPath), FactoryTokenState(TOKEN_IDENTITY{}));
}

TEST_F(TokenImage, UnsoundFilesAreRefusedAndLeftUntouched)
{
    const std::vector<std::uint8_t> good = EncodeTokenImage(FactoryTokenState(TOKEN_IDENTITY{}));
    auto withCrc = [](std::vector<std::uint8_t> image) {
        const std::size_t iEnd = image.size() - 4;
        const std::uint32_t dwCrc = Crc32(image.data(), iEnd);
        for (int i = 0; i < 4; ++i)
            image[iEnd + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(dwCrc >> (8 * i));
        return image;
    };
    std::vector<std::uint8_t> flipped = good;
    flipped[100] ^= 0x01;
    std::vector<std::uint8_t> version = good;
    version[8] = 2;
    std::vector<std::uint8_t> badCounter = good;
    badCounter[badCounter.size() - 4 - 10 - 1] = 16; // level 2's retries left above its limit
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0);
    const std::string strText = "[settings]\nname=something else\n";
    // Sound images of tokens the library could never list.
    auto foreign = [](auto change) {
        TOKEN_IDENTITY identity;
        change(identity);
        return EncodeTokenImage(FactoryTokenState(identity));
    };

    struct CASE {
        const char *szName;
        std::vector<std::uint8_t> vecData;
        const char *szMessage;
    };
    const CASE cases[] = {
        {"foreign", std::vector<std::uint8_t>(strText.begin(), strText.end()),
         "not a kovrand token image"},
        {"empty", {}, "not a kovrand token image"},
        {"cut in the magic", {good.begin(), good.begin() + 5}, "token image is truncated"},
        {"cut in the body", {good.begin(), good.begin() + 200}, "token image is truncated"},
        {"cut in the checksum", {good.begin(), good.end() - 1}, "token image is truncated"},
        {"flipped bit", flipped, "token image is corrupt (checksum mismatch)"},
        {"trailing byte", trailing, "token image is corrupt"},
        {"other version", withCrc(version), "unsupported token image version 2"},
        {"impossible counter", withCrc(badCounter), "token image is corrupt (bad retry counter)"},
        {"feature length 0", foreign([](TOKEN_IDENTITY &id) { id.wFeatureLength = 0; }),
         "token image holds a token the library cannot use (feature report length 0, not 69)"},
        {"feature length 1", foreign([](TOKEN_IDENTITY &id) { id.wFeatureLength = 1; }),
         "(feature report length 1, not 69)"},
        {"feature length 65535", foreign([](TOKEN_IDENTITY &id) { id.wFeatureLength = 65535; }),
         "(feature report length 65535, not 69)"},
        {"vendor 0", foreign([](TOKEN_IDENTITY &id) { id.wVendorId = 0; }),
         "(vendor and product 0x0000:"},
        {"product 0", foreign([](TOKEN_IDENTITY &id) { id.wProductId = 0; }), ":0x0000, not "},
        {"serial not hex", foreign([](TOKEN_IDENTITY &id) { id.strSerial = "0123456789ABCDEG"; }),
         "(serial \"0123456789ABCDEG\" is not hexadecimal digits)"},
        {"empty serial", foreign([](TOKEN_IDENTITY &id) { id.strSerial.clear(); }),
         "(serial \"\" is not hexadecimal digits)"},
    };
    for (const CASE &c : cases) {
        WriteFile(c.vecData);
        try {
            CVirtualHidPlatform platform{TraceMode::On};
            platform.AddToken({.strImagePath = m_strPath});
            ADD_FAILURE() << c.szName << " was accepted";
        } catch (const CTokenImageError &error) {
            EXPECT_NE(std::string(error.what()).find(c.szMessage), std::string::npos)
                << c.szName << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(m_strPath), std::string::npos) << c.szName;
        }
        EXPECT_EQ(ReadFile(), c.vecData) << c.szName;
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"token.kvt"}) << c.szName;
    }
}

TEST_F(TokenImage, DecoderSurvivesArbitraryBytes)
{
    TOKEN_IDENTITY identity;
    identity.strSerial = "ABCDEF0123456789";
    const std::vector<std::uint8_t> good = EncodeTokenImage(FactoryTokenState(identity));
    std::mt19937 random(1234);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> data = good;
        if (i % 3 == 0) {
            data.resize(random() % (good.size() + 16));
            for (auto &b : data)
                b = static_cast<std::uint8_t>(random());
            if (data.size() >= 8)
                std::copy(good.begin(), good.begin() + 8, data.begin());
        } else {
            for (int k = 0; k < 1 + i % 4; ++k)
                data[random() % data.size()] = static_cast<std::uint8_t>(random());
            data.resize(random() % 2 ? data.size() : random() % data.size());
        }
        try {
            DecodeTokenImage(data.data(), data.size());
        } catch (const CTokenImageError &) {
        }
    }
    EXPECT_EQ(DecodeTokenImage(good.data(), good.size()), FactoryTokenState(identity));
}

TEST_F(TokenImage, AChangeThatCannotBeSavedIsUndone)
{
    auto pToken = CVirtualToken::FromImage(m_strPath, FactoryTokenState(TOKEN_IDENTITY{}));
    fs::remove_all(m_Dir); // nowhere to save any more
    const std::uint8_t abKey[16] = {7};
    EXPECT_EQ(Status(pToken->Process(Frame(0x08, 0x03, 1, abKey, 16))), kStatusStoreFailed);
    EXPECT_EQ(pToken->KeyTable()[1], 0);
    EXPECT_NE(pToken->LastStoreError().find("cannot save token image"), std::string::npos);
    EXPECT_EQ(Status(pToken->Process(Frame(0x04))), 0x5A); // commands that keep nothing still work
    EXPECT_THROW(pToken->WriteMemory(0, 0, {0x12}), CTokenImageError);
    EXPECT_EQ(pToken->ReadMemory(0, 0, 1)[0], 0xFF);
}

// A try is kept before it is answered: where the host keeps nothing, every
// verification is refused unanswered (the right code too), the tries stay
// spent in memory until the level blocks, and no change is kept.
TEST_F(TokenImage, ATryThatCannotBeKeptIsRefusedAndStaysSpent)
{
    auto pToken = CVirtualToken::FromImage(m_strPath, FactoryTokenState(TOKEN_IDENTITY{}));
    ASSERT_EQ(
        Status(pToken->Process(kovrand::test::wire::FrameOf(kovrand::test::wire::kInitOneTwo))),
        0x5A);
    ASSERT_EQ(Status(pToken->Process(CodeFrame(0x0D, 2, "two"))), 0x5A);
    const std::vector<std::uint8_t> before = ReadFile();
    fs::permissions(m_strPath, fs::perms::owner_read);

    // A reset that cannot be saved is refused, but the state it lowered
    // stays low.
    ASSERT_EQ(Status(pToken->Process(Frame(0x0F))), kStatusStoreFailed);
    EXPECT_EQ(pToken->SecurityState(), 0);
    // The right code with its counter full: the try is spent before the
    // compare, so it is refused as well and raises nothing.
    EXPECT_EQ(Status(pToken->Process(CodeFrame(0x0D, 1, "one"))), kStatusStoreFailed);
    EXPECT_EQ(pToken->SecurityState(), 0);
    EXPECT_NE(pToken->TakeStoreError().find(m_strPath +
                                            ": cannot save token image: the file is read-only"),
              std::string::npos);
    for (const char *szPin : {"wrong", "wrong", "one"}) {
        SCOPED_TRACE(szPin);
        EXPECT_EQ(Status(pToken->Process(CodeFrame(0x0D, 1, szPin))), kStatusStoreFailed);
    }
    EXPECT_EQ(pToken->RetriesLeft(1), 0);
    EXPECT_EQ(Status(pToken->Process(CodeFrame(0x0D, 1, "one"))), 0x63);
    EXPECT_EQ(pToken->SecurityState(), 0);
    EXPECT_EQ(Status(pToken->Process(CodeFrame(0x0E, 2, "new"))), 0x61);
    EXPECT_EQ(ReadFile(), before);

    // Kept again: the image never saw the spent tries, and the code works.
    fs::permissions(m_strPath, fs::perms::owner_read | fs::perms::owner_write);
    auto pReopened = CVirtualToken::FromImage(m_strPath, FactoryTokenState(TOKEN_IDENTITY{}));
    EXPECT_EQ(pReopened->RetriesLeft(1), 4);
    EXPECT_EQ(Status(pReopened->Process(CodeFrame(0x0D, 1, "wrong"))), 0x61);
    EXPECT_EQ(LoadTokenImage(m_strPath).codes[0].bRetriesLeft, 3) << "kept before the answer";
    EXPECT_EQ(Status(pReopened->Process(CodeFrame(0x0D, 1, "one"))), 0x5A);
    EXPECT_EQ(LoadTokenImage(m_strPath).codes[0].bRetriesLeft, 4);
}

// The saving function of tools and tests (the virtual platform saves
// through its hold): a read-only image stays as it was, root or not, and
// nothing is left beside it.
TEST_F(TokenImage, SavingNeverReplacesAReadOnlyImage)
{
    SaveTokenImage(m_strPath, FactoryTokenState(TOKEN_IDENTITY{}));
    const std::vector<std::uint8_t> before = ReadFile();
    fs::permissions(m_strPath,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TOKEN_STATE changed = FactoryTokenState(TOKEN_IDENTITY{});
    changed.bFlag = 7;
    try {
        SaveTokenImage(m_strPath, changed);
        ADD_FAILURE() << "a read-only image was replaced";
    } catch (const CTokenImageError &error) {
        EXPECT_NE(std::string(error.what())
                      .find(m_strPath + ": cannot save token image: the file is read-only"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(ReadFile(), before);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"token.kvt"});
}

} // namespace
} // namespace kovrand::emulator
