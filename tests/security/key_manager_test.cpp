// SPDX-License-Identifier: BSD-2-Clause
// Key management by slot number through kovr_TEA_KeyMgr.
#include "security_fixture.h"

namespace kovrand::test {
namespace {

using emulator::Stage;

// Must stay exactly 16 characters long: install refuses the 15- and 17-character variants listed
// in KeyArgumentTest.
constexpr char kKeyText[] = "0123456789ABCDEF";
// Each operation that passes its argument checks sends this table read first. The third field is
// the one that carries the slot in the other key commands.
constexpr COMMAND_TRIPLE kReadTable{12, 0, 0};

// Copies 16 bytes without looking for a terminator, so the argument must hold at least 16
// characters; a shorter string would be read past its end.
std::array<std::uint8_t, 16> KeyOf(const char *szText)
{
    std::array<std::uint8_t, 16> key{};
    std::copy(szText, szText + 16, key.begin());
    return key;
}

// Adds nothing to the fixture; it gives these tests their own suite name and serves as the base of
// KeyArgumentTest.
class KeyManagerTest : public SecurityTest {};

TEST_F(KeyManagerTest, InstallIntoAFreeSlotThenAgainIsInUse)
{
    EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_INSTALL, 0, 0, 23, kKeyText), KOVR_OK);
    // The install command carries the attribute byte second and the slot third. Slot 23 is the
    // highest one accepted, since 24 is refused as an argument.
    EXPECT_EQ(CommandsAfterCheck(), (std::vector<COMMAND_TRIPLE>{kReadTable, {8, 0x05, 23}}));
    EXPECT_EQ(m_pToken->KeyTable()[23], 0x05);
    EXPECT_EQ(m_pToken->KeyBytes(23), KeyOf(kKeyText));

    m_Platform.ClearTrace();
    EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_INSTALL, 0, 0, 23, "FEDCBA9876543210"),
              KOVR_E_SLOT_IN_USE);
    // Only the table read goes out: the library sees the nonzero entry for slot 23 and stops
    // before sending an install, so the first key survives.
    EXPECT_EQ(CommandsAfterCheck(), (std::vector<COMMAND_TRIPLE>{kReadTable}));
    EXPECT_EQ(m_pToken->KeyBytes(23), KeyOf(kKeyText));
}

TEST_F(KeyManagerTest, AttributeByteCarriesKindAndBothFields)
{
    struct {
        std::uint32_t iAttr1, iAttr2;
        // The byte is 0x05 plus attr1 shifted left by 4 plus the low two bits of attr2 shifted
        // left by 6. For {1, 6}: 0x10, then 6 & 3 = 2 gives 0x80, total 0x95. For the last case
        // 0x102 counts as 2, giving 0x20, and attr2 gives 0xC0, total 0xE5.
        std::uint8_t bExpected;
    } const cases[] = {{0, 0, 0x05}, {3, 0, 0x35}, {1, 6, 0x95}, {0x102, 0xFFFFFFFF, 0xE5}};
    // Each case needs a fresh slot, because a second install into the same one would end in
    // KOVR_E_SLOT_IN_USE.
    std::uint8_t bSlot = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "attr1 " << c.iAttr1 << " attr2 " << c.iAttr2);
        EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_INSTALL, c.iAttr1, c.iAttr2, bSlot, kKeyText),
                  KOVR_OK);
        EXPECT_EQ(m_pToken->KeyTable()[bSlot], c.bExpected);
        ++bSlot;
    }
}

TEST_F(KeyManagerTest, SlotIsTakenFromTheLowByte)
{
    // 0x105 & 0xFF is 5. The order install, change, delete matters, as the last two need an
    // occupied slot.
    EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_INSTALL, 0, 0, 0x105, kKeyText), KOVR_OK);
    EXPECT_NE(m_pToken->KeyTable()[5], 0);
    EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_CHANGE, 0, 0, 0x105, "FEDCBA9876543210"), KOVR_OK);
    EXPECT_EQ(m_pToken->KeyBytes(5), KeyOf("FEDCBA9876543210"));
    EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_DELETE, 0, 0, 0x105, nullptr), KOVR_OK);
    EXPECT_EQ(m_pToken->KeyTable()[5], 0);
    const auto commands = m_Platform.Commands();
    // These are the install, change and delete commands. The trace holds all three calls, and the
    // search skips the table reads between them.
    for (std::uint8_t bCommand : {8, 9, 10}) {
        const auto it =
            std::find_if(commands.begin(), commands.end(),
                         [&](const COMMAND_TRIPLE &t) { return t.bCommand == bCommand; });
        // Must be fatal: the next line dereferences the iterator, which is not allowed for end().
        ASSERT_NE(it, commands.end());
        EXPECT_EQ(it->bP2, 5) << "command " << int(bCommand);
    }
}

// The slot is 32 bits wide here so that values such as 0x118 reach the call uncut. The name
// becomes part of the test name, so it must be unique and made of letters, digits or underscores.
struct KEY_ARG_CASE {
    const char *szName;
    std::int32_t iOperation;
    std::uint32_t iAttr1;
    std::uint32_t bSlot;
    const char *pKey;
};

class KeyArgumentTest : public KeyManagerTest,
                        public ::testing::WithParamInterface<KEY_ARG_CASE> {};

TEST_P(KeyArgumentTest, RefusedWithInvalidArgumentBeforeAnyCommand)
{
    const KEY_ARG_CASE &c = GetParam();
    EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, c.iOperation, c.iAttr1, 0, c.bSlot, c.pKey),
              KOVR_E_INVALID_ARG);
    // Not even the table read may appear, which shows that the arguments are judged before the
    // slot's occupancy.
    EXPECT_TRUE(CommandsAfterCheck().empty());
}

// Each case has a single defect. 0x118 reduces to 0x18, which is 24, one past the last slot;
// attribute 0x104 reduces to 4, one past the accepted 3. The null key in DeleteSlot0x118 is not
// the defect, since delete accepts it elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyArgumentTest,
    ::testing::Values(KEY_ARG_CASE{"InstallSlot24", KEYMGR_INSTALL, 0, 24, kKeyText},
                      KEY_ARG_CASE{"InstallSlot0x118", KEYMGR_INSTALL, 0, 0x118, kKeyText},
                      KEY_ARG_CASE{"InstallKey15", KEYMGR_INSTALL, 0, 1, "0123456789ABCDE"},
                      KEY_ARG_CASE{"InstallKey17", KEYMGR_INSTALL, 0, 1, "0123456789ABCDEFG"},
                      KEY_ARG_CASE{"InstallEmptyKey", KEYMGR_INSTALL, 0, 1, ""},
                      KEY_ARG_CASE{"InstallNullKey", KEYMGR_INSTALL, 0, 1, nullptr},
                      KEY_ARG_CASE{"InstallAttr4", KEYMGR_INSTALL, 4, 1, kKeyText},
                      KEY_ARG_CASE{"InstallAttr0x104", KEYMGR_INSTALL, 0x104, 1, kKeyText},
                      KEY_ARG_CASE{"ChangeNullKey", KEYMGR_CHANGE, 0, 1, nullptr},
                      KEY_ARG_CASE{"ChangeSlot24", KEYMGR_CHANGE, 0, 24, kKeyText},
                      KEY_ARG_CASE{"DeleteSlot0x118", KEYMGR_DELETE, 0, 0x118, nullptr},
                      KEY_ARG_CASE{"Operation0", 0, 0, 1, kKeyText},
                      KEY_ARG_CASE{"Operation4", 4, 0, 1, kKeyText}),
    [](const auto &info) { return std::string(info.param.szName); });

TEST_F(KeyManagerTest, ChangeReplacesAnyBytesOfAnOccupiedSlot)
{
    // Planting sets the slot directly in the virtual token, so no install command shows up in the
    // trace.
    m_pToken->PlantKey(7, 0x05, KeyOf(kKeyText));
    // Starts with a usable byte of zero and has more zeros inside, so change must take 16 raw
    // bytes; measured as a string this key would have length 0.
    const std::array<std::uint8_t, 16> newKey = {0, 1, 0, 0xFF, 0, 2, 3, 0, 0, 0, 9, 0, 0, 0, 0, 0};
    // The attributes 3 and 3 have no effect: the command's second field is 0 and the table entry
    // stays 0x05.
    EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_CHANGE, 3, 3, 7, newKey.data()), KOVR_OK);
    EXPECT_EQ(CommandsAfterCheck(), (std::vector<COMMAND_TRIPLE>{kReadTable, {9, 0, 7}}));
    EXPECT_EQ(m_pToken->KeyBytes(7), newKey);
    EXPECT_EQ(m_pToken->KeyTable()[7], 0x05);
}

TEST_F(KeyManagerTest, DeleteFreesAnOccupiedSlot)
{
    m_pToken->PlantKey(0, 0x05, KeyOf(kKeyText));
    EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_DELETE, 0, 0, 0, nullptr), KOVR_OK);
    EXPECT_EQ(CommandsAfterCheck(), (std::vector<COMMAND_TRIPLE>{kReadTable, {10, 0, 0}}));
    EXPECT_EQ(m_pToken->KeyTable()[0], 0);
}

TEST_F(KeyManagerTest, ChangeAndDeleteOfAFreeSlotSendNothingMore)
{
    // Both calls get a valid key, so change passes its argument checks and fails only because slot
    // 3 is free.
    for (std::int32_t iOperation : {KEYMGR_CHANGE, KEYMGR_DELETE}) {
        m_Platform.ClearTrace();
        EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, iOperation, 0, 0, 3, kKeyText), KOVR_E_SLOT_EMPTY);
        EXPECT_EQ(CommandsAfterCheck(), (std::vector<COMMAND_TRIPLE>{kReadTable}));
    }
    EXPECT_EQ(m_pToken->KeyTable()[3], 0);
}

TEST_F(KeyManagerTest, SlotTableIsReadAfreshForEveryOperation)
{
    ASSERT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_INSTALL, 0, 0, 4, kKeyText), KOVR_OK);
    // A table remembered from the install would still show slot 4 as taken, and the delete would
    // be sent instead of ending in KOVR_E_SLOT_EMPTY.
    m_pToken->PlantKey(4, 0, {}); // freed behind the library's back
    EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_DELETE, 0, 0, 4, nullptr), KOVR_E_SLOT_EMPTY);
    // Entry 0x03 differs from what install writes, yet it still marks the slot as occupied.
    m_pToken->PlantKey(6, 0x03, {});
    EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, KEYMGR_INSTALL, 0, 0, 6, kKeyText), KOVR_E_SLOT_IN_USE);
    // One table read for each of the three calls, including the two that stop right after it.
    EXPECT_EQ(m_Platform.CountCommand(12), 3u);
}

TEST_F(KeyManagerTest, UnreadableSlotTableIsARefusal)
{
    m_pToken->PlantKey(2, 0x05, KeyOf(kKeyText));
    for (std::int32_t iOperation : {KEYMGR_INSTALL, KEYMGR_CHANGE, KEYMGR_DELETE}) {
        m_Platform.ClearTrace();
        // Exchange 1 is the table read, as exchange 0 is the context check. Without the fault,
        // install would report the occupied slot 2 as in use; with it, all three operations give
        // the same refusal.
        m_Platform.FailExchange(1, Stage::Read);
        EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, iOperation, 0, 0, 2, kKeyText), KOVR_E_REFUSED)
            << "operation " << iOperation;
        EXPECT_EQ(CommandsAfterCheck(), (std::vector<COMMAND_TRIPLE>{kReadTable}));
    }
    EXPECT_EQ(m_pToken->KeyBytes(2), KeyOf(kKeyText));
}

TEST_F(KeyManagerTest, TokenRefusalsOfTheKeyCommands)
{
    // The same token status is reported differently: as no room for an install, as a refusal for
    // change and delete. Slot 1 is free and slot 2 occupied, so each operation gets past the table
    // check and sends its own command.
    struct {
        std::int32_t iOperation;
        std::uint8_t bSlot;
        KOVR_STATUS expected;
    } const cases[] = {{KEYMGR_INSTALL, 1, KOVR_E_NO_ROOM},
                       {KEYMGR_CHANGE, 2, KOVR_E_REFUSED},
                       {KEYMGR_DELETE, 2, KOVR_E_REFUSED}};
    m_pToken->PlantKey(2, 0x05, KeyOf(kKeyText));
    for (const auto &c : cases) {
        m_Platform.ClearTrace();
        m_Platform.ForceStatus(2, 0x61); // the install, replace or delete
        EXPECT_EQ(kovr_TEA_KeyMgr(m_pContext, c.iOperation, 0, 0, c.bSlot, kKeyText), c.expected)
            << "operation " << c.iOperation;
        EXPECT_EQ(CommandsAfterCheck().size(), 2u);
    }
    EXPECT_EQ(m_pToken->KeyTable()[1], 0);
    EXPECT_EQ(m_pToken->KeyBytes(2), KeyOf(kKeyText));
}

} // namespace
} // namespace kovrand::test
