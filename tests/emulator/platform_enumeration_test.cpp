// SPDX-License-Identifier: BSD-2-Clause
// The virtual HID platform as the enumeration sees it: the list, paths,
// handles, identity reads, exclusive opens, unplugging and the interfaces
// that misbehave.
#include <gtest/gtest.h>

#include "device/hid_token_device.h"
#include "emulator/virtual_token_platform.h"
#include "kovrandapi.h"
#include "token_frames.h"

namespace kovrand::emulator {
namespace {

using platform::HidHandle;
using platform::OpenOutcome;

// Takes the low byte of each two-byte unit, low byte first, and stops at the first unit whose low
// byte is 0. It is given no length, so the buffer must hold a terminator. "HID Token" takes 18
// bytes and its terminator two more. The high bytes are ignored, which suits only plain ASCII
// text.
std::string Narrow(const std::uint8_t *pWide)
{
    std::string str;
    for (std::size_t i = 0; pWide[2 * i] != 0; ++i)
        str.push_back(static_cast<char>(pWide[2 * i]));
    return str;
}

TEST(PlatformList, InterfacesComeInTheOrderAdded)
{
    CVirtualHidPlatform platform{TraceMode::On};
    const InterfaceId mouse = platform.AddInterface(INTERFACE_SETUP::Foreign());
    const TokenPtr pToken = platform.AddToken();
    INTERFACE_SETUP named = INTERFACE_SETUP::Foreign();
    named.strPath = std::string(300, 'p'); // longer than a 255-byte path field
    platform.AddInterface(named);

    // A list handle of 0 means failure, as the end of this test shows, so it must be ruled out
    // before the list is used.
    const platform::HidList list = platform.GetInterfaceList();
    ASSERT_NE(list, 0u);
    const std::string expected[] = {platform.PathOf(mouse),
                                    platform.PathOf(platform.InterfaceOf(pToken)), named.strPath};
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(platform.EnumInterface(list, i));
        std::size_t iSize = 0;
        ASSERT_TRUE(platform.GetInterfacePathSize(list, i, &iSize));
        // The size counts the terminating null: the 300-character path needs 301 bytes.
        EXPECT_EQ(iSize, expected[i].size() + 1);
        std::vector<char> buffer(iSize);
        ASSERT_TRUE(platform.GetInterfacePath(list, i, buffer.data(), buffer.size()));
        EXPECT_EQ(std::string(buffer.data()), expected[i]);
        // A size one byte short is refused, not met with a cut-off path. The buffer itself is
        // still full size; only the size passed in is smaller.
        EXPECT_FALSE(platform.GetInterfacePath(list, i, buffer.data(), iSize - 1));
    }
    // Three interfaces have indexes 0 to 2, so a refusal at 3 is how a caller learns that the list
    // has ended.
    EXPECT_FALSE(platform.EnumInterface(list, 3));
    platform.DestroyInterfaceList(list);
    // Index 0 was valid a moment ago, so the refusal comes from the list having been destroyed.
    EXPECT_FALSE(platform.EnumInterface(list, 0));

    platform.SetListFails(true);
    EXPECT_EQ(platform.GetInterfaceList(), 0u);
}

// Follows one token through open, refused second open, close and reopen, checking the handle
// values on the way.
TEST(PlatformOpen, HandlesAreLargeAndOpensAreExclusive)
{
    CVirtualHidPlatform platform{TraceMode::On};
    const TokenPtr pToken = platform.AddToken();
    const std::string strPath = platform.PathOf(platform.InterfaceOf(pToken));
    HidHandle hFirst = 0, hSecond = 0;
    ASSERT_EQ(platform.OpenExclusive(strPath.c_str(), &hFirst), OpenOutcome::Opened);
    EXPECT_GE(hFirst, 0x1000u);
    EXPECT_EQ(platform.OpenExclusive(strPath.c_str(), &hSecond), OpenOutcome::SharingViolation);
    // An unknown path gives Failed even while the token is held, so callers can tell "not there"
    // from "in use".
    EXPECT_EQ(platform.OpenExclusive("virtual-hid:99", &hSecond), OpenOutcome::Failed);
    platform.Close(hFirst);
    ASSERT_EQ(platform.OpenExclusive(strPath.c_str(), &hSecond), OpenOutcome::Opened);
    // The closed handle's value is not given out again by the next open, so a stale handle cannot
    // pass for the new one.
    EXPECT_NE(hSecond, hFirst);
    // Handle values lie a multiple of 4 apart, as kernel handles do on Windows.
    EXPECT_EQ((hSecond - hFirst) % 4, 0u);
}

TEST(PlatformIdentity, TokenReportsItsIdentity)
{
    CVirtualHidPlatform platform{TraceMode::On};
    const TokenPtr pToken =
        platform.AddToken({.strSerial = "00112233AABBCCDD", .wVersion = 0x0110});
    HidHandle hDevice = 0;
    // The token is the platform's only interface, so its id is 0.
    ASSERT_EQ(platform.OpenExclusive(platform.PathOf(0).c_str(), &hDevice), OpenOutcome::Opened);
    platform::HidAttributes attributes;
    ASSERT_TRUE(platform.GetAttributes(hDevice, &attributes));
    EXPECT_EQ(attributes.wVendorId, device::kTokenVendorId);
    EXPECT_EQ(attributes.wProductId, device::kTokenProductId);
    EXPECT_EQ(attributes.wVersion, 0x0110);
    platform::HidPreparsed preparsed = 0;
    // The report length is read from the preparsed data and not from the device handle, so this
    // data must be fetched first and freed only after the length has been read.
    ASSERT_TRUE(platform.GetPreparsedData(hDevice, &preparsed));
    std::uint16_t wLength = 0;
    ASSERT_TRUE(platform.GetFeatureReportLength(preparsed, &wLength));
    EXPECT_EQ(wLength, 69);
    EXPECT_TRUE(platform.FreePreparsedData(preparsed));
    std::uint8_t abBuffer[platform::kStringBufferSize];
    ASSERT_TRUE(platform.GetProductString(hDevice, abBuffer, sizeof abBuffer));
    EXPECT_EQ(Narrow(abBuffer), "HID Token");
    // The same buffer is used again. That works because Narrow has already copied the product
    // string out of it.
    ASSERT_TRUE(platform.GetSerialNumberString(hDevice, abBuffer, sizeof abBuffer));
    EXPECT_EQ(Narrow(abBuffer), "00112233AABBCCDD");
}

// Default serials count upwards in hexadecimal from 0123456789ABCDEF, so the next ends in F0 and
// the one after in F1. The token with a given serial, added between the first two, does not use up
// a number.
TEST(PlatformIdentity, TokensWithoutSerialGetDistinctOnes)
{
    CVirtualHidPlatform platform{TraceMode::On};
    const TokenPtr a = platform.AddToken();
    const TokenPtr given = platform.AddToken({.strSerial = "FFFFFFFFFFFFFFFF"});
    const TokenPtr b = platform.AddToken();
    const TokenPtr c = platform.AddToken();
    EXPECT_EQ(a->Identity().strSerial, "0123456789ABCDEF");
    EXPECT_EQ(b->Identity().strSerial, "0123456789ABCDF0");
    EXPECT_EQ(c->Identity().strSerial, "0123456789ABCDF1");
    EXPECT_EQ(given->Identity().strSerial, "FFFFFFFFFFFFFFFF");
    // A serial of 127 characters is refused with an exception when the token is added, not
    // shortened.
    EXPECT_THROW(platform.AddToken({.strSerial = std::string(127, '1')}), std::invalid_argument);
}

// Enumerate through the real device table against interface mixes.
struct ENUM_CASE {
    const char *szName;
    // Added before the good token, so the scan meets them first and the result shows whether it
    // got past them.
    std::vector<INTERFACE_SETUP> vecBefore; // interfaces ahead of one good token
    bool bToken;
    // Either the number of tokens found or an error code, since Enumerate returns both through the
    // same value.
    std::uint32_t dwExpected;
};

// Takes the wrong-product interface and puts its product string right, so the fault set by pBreak
// is what remains to be found. A plain function pointer is enough because the lambdas capture
// nothing.
INTERFACE_SETUP TokenLike(void (*pBreak)(INTERFACE_FAULTS &))
{
    INTERFACE_SETUP setup = INTERFACE_SETUP::WrongProduct();
    setup.strProduct = device::kTokenProductString;
    pBreak(setup.faults);
    return setup;
}

TEST(PlatformEnumeration, EveryFailurePointReachesTheDeviceTable)
{
    // Failed attributes give 0, the same as an empty list, while the other faults each give a
    // code. Short reports and a wrong product share TOKEN_E_NOT_TOKEN. The overlong detail has a
    // good token behind it and still gives the error and not 1, because the scan stops there; a
    // foreign or held interface is passed over and the token counted.
    const ENUM_CASE cases[] = {
        {"nothing", {}, false, 0},
        {"one token", {}, true, 1},
        {"foreign first", {INTERFACE_SETUP::Foreign()}, true, 1},
        {"held elsewhere", {INTERFACE_SETUP::HeldElsewhere()}, true, 1},
        {"64-byte reports", {INTERFACE_SETUP::ShortReports()}, false, TOKEN_E_NOT_TOKEN},
        {"wrong product", {INTERFACE_SETUP::WrongProduct()}, false, TOKEN_E_NOT_TOKEN},
        {"detail too long", {INTERFACE_SETUP::LongDetail()}, true, TOKEN_E_DETAIL_TOO_LONG},
        {"open fails", {INTERFACE_SETUP::OpenFails()}, false, TOKEN_E_OPEN_FAILED},
        {"path read fails",
         {TokenLike([](INTERFACE_FAULTS &f) { f.bPathReadFails = true; })},
         false,
         TOKEN_E_INTERFACE_DETAIL},
        {"attributes fail",
         {TokenLike([](INTERFACE_FAULTS &f) { f.bAttributesFail = true; })},
         false,
         0},
        {"preparsed fails",
         {TokenLike([](INTERFACE_FAULTS &f) { f.bPreparsedFails = true; })},
         false,
         TOKEN_E_PREPARSED_DATA},
        {"caps fail",
         {TokenLike([](INTERFACE_FAULTS &f) { f.bCapsFails = true; })},
         false,
         TOKEN_E_CAPS},
        {"free fails",
         {TokenLike([](INTERFACE_FAULTS &f) { f.bFreePreparsedFails = true; })},
         false,
         TOKEN_E_FREE_PREPARSED},
        {"product fails",
         {TokenLike([](INTERFACE_FAULTS &f) { f.bProductStringFails = true; })},
         false,
         TOKEN_E_PRODUCT_STRING},
        {"serial fails",
         {TokenLike([](INTERFACE_FAULTS &f) { f.bSerialStringFails = true; })},
         false,
         TOKEN_E_SERIAL_STRING},
    };
    for (const ENUM_CASE &c : cases) {
        // Each case gets its own platform and table, so the interfaces of one case cannot affect
        // the next.
        CVirtualHidPlatform platform{TraceMode::On};
        for (const INTERFACE_SETUP &setup : c.vecBefore)
            platform.AddInterface(setup);
        if (c.bToken)
            platform.AddToken();
        device::CHidTokenDevice table(platform);
        std::uint32_t dwSelected = 0;
        EXPECT_EQ(table.Enumerate(&dwSelected, device::kSelectFirst, 0), c.dwExpected) << c.szName;
        if (c.dwExpected == 1) {
            // The last eight digits of the default serial 0123456789ABCDEF, read as a hexadecimal
            // number. Checked only where a token was found.
            EXPECT_EQ(dwSelected, 0x89ABCDEFu) << c.szName;
        }
        // Checked after the failing cases as well: whichever step ends the scan, the handle opened
        // for that interface must have been closed by then.
        for (InterfaceId id = 0; id < platform.InterfaceCount(); ++id)
            EXPECT_FALSE(platform.IsOpen(id)) << c.szName << ": the scan leaves nothing open";
    }
}

// Two tables on one platform stand for two users of the same token. Scanning needs no exclusive
// hold, so the second still counts it while the first has it open; only OpenToken collides.
TEST(PlatformEnumeration, ASecondTableSeesTheOpenTokenAndCollidesOnlyWhenItOpensIt)
{
    CVirtualHidPlatform platform{TraceMode::On};
    platform.AddToken();
    device::CHidTokenDevice first(platform), second(platform);
    std::uint32_t dwSelected = 0, dwTokenId = 0;
    std::uint16_t wVersion = 0;
    HidHandle hDevice = 0;
    ASSERT_EQ(first.Enumerate(&dwSelected, device::kSelectFirst, 0), 1u);
    ASSERT_EQ(first.OpenToken(1, dwSelected, &dwTokenId, &wVersion, &hDevice), 0u);
    // Equal to the two halves of the default serial combined by exclusive or: 0x01234567 ^
    // 0x89ABCDEF.
    EXPECT_EQ(dwTokenId, 0x88888888u);
    EXPECT_EQ(second.Enumerate(&dwSelected, device::kSelectFirst, 0), 1u);
    EXPECT_EQ(second.OpenToken(1, dwSelected, &dwTokenId, &wVersion, &hDevice), KOVR_E_IN_USE);
    first.CloseAll();
    // The second table opens the token with the selection from its earlier scan. The refused open
    // has not spoiled that entry, so no new scan is needed.
    EXPECT_EQ(second.OpenToken(1, dwSelected, &dwTokenId, &wVersion, &hDevice), 0u);
    second.CloseAll();
}

// Examining shares with every open: the token in use, an interface another
// program holds. The handle gives the identity and no exchange, and holds
// nothing: the token opens for use beside it and is free once that closes.
TEST(PlatformEnumeration, AnExamineOpenSharesAndTakesNothing)
{
    CVirtualHidPlatform platform{TraceMode::On};
    const InterfaceId held = platform.AddInterface(INTERFACE_SETUP::HeldElsewhere());
    const InterfaceId id = platform.InterfaceOf(platform.AddToken());
    const std::string strPath = platform.PathOf(id);
    HidHandle hHeld = 0, hExamine = 0, hUse = 0, hSecond = 0;
    // Establishes that the interface really is held, so that the examining open below succeeds
    // because it shares and not because the interface was free.
    EXPECT_EQ(platform.OpenExclusive(platform.PathOf(held).c_str(), &hHeld),
              OpenOutcome::SharingViolation);
    ASSERT_EQ(platform.OpenToExamine(platform.PathOf(held).c_str(), {}, &hHeld),
              OpenOutcome::Opened);
    platform::HidAttributes attributes;
    EXPECT_TRUE(platform.GetAttributes(hHeld, &attributes));
    // The held interface carries the foreign one's identity, which can be read although someone
    // else has it open.
    EXPECT_EQ(attributes.wVendorId, INTERFACE_SETUP::Foreign().wVendorId);
    platform.Close(hHeld);

    ASSERT_EQ(platform.OpenToExamine(strPath.c_str(), {}, &hExamine), OpenOutcome::Opened);
    // IsOpen counts opens for use, so an examining handle alone leaves it false.
    EXPECT_FALSE(platform.IsOpen(id));
    const TokenFrame request = test::Frame(0x04);
    // The handle is live and the frame is complete; the refusal comes from how the handle was
    // opened.
    EXPECT_FALSE(platform.SetFeature(hExamine, request.data(), request.size()));
    ASSERT_EQ(platform.OpenExclusive(strPath.c_str(), &hUse), OpenOutcome::Opened);
    // The examining handle does not loosen the exclusive hold: a second open for use is still
    // turned away.
    EXPECT_EQ(platform.OpenExclusive(strPath.c_str(), &hSecond), OpenOutcome::SharingViolation);
    std::uint8_t abSerial[platform::kStringBufferSize] = {};
    // Identity reads keep working on the examining handle while another handle has the token in
    // use.
    EXPECT_TRUE(platform.GetSerialNumberString(hExamine, abSerial, sizeof abSerial));
    platform.Close(hExamine);
    EXPECT_TRUE(platform.IsOpen(id)) << "closing the examining handle leaves the use";
    platform.Close(hUse);
    // Opening once more shows that neither of the closed handles has left a hold behind.
    ASSERT_EQ(platform.OpenExclusive(strPath.c_str(), &hUse), OpenOutcome::Opened);
    platform.Close(hUse);
}

TEST(PlatformUnplug, APulledTokenLeavesTheListAndItsHandlesDie)
{
    CVirtualHidPlatform platform{TraceMode::On};
    platform.AddInterface(INTERFACE_SETUP::Foreign());
    const TokenPtr pToken = platform.AddToken();
    const InterfaceId id = platform.InterfaceOf(pToken);
    const std::string strPath = platform.PathOf(id);
    // A nonzero state, so that its return to 0 after the replug can be seen.
    pToken->SetSecurityState(2);
    HidHandle hDevice = 0;
    ASSERT_EQ(platform.OpenExclusive(strPath.c_str(), &hDevice), OpenOutcome::Opened);

    platform.Unplug(pToken);
    const platform::HidList list = platform.GetInterfaceList();
    // The foreign interface is still at index 0 and nothing follows it, so the pulled token has
    // left the list and not merely been marked.
    EXPECT_TRUE(platform.EnumInterface(list, 0));
    EXPECT_FALSE(platform.EnumInterface(list, 1));
    platform.DestroyInterfaceList(list);
    const TokenFrame request = test::Frame(0x04);
    std::uint8_t abReply[69];
    platform::HidAttributes attributes;
    EXPECT_FALSE(platform.SetFeature(hDevice, request.data(), request.size()));
    EXPECT_FALSE(platform.FlushQueue(hDevice));
    EXPECT_FALSE(platform.GetFeature(hDevice, abReply, sizeof abReply));
    EXPECT_FALSE(platform.GetAttributes(hDevice, &attributes));
    HidHandle hOther = 0;
    // Failed and not SharingViolation, although hDevice has not been closed: the path leads
    // nowhere while the token is out.
    EXPECT_EQ(platform.OpenExclusive(strPath.c_str(), &hOther), OpenOutcome::Failed);

    platform.Replug(pToken);
    EXPECT_EQ(pToken->SecurityState(), 0); // powered up afresh
    // Plugging the token back in does not revive the old handle; the caller has to open the token
    // again.
    EXPECT_FALSE(platform.SetFeature(hDevice, request.data(), request.size()));
    // The dead handle is still not closed at this point, so it must not count as a hold on the
    // token.
    ASSERT_EQ(platform.OpenExclusive(strPath.c_str(), &hOther), OpenOutcome::Opened);
    EXPECT_TRUE(platform.SetFeature(hOther, request.data(), request.size()));
    platform.Close(hDevice);
    platform.Close(hOther);
}

TEST(PlatformInstall, ThePlatformIsCurrentForTheScope)
{
    CVirtualHidPlatform platform{TraceMode::On};
    platform::IHidServices *pBefore = &platform::CurrentHidServices();
    {
        // The returned object must be kept in a named variable: it holds the platform in place
        // until the closing brace, where its destruction puts the former one back.
        auto scope = platform.Install();
        EXPECT_EQ(&platform::CurrentHidServices(), &platform);
    }
    // What comes back is whatever was current before, so installs can be undone without knowing
    // what they replaced.
    EXPECT_EQ(&platform::CurrentHidServices(), pBefore);
}

} // namespace
} // namespace kovrand::emulator
