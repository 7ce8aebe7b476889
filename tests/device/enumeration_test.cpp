// SPDX-License-Identifier: BSD-2-Clause
// Finding tokens among the HID interfaces, the slot table and opening a slot.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "device_fixture.h"
#include "kovrandapi.h"

namespace kovrand::test {
namespace {

using device::CHidTokenDevice;
using emulator::CVirtualHidPlatform;
using emulator::INTERFACE_FAULTS;
using emulator::INTERFACE_SETUP;
using emulator::TraceMode;

// Checks how tokens are found among emulated HID interfaces, how the slot table is filled, and how
// an entry is then opened by serial, by token id or by fallback. A scan case sets up a platform,
// which is installed before the device is constructed, since a device not handed a platform binds
// the current one. Enumerate returns a token count or an error code in the same value, and leaves
// the selection alone when the index matches no entry. The later tests scan first and then open,
// covering tokens held by another device object and the bounds of the table.
struct ScanCase {
    const char *szName;
    std::function<void(CVirtualHidPlatform &)> setUp;
    int iSelectMode;
    int iIndex;
    std::uint32_t dwResult;
    int nDevices;
    std::uint32_t dwSelected;
};

// The setup is taken by value, so the caller's copy stays as it was. Lambdas passed as set must
// capture nothing, or they would not convert to a function pointer.
INTERFACE_SETUP WithFaults(INTERFACE_SETUP setup, void (*set)(INTERFACE_FAULTS &))
{
    set(setup.faults);
    return setup;
}

// A token-looking interface whose enumeration fails at one point.
INTERFACE_SETUP FailingToken(void (*set)(INTERFACE_FAULTS &))
{
    // Starts from the wrong-product interface and gives it the token's product string, report
    // length and a serial, so that the one fault set is what makes the scan reject it.
    INTERFACE_SETUP setup = INTERFACE_SETUP::WrongProduct();
    setup.strProduct = device::kTokenProductString;
    setup.wFeatureLength = platform::kFeatureBufferSize;
    setup.strSerial = "FFFFFFFFFFFFFFFF";
    return WithFaults(setup, set);
}

void AddToken(CVirtualHidPlatform &platform, const char *szSerial)
{
    platform.AddToken({.strSerial = szSerial});
}

// After setUp come the select mode, the index, and the expected result, entry count and selection.
// The selection is the low half of the serial, so 0123456789ABCDEF gives 0x89ABCDEF. Mode 2
// selects by an index counted from 0: index 1 of two tokens gives 0x22, and index 2 leaves the
// initial 0.
const ScanCase kScanCases[] = {
    {"no interface at all", [](CVirtualHidPlatform &) {}, 1, 0, 0, 0, 0},
    {"one token", [](CVirtualHidPlatform &p) { AddToken(p, "0123456789ABCDEF"); }, 1, 0, 1, 1,
     0x89ABCDEF},
    {"second of two by index",
     [](CVirtualHidPlatform &p) {
         AddToken(p, "0000000100000011");
         AddToken(p, "0000000200000022");
     },
     2, 1, 2, 2, 0x22},
    {"index past the last leaves the selection",
     [](CVirtualHidPlatform &p) {
         AddToken(p, "0000000100000011");
         AddToken(p, "0000000200000022");
     },
     2, 2, 2, 2, 0},
    {"foreign device passed over without a result",
     [](CVirtualHidPlatform &p) {
         p.AddInterface(INTERFACE_SETUP::Foreign());
         AddToken(p, "0123456789ABCDEF");
     },
     1, 0, 1, 1, 0x89ABCDEF},
    {"interface another program holds is examined and passed over",
     [](CVirtualHidPlatform &p) {
         p.AddInterface(INTERFACE_SETUP::HeldElsewhere());
         AddToken(p, "0123456789ABCDEF");
     },
     1, 0, 1, 1, 0x89ABCDEF},
    {"64-byte reports before a token, list runs out",
     [](CVirtualHidPlatform &p) {
         p.AddInterface(INTERFACE_SETUP::ShortReports());
         AddToken(p, "0123456789ABCDEF");
     },
     1, 0, 1, 1, 0x89ABCDEF},
    {"64-byte reports before a token, 128 interfaces",
     [](CVirtualHidPlatform &p) {
         p.AddInterface(INTERFACE_SETUP::ShortReports());
         AddToken(p, "0123456789ABCDEF");
         // One short-report interface, one token and 126 foreign ones make 128. Here the earlier
         // failure stays the result, although the token was recorded and selected. In the shorter
         // list above, reaching the end with a token found replaces the failure with the count.
         for (int i = 0; i < 126; ++i)
             p.AddInterface(INTERFACE_SETUP::Foreign());
     },
     1, 0, TOKEN_E_NOT_TOKEN, 1, 0x89ABCDEF},
    {"a failure is forgotten when the list runs out after a token",
     [](CVirtualHidPlatform &p) {
         AddToken(p, "0123456789ABCDEF");
         // The same interface with no token beside it gives TOKEN_E_NOT_TOKEN, as the next case
         // shows.
         p.AddInterface(INTERFACE_SETUP::WrongProduct());
     },
     1, 0, 1, 1, 0x89ABCDEF},
    {"wrong product string",
     [](CVirtualHidPlatform &p) { p.AddInterface(INTERFACE_SETUP::WrongProduct()); }, 1, 0,
     TOKEN_E_NOT_TOKEN, 0, 0},
    {"list cannot be had", [](CVirtualHidPlatform &p) { p.SetListFails(true); }, 1, 0,
     TOKEN_E_DEVICE_LIST, 0, 0},
    {"detail too long ends the scan",
     [](CVirtualHidPlatform &p) {
         // Unlike a wrong product or short reports, this failure stops the scan at once: the token
         // behind it is never reached, so the count stays 0.
         p.AddInterface(INTERFACE_SETUP::LongDetail());
         AddToken(p, "0123456789ABCDEF");
     },
     1, 0, TOKEN_E_DETAIL_TOO_LONG, 0, 0},
    {"path read fails",
     [](CVirtualHidPlatform &p) {
         p.AddInterface(FailingToken([](INTERFACE_FAULTS &f) { f.bPathReadFails = true; }));
     },
     1, 0, TOKEN_E_INTERFACE_DETAIL, 0, 0},
    {"open fails", [](CVirtualHidPlatform &p) { p.AddInterface(INTERFACE_SETUP::OpenFails()); }, 1,
     0, TOKEN_E_OPEN_FAILED, 0, 0},
    {"attributes fail: foreign",
     [](CVirtualHidPlatform &p) {
         // Without attributes the interface cannot be recognised as a token, so it counts as
         // foreign and the result is 0, not an error.
         p.AddInterface(FailingToken([](INTERFACE_FAULTS &f) { f.bAttributesFail = true; }));
     },
     1, 0, 0, 0, 0},
    {"preparsed data fails",
     [](CVirtualHidPlatform &p) {
         p.AddInterface(FailingToken([](INTERFACE_FAULTS &f) { f.bPreparsedFails = true; }));
     },
     1, 0, TOKEN_E_PREPARSED_DATA, 0, 0},
    {"capabilities fail",
     [](CVirtualHidPlatform &p) {
         p.AddInterface(FailingToken([](INTERFACE_FAULTS &f) { f.bCapsFails = true; }));
     },
     1, 0, TOKEN_E_CAPS, 0, 0},
    {"freeing preparsed data fails",
     [](CVirtualHidPlatform &p) {
         p.AddInterface(FailingToken([](INTERFACE_FAULTS &f) { f.bFreePreparsedFails = true; }));
     },
     1, 0, TOKEN_E_FREE_PREPARSED, 0, 0},
    {"product string fails",
     [](CVirtualHidPlatform &p) {
         p.AddInterface(FailingToken([](INTERFACE_FAULTS &f) { f.bProductStringFails = true; }));
     },
     1, 0, TOKEN_E_PRODUCT_STRING, 0, 0},
    {"serial string fails",
     [](CVirtualHidPlatform &p) {
         p.AddInterface(FailingToken([](INTERFACE_FAULTS &f) { f.bSerialStringFails = true; }));
     },
     1, 0, TOKEN_E_SERIAL_STRING, 0, 0},
    {"32 slots at most",
     [](CVirtualHidPlatform &p) {
         // The 33rd token is dropped without an error. All use the default serial, whose low half
         // is 0x89ABCDEF.
         for (int i = 0; i < 33; ++i)
             p.AddToken();
     },
     1, 0, 32, 32, 0x89ABCDEF},
};

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, ResultCountAndSelection)
{
    const ScanCase &c = GetParam();
    CVirtualHidPlatform platform{TraceMode::On};
    c.setUp(platform);
    auto scope = platform.Install();
    CHidTokenDevice device;
    std::uint32_t dwSelected = 0;
    EXPECT_EQ(device.Enumerate(&dwSelected, c.iSelectMode, c.iIndex), c.dwResult);
    if (c.dwResult != KOVR_E_IN_USE) {
        EXPECT_EQ(device.GetDeviceCount(), c.nDevices);
    }
    EXPECT_EQ(dwSelected, c.dwSelected);
    // The scan opens interfaces to examine them. Each handle must be closed again on the failure
    // paths too, or the interface would stay held after the scan.
    for (emulator::InterfaceId id = 0; id < platform.InterfaceCount(); ++id)
        EXPECT_FALSE(platform.IsOpen(id)) << "interface " << id << " left open";
}

INSTANTIATE_TEST_SUITE_P(Enumerate, ScanTest, ::testing::ValuesIn(kScanCases),
                         [](const auto &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs them to be unique, so two case names must differ in
                             // more than punctuation. The cast matters because isalnum is
                             // undefined for negative char values.
                             std::string strName = info.param.szName;
                             for (char &c : strName)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return strName;
                         });

TEST(Serial, HalvesAndTokenId)
{
    // The token id is the high half XOR the low half: 0x01234567 ^ 0x89ABCDEF = 0x88888888. The
    // halves are cut by character position, eight each, before parsing. A '-' therefore takes up a
    // place but adds no digit, so "0000-001" is 1, and "12345" fits wholly in the high half.
    const struct {
        const char *szSerial;
        std::uint32_t dwSerialLow;
        std::uint32_t dwTokenId;
    } cases[] = {
        {"0123456789ABCDEF", 0x89ABCDEF, 0x88888888},
        {"0123456789abcdef", 0x89ABCDEF, 0x88888888},
        {"0000-00189ABCDEF", 0x89ABCDEF, 0x00000001 ^ 0x89ABCDEF}, // '-' is skipped
        {"12345", 0, 0x12345},                                     // short: no low half
    };
    for (const auto &c : cases) {
        CVirtualHidPlatform platform{TraceMode::On};
        platform.AddToken({.strSerial = c.szSerial});
        auto scope = platform.Install();
        CHidTokenDevice device;
        std::uint32_t dwSelected = 0;
        ASSERT_EQ(device.Enumerate(&dwSelected, 1, 0), 1u) << c.szSerial;
        EXPECT_EQ(device.GetEntry(0).dwSerialLow, c.dwSerialLow) << c.szSerial;
        EXPECT_EQ(device.GetEntry(0).dwTokenId, c.dwTokenId) << c.szSerial;
    }
}

// Two tokens share the serial low half 0x11 and differ in the high half, so their token ids are
// 0x10 and 0x13. SetUp only scans; the tests do the opening.
class OpenTokenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pFirst = m_Platform.AddToken({.strSerial = "0000000100000011", .wVersion = 0x0110});
        m_pSecond = m_Platform.AddToken({.strSerial = "0000000200000011"});
        m_pScope = m_Platform.Install();
        m_pDevice = std::make_unique<CHidTokenDevice>(); // binds the platform now current
        std::uint32_t dwSelected = 0;
        ASSERT_EQ(Device().Enumerate(&dwSelected, 1, 0), 2u);
    }
    void TearDown() override { Device().CloseAll(); }
    CHidTokenDevice &Device() { return *m_pDevice; }

    // A positive iSelect opens that entry among those with the given low half, counted from 1.
    // With -1 the token id decides, and 0 opens the first entry even when no serial matches. The
    // id goes in through m_dwTokenId and comes back there as that of the opened token.
    std::uint32_t Open(int iSelect, std::uint32_t dwSerialLow, std::uint32_t dwTokenId = 0)
    {
        m_dwTokenId = dwTokenId;
        return Device().OpenToken(iSelect, dwSerialLow, &m_dwTokenId, &m_wVersion, &m_hDevice);
    }

    CVirtualHidPlatform m_Platform{TraceMode::On};
    emulator::TokenPtr m_pFirst, m_pSecond;
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
    std::unique_ptr<CHidTokenDevice> m_pDevice;
    std::uint32_t m_dwTokenId = 0;
    std::uint16_t m_wVersion = 0;
    platform::HidHandle m_hDevice = 0;
};

TEST_F(OpenTokenTest, CountsTokensWithTheSameSerialLow)
{
    ASSERT_EQ(Open(2, 0x11), 0u);
    EXPECT_EQ(Device().GetCurrentIndex(), 1);
    EXPECT_EQ(m_dwTokenId, 0x02u ^ 0x11u);
    EXPECT_NE(m_hDevice, 0u);
    EXPECT_TRUE(m_Platform.IsOpen(m_Platform.InterfaceOf(m_pSecond)));
}

TEST_F(OpenTokenTest, ByTokenIdAndTheFallbackToTheFirstToken)
{
    ASSERT_EQ(Open(-1, 0, 0x02u ^ 0x11u), 0u);
    EXPECT_EQ(Device().GetCurrentIndex(), 1);
    Device().CloseCurrent();
    ASSERT_EQ(Open(0, 0xDEAD), 0u);
    EXPECT_EQ(Device().GetCurrentIndex(), 0);
    EXPECT_EQ(m_wVersion, 0x0110);
}

TEST_F(OpenTokenTest, NoMatchIsNotFound)
{
    EXPECT_EQ(Open(-1, 0, 0x12345678), TOKEN_E_NOT_FOUND);
    // Only two entries have the low half 0x11, so there is no third to open.
    EXPECT_EQ(Open(3, 0x11), TOKEN_E_NOT_FOUND);
    // CloseAll empties the table as well as closing handles, so a serial that matched before is
    // not found until the next scan.
    Device().CloseAll();
    EXPECT_EQ(Open(1, 0x11), TOKEN_E_NOT_FOUND);
}

TEST_F(OpenTokenTest, HeldTokenGives21)
{
    // A second device on the same platform plays the part of another program. It scans while both
    // tokens are still free.
    CHidTokenDevice other;
    std::uint32_t dwSelected = 0, dwTokenId = 0;
    std::uint16_t wVersion = 0;
    platform::HidHandle hDevice = 0;
    ASSERT_EQ(other.Enumerate(&dwSelected, 1, 0), 2u);
    ASSERT_EQ(Open(1, 0x11), 0u);
    EXPECT_EQ(other.OpenToken(1, 0x11, &dwTokenId, &wVersion, &hDevice), KOVR_E_IN_USE);
    // A scan examines the held token without taking it; the free one opens.
    EXPECT_EQ(other.Enumerate(&dwSelected, 1, 0), 2u);
    EXPECT_EQ(other.OpenToken(1, 0x11, &dwTokenId, &wVersion, &hDevice), KOVR_E_IN_USE);
    // The held token keeps its place in the second device's table, so match 2 is still the free
    // one.
    EXPECT_EQ(other.OpenToken(2, 0x11, &dwTokenId, &wVersion, &hDevice), 0u);
    other.CloseAll();
}

TEST_F(OpenTokenTest, OpenFailureWithSerialLowIsInUse)
{
    INTERFACE_FAULTS faults;
    faults.bOpenFails = true;
    // The fault is set after the scan in SetUp; earlier, the scan itself would have failed on it.
    // The entry must end with handle 0, so that nothing later takes it for open.
    m_Platform.SetFaults(m_Platform.InterfaceOf(m_pFirst), faults);
    EXPECT_EQ(Open(1, 0x11), KOVR_E_IN_USE);
    EXPECT_EQ(Device().GetEntry(0).hDevice, 0u);
}

TEST(DeviceTable, LongDevicePathIsKeptWhole)
{
    CVirtualHidPlatform platform{TraceMode::On};
    // 12 + 300 = 312 characters, longer than the classic Windows MAX_PATH of 260. Opening the
    // token below also shows that the stored path still works.
    const std::string strPath = "virtual-hid:" + std::string(300, 'p');
    platform.AddToken({.strPath = strPath});
    auto scope = platform.Install();
    CHidTokenDevice device;
    std::uint32_t dwSelected = 0, dwTokenId = 0;
    std::uint16_t wVersion = 0;
    platform::HidHandle hDevice = 0;
    ASSERT_EQ(device.Enumerate(&dwSelected, 1, 0), 1u);
    EXPECT_EQ(device.GetEntry(0).szDevicePath, strPath);
    EXPECT_EQ(device.OpenToken(1, dwSelected, &dwTokenId, &wVersion, &hDevice), 0u);
    device.CloseAll();
}

// The table holds 32 tokens. It is the device's last array, and the device
// here is followed by guard bytes, so that a read one entry past the table
// fetches guard bytes (a serial of A7A7A7A7) and a write changes them.
constexpr std::uint8_t kGuard = 0xA7;

struct GUARDED_DEVICE {
    // Takes the platform directly, so this device needs no installed scope.
    explicit GUARDED_DEVICE(platform::IHidServices &services) : device(services)
    {
        std::memset(abGuard, kGuard, sizeof abGuard);
    }
    bool GuardIntact() const
    {
        return std::all_of(std::begin(abGuard), std::end(abGuard),
                           [](std::uint8_t b) { return b == kGuard; });
    }
    CHidTokenDevice device;
    // Members are laid out in declaration order and a byte array needs no alignment, so the guard
    // starts exactly where device ends. Moving it, or putting a member in between, would defeat
    // the check.
    std::uint8_t abGuard[256];
};

TEST(DeviceTable, ThirtyTwoTokensFillTheTableAndNothingBeyondItIsTouched)
{
    CVirtualHidPlatform platform;
    for (unsigned i = 1; i <= 33; ++i) {
        char szSerial[17];
        // Sixteen digits and the terminator fill the buffer. The high half is zero, so token i has
        // both serial low half and token id equal to i. Counting from 1 keeps 0 free for the
        // failing lookup below.
        std::snprintf(szSerial, sizeof szSerial, "00000000%08X", i);
        platform.AddToken({.strSerial = szSerial});
    }
    auto pGuarded = std::make_unique<GUARDED_DEVICE>(platform);
    CHidTokenDevice &device = pGuarded->device;

    std::uint32_t dwSelected = 0;
    ASSERT_EQ(device.Enumerate(&dwSelected, 2, 31), 32u); // the 33rd is not taken
    EXPECT_EQ(device.GetDeviceCount(), device::kMaxTokens);
    EXPECT_EQ(dwSelected, 32u); // index 31 is the last entry
    // The first index past the table, one further, and a negative one. The scan still returns 32,
    // and the marker must survive: a read past the table would put 0xA7A7A7A7 there instead.
    for (const int iIndex : {32, 33, -1}) {
        dwSelected = 0x5EED;
        EXPECT_EQ(device.Enumerate(&dwSelected, 2, iIndex), 32u);
        EXPECT_EQ(dwSelected, 0x5EEDu) << "index " << iIndex;
    }

    std::uint32_t dwTokenId = 0;
    std::uint16_t wVersion = 0;
    platform::HidHandle hDevice = 0;
    // This serial exists only in the guard bytes, so a search running past entry 31 would find a
    // match.
    EXPECT_EQ(device.OpenToken(1, 0xA7A7A7A7, &dwTokenId, &wVersion, &hDevice), TOKEN_E_NOT_FOUND);
    dwTokenId = 0xA7A7A7A7 ^ 0xA7A7A7A7; // no entry has token id 0 either
    EXPECT_EQ(device.OpenToken(-1, 0, &dwTokenId, &wVersion, &hDevice), TOKEN_E_NOT_FOUND);
    ASSERT_EQ(device.OpenToken(1, 32, &dwTokenId, &wVersion, &hDevice), 0u);
    EXPECT_EQ(device.GetCurrentIndex(), 31);
    device.CloseAll();
    // Checked after CloseAll, so that writes made while opening and closing the last entry are
    // covered as well as those of the scans.
    EXPECT_TRUE(pGuarded->GuardIntact());
}

} // namespace
} // namespace kovrand::test
