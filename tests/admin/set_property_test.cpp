// SPDX-License-Identifier: BSD-2-Clause
// Setting properties: the token's flag and value, the label, and the
// numbers that only move the context to the root.
#include <gtest/gtest.h>

#include <memory>

#include "admin_fixture.h"

namespace kovrand::test {
namespace {

using SetPropertyTest = AdminTest;

// Sets properties through kovr_SetProperty and checks the outcome in two places: the status
// returned and the state of the emulated token, read directly from it. Where a call should be
// refused early, the platform's command trace shows that nothing was sent. Label tests need the
// system files first, since the label is kept in a file of its own. Numbers that set nothing still
// succeed, but they change the current directory.
TEST_F(SetPropertyTest, FlagNeedsANullBuffer)
{
    std::uint8_t bByte = 1;
    for (std::int32_t iProperty : {PROP_FLAG_OFF, PROP_FLAG_ON}) {
        // Clearing the trace in each turn ties the count below to this property alone.
        m_Platform.ClearTrace();
        EXPECT_EQ(kovr_SetProperty(m_pContext, iProperty, 0, &bByte, 1), KOVR_E_INVALID_ARG);
        EXPECT_EQ(m_Platform.CountCommand(2), 0u);
    }
    EXPECT_EQ(kovr_SetProperty(m_pContext, PROP_FLAG_ON, 0, nullptr, 0), KOVR_OK);
    EXPECT_EQ(Token().Flag(), 1);
    // The flag's new value travels as the command's second byte, 1 for on.
    EXPECT_EQ(m_Platform.CountCommand(2, 1, 0), 1u);
    EXPECT_EQ(kovr_SetProperty(m_pContext, PROP_FLAG_OFF, 0, nullptr, 0), KOVR_OK);
    EXPECT_EQ(Token().Flag(), 0);
}

TEST_F(SetPropertyTest, RefusedFlagAndValue)
{
    // Exchanges: the export's context check, then the token command (the
    // change to the root is made on the context alone).
    m_Platform.ForceStatus(1, 0x61);
    // The same token status, 0x61, is reported differently by property: KOVR_E_DEVICE_TABLE for
    // the flag, KOVR_E_REFUSED for the value below.
    EXPECT_EQ(kovr_SetProperty(m_pContext, PROP_FLAG_ON, 0, nullptr, 0), KOVR_E_DEVICE_TABLE);
    m_Platform.ClearTrace();
    m_Platform.ForceStatus(1, 0x61);
    const std::uint8_t abValue[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(kovr_SetProperty(m_pContext, PROP_TOKEN_VALUE, 0, (void *)abValue, 8),
              KOVR_E_REFUSED);
    EXPECT_EQ(Token().Value(), (std::array<std::uint8_t, 8>{}));
}

TEST_F(SetPropertyTest, ValueTakesExactlyEightBytes)
{
    // Nine bytes, so that the call with size 9 still describes memory that exists.
    std::uint8_t abValue[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (std::uint32_t uSize : {0u, 7u, 9u}) {
        EXPECT_EQ(kovr_SetProperty(m_pContext, PROP_TOKEN_VALUE, 0, abValue, uSize),
                  KOVR_E_INVALID_ARG);
    }
    EXPECT_EQ(kovr_SetProperty(m_pContext, PROP_TOKEN_VALUE, 0, nullptr, 8), KOVR_E_INVALID_ARG);
    // The count covers all four refused calls above, as the trace is not cleared between them.
    EXPECT_EQ(m_Platform.CountCommand(0x16), 0u);
    EXPECT_EQ(kovr_SetProperty(m_pContext, PROP_TOKEN_VALUE, 0, abValue, 8), KOVR_OK);
    EXPECT_EQ(Token().Value(), (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(SetPropertyTest, LabelSetAndGet)
{
    CreateSystemFiles();
    std::vector<std::uint8_t> label(32);
    // The bytes run from 0x41 to 0x60, all different and none zero, so a shifted, swapped or
    // padded byte would show.
    for (std::size_t i = 0; i < label.size(); ++i)
        label[i] = std::uint8_t('A' + i);
    ASSERT_EQ(kovr_SetProperty(m_pContext, PROP_LABEL, 0, label.data(), 32), KOVR_OK);
    EXPECT_EQ(FileSystem().OpenSize(), fs::kNoFileOpen);
    std::vector<std::uint8_t> read;
    ASSERT_EQ(Get(PROP_LABEL, 40, &read), KOVR_OK);
    // The read asked for 40 bytes but a label has 32; the tail is dropped before comparing.
    read.resize(32);
    EXPECT_EQ(read, label);
    // Looking at the token's memory as well catches a mistake that setting and getting might
    // share.
    EXPECT_EQ(FileDataOnToken(Token(), 0, LABEL_FILE_ID), label);
    EXPECT_EQ(FileSystem().OpenSize(), fs::kNoFileOpen);

    std::vector<std::uint8_t> tooLong(33, 'x');
    EXPECT_EQ(kovr_SetProperty(m_pContext, PROP_LABEL, 0, tooLong.data(), 33), KOVR_E_INVALID_ARG);
    EXPECT_EQ(kovr_SetProperty(m_pContext, PROP_LABEL, 0, nullptr, 8), KOVR_E_INVALID_ARG);
    // Neither the label that is too long nor the null one may disturb the label already stored.
    EXPECT_EQ(FileDataOnToken(Token(), 0, LABEL_FILE_ID), label);
}

TEST_F(SetPropertyTest, ShortLabelIsPaddedWithZeros)
{
    CreateSystemFiles();
    // Exactly three bytes on the heap, so that reading further is caught.
    auto pShort = std::make_unique<std::uint8_t[]>(3);
    pShort[0] = 'a';
    pShort[1] = 'b';
    pShort[2] = 'c';
    ASSERT_EQ(kovr_SetProperty(m_pContext, PROP_LABEL, 0, pShort.get(), 3), KOVR_OK);
    EXPECT_EQ(FileDataOnToken(Token(), 0, LABEL_FILE_ID), Bytes("abc", 32));
    std::uint8_t bUnused = 'z';
    // Size 0 is a valid label and clears all 32 bytes. The pointer is real but its 'z' must not be
    // stored.
    ASSERT_EQ(kovr_SetProperty(m_pContext, PROP_LABEL, 0, &bUnused, 0), KOVR_OK);
    EXPECT_EQ(FileDataOnToken(Token(), 0, LABEL_FILE_ID), std::vector<std::uint8_t>(32, 0));
}

TEST_F(SetPropertyTest, LabelWithoutLabelFileIsNoFile)
{
    std::uint8_t abLabel[4] = {'a', 'b', 'c', 'd'};
    // CreateSystemFiles is not called here, and 4 is an accepted size, so only the absent file can
    // stop the call.
    EXPECT_EQ(kovr_SetProperty(m_pContext, PROP_LABEL, 0, abLabel, 4), KOVR_E_NO_FILE);
}

TEST_F(SetPropertyTest, OtherNumbersOnlyMoveToTheRoot)
{
    FILE_INFO info{};
    info.bId = 0x21;
    ASSERT_EQ(kovr_CreateDir(m_pContext, 0, nullptr, nullptr, &info, sizeof info), KOVR_OK);
    std::uint8_t abBuffer[64] = {};
    for (std::int32_t iProperty : {PROP_CONSTANT, PROP_CAPACITY, 2, PROP_DIR_NAME, PROP_SERIAL,
                                   PROP_SPACE_INFO, PROP_FREE_OPEN, 16, -5}) {
        // The previous turn ended in the root, so the directory must be entered again or the check
        // of bDir would prove nothing.
        ASSERT_EQ(kovr_ChangeDir(m_pContext, 0, 0x21, nullptr), KOVR_OK);
        m_Platform.ClearTrace();
        // The reserved argument is 7 here and is accepted, whereas kovr_GetProperty refuses a
        // nonzero one.
        EXPECT_EQ(kovr_SetProperty(m_pContext, iProperty, 7, abBuffer, sizeof abBuffer), KOVR_OK)
            << iProperty;
        // The export's context check alone: the change to the root is made
        // on the context.
        EXPECT_EQ(m_Platform.Commands(), (std::vector<COMMAND_TRIPLE>{{1, 0, 0}}));
        // 0xEE is neither the root nor 0x21, so a call that left bDir unwritten would be noticed.
        std::uint8_t bDir = 0xEE;
        ASSERT_EQ(kovr_GetCurrentDir(m_pContext, 0, &bDir, 0, 0), KOVR_OK);
        EXPECT_EQ(bDir, 0);
    }
    EXPECT_EQ(kovr_SetProperty(nullptr, PROP_FLAG_ON, 0, nullptr, 0), KOVR_E_BAD_CONTEXT);
}

} // namespace
} // namespace kovrand::test
