// SPDX-License-Identifier: BSD-2-Clause
// The hidraw backend call by call against the FUSE tree: listing, identity
// from sysfs, the report descriptor, exclusive opens and the exchange.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "device/build_constants.h"
#include "hidraw_tree_fixture.h"

namespace kovrand::test {
namespace {

using platform::HidAttributes;
using platform::HidHandle;
using platform::HidList;
using platform::HidPreparsed;
using platform::kFeatureBufferSize;
using platform::OpenOutcome;

// Drives the hidraw backend through its service calls against a fake device tree and checks each
// result. Tests describe a device as a FAKE_HIDRAW record, usually from UsbToken, change the
// fields under test, then add it to the tree before opening it by node path. Identity is read back
// through an open handle, so most tests follow the order add, open, query, close. Where frames
// matter, a CEchoNode stands behind the node and is shared with the test, which can read the
// writes it received or force its results.
FAKE_HIDRAW UsbToken(int iNumber)
{
    FAKE_HIDRAW hidraw;
    hidraw.iNumber = iNumber;
    hidraw.wVendorId = device::kTokenVendorId;
    hidraw.wProductId = device::kTokenProductId;
    hidraw.strBcdDevice = "0110";
    hidraw.strProduct = device::kTokenProductString;
    hidraw.strUsbSerial = "FEDCBA9876543210";
    hidraw.strHidName = std::string("kovrand test ") + device::kTokenProductString;
    hidraw.strHidUniq = "0123456789ABCDEF";
    hidraw.vecDescriptor = FeatureDescriptor(69);
    return hidraw;
}

// Takes the low byte of each two-byte unit until a unit of two zero bytes, so 41 00 42 00 00 00
// gives "AB". There is no length argument: the caller's buffer must hold a terminator, which the
// zero-filled buffers below provide for any text shorter than the buffer.
std::string Narrow(const std::uint8_t *pWide)
{
    std::string strText;
    for (std::size_t i = 0; pWide[2 * i] != 0 || pWide[2 * i + 1] != 0; ++i)
        strText += char(pWide[2 * i]);
    return strText;
}

class HidrawServicesTest : public HidrawTreeTest {
protected:
    // Uses EXPECT because gtest's ASSERT macros return without a value and so need a void
    // function. After a failed open the test goes on with whatever handle is left, 0 unless the
    // call wrote one.
    HidHandle Open(int iNumber)
    {
        HidHandle hDevice = 0;
        EXPECT_EQ(m_pServices->OpenExclusive(m_Tree.NodePath(iNumber).c_str(), &hDevice),
                  OpenOutcome::Opened);
        return hDevice;
    }
    // The "<failed>" marker keeps a refused call apart from a call that succeeds with an empty
    // text.
    std::string Product(HidHandle hDevice)
    {
        std::uint8_t abText[platform::kStringBufferSize] = {};
        if (!m_pServices->GetProductString(hDevice, abText, sizeof abText))
            return "<failed>";
        return Narrow(abText);
    }
    std::string Serial(HidHandle hDevice)
    {
        std::uint8_t abText[platform::kStringBufferSize] = {};
        if (!m_pServices->GetSerialNumberString(hDevice, abText, sizeof abText))
            return "<failed>";
        return Narrow(abText);
    }
};

TEST_F(HidrawServicesTest, ListsTheHidrawEntriesByNumber)
{
    // Added out of order, and with a two-digit number, so that the order of adding and a plain
    // text sort both give a wrong answer: by text, hidraw10 would come before hidraw2.
    for (const int iNumber : {10, 2, 0})
        m_Tree.Add(UsbToken(iNumber));
    const HidList list = m_pServices->GetInterfaceList();
    ASSERT_NE(list, 0u);
    std::vector<std::string> paths;
    // Indexes run from 0, and the first one EnumInterface refuses ends the list.
    for (std::uint32_t i = 0; m_pServices->EnumInterface(list, i); ++i) {
        std::size_t iSize = 0;
        ASSERT_TRUE(m_pServices->GetInterfacePathSize(list, i, &iSize));
        std::vector<char> buffer(iSize);
        ASSERT_TRUE(m_pServices->GetInterfacePath(list, i, buffer.data(), buffer.size()));
        // The reported size counts the terminating NUL, so a buffer of exactly that size must do.
        EXPECT_EQ(std::strlen(buffer.data()) + 1, iSize);
        // One byte too few must be refused, and the refusal must leave the buffer alone, since the
        // path in it is stored on the next line.
        EXPECT_FALSE(m_pServices->GetInterfacePath(list, i, buffer.data(), iSize - 1));
        paths.emplace_back(buffer.data());
    }
    EXPECT_EQ(paths, (std::vector<std::string>{m_Tree.NodePath(0), m_Tree.NodePath(2),
                                               m_Tree.NodePath(10)}));
    m_pServices->DestroyInterfaceList(list);
    // A destroyed list handle must no longer reach any entry.
    EXPECT_FALSE(m_pServices->EnumInterface(list, 0));
}

TEST_F(HidrawServicesTest, MissingClassFolderIsAnEmptyListAndAFileIsNoList)
{
    // Needed for the second half: without this entry NodePath(0) would not exist and would be one
    // more missing folder instead of a file.
    m_Tree.Add(UsbToken(0));
    platform::hidraw::CHidrawServices missing(m_Tree.ClassRoot() + "/absent", m_Tree.DevRoot());
    const HidList list = missing.GetInterfaceList();
    // No class folder means no hidraw devices, which is a valid list with nothing in it. The value
    // 0 is kept for a list that could not be made.
    ASSERT_NE(list, 0u);
    EXPECT_FALSE(missing.EnumInterface(list, 0));
    missing.DestroyInterfaceList(list);

    platform::hidraw::CHidrawServices file(m_Tree.NodePath(0), m_Tree.DevRoot());
    EXPECT_EQ(file.GetInterfaceList(), 0u);
}

TEST_F(HidrawServicesTest, UsbIdentityComesFromTheHidAndUsbDevices)
{
    m_Tree.Add(UsbToken(0));
    const HidHandle hDevice = Open(0);
    HidAttributes attributes;
    ASSERT_TRUE(m_pServices->GetAttributes(hDevice, &attributes));
    EXPECT_EQ(attributes.wVendorId, device::kTokenVendorId);
    EXPECT_EQ(attributes.wProductId, device::kTokenProductId);
    // The text "0110" is read as hexadecimal digits, giving 0x0110 (272), not decimal 110.
    EXPECT_EQ(attributes.wVersion, 0x0110);
    // The product is the USB device's, not the kernel's joined HID name;
    // the HID device's unique id wins over the USB serial.
    EXPECT_EQ(Product(hDevice), device::kTokenProductString);
    EXPECT_EQ(Serial(hDevice), "0123456789ABCDEF");
    m_pServices->Close(hDevice);
}

TEST_F(HidrawServicesTest, SerialFallsBackToTheUsbDeviceAndMissingTextsFail)
{
    FAKE_HIDRAW noUniq = UsbToken(0);
    noUniq.strHidUniq = "";
    m_Tree.Add(noUniq);
    // This device lacks both serial sources, the USB product and the version, but keeps its ids.
    FAKE_HIDRAW bare = UsbToken(1);
    bare.strHidUniq.reset();
    bare.strUsbSerial.reset();
    bare.strProduct.reset();
    bare.strBcdDevice.reset();
    m_Tree.Add(bare);

    const HidHandle hFallback = Open(0);
    EXPECT_EQ(Serial(hFallback), "FEDCBA9876543210");
    const HidHandle hBare = Open(1);
    EXPECT_EQ(Serial(hBare), "<failed>");
    EXPECT_EQ(Product(hBare), "<failed>");
    HidAttributes attributes;
    ASSERT_TRUE(m_pServices->GetAttributes(hBare, &attributes));
    // A missing version does not fail the call: the ids are still reported and the version reads
    // as 0.
    EXPECT_EQ(attributes.wVersion, 0);
    m_pServices->Close(hFallback);
    m_pServices->Close(hBare);
}

TEST_F(HidrawServicesTest, OtherBusesTakeTheHidNameAndNoVersion)
{
    FAKE_HIDRAW i2c = UsbToken(0);
    // Only the bus and the HID name change. The record still carries a USB product and a
    // bcdDevice, and the expectations below require that neither is reported.
    i2c.dwBus = 0x0018;
    i2c.strHidName = "Vendor I2C Pad";
    m_Tree.Add(i2c);
    const HidHandle hDevice = Open(0);
    HidAttributes attributes;
    ASSERT_TRUE(m_pServices->GetAttributes(hDevice, &attributes));
    EXPECT_EQ(attributes.wVendorId, device::kTokenVendorId);
    EXPECT_EQ(attributes.wVersion, 0);
    EXPECT_EQ(Product(hDevice), "Vendor I2C Pad");
    EXPECT_EQ(Serial(hDevice), "0123456789ABCDEF");
    m_pServices->Close(hDevice);
}

TEST_F(HidrawServicesTest, NoUeventNoAttributes)
{
    FAKE_HIDRAW hidraw = UsbToken(0);
    hidraw.bUevent = false;
    m_Tree.Add(hidraw);
    // The open itself does not depend on the uevent; only the identity calls that follow do.
    const HidHandle hDevice = Open(0);
    HidAttributes attributes;
    EXPECT_FALSE(m_pServices->GetAttributes(hDevice, &attributes));
    EXPECT_EQ(Product(hDevice), "<failed>");
    m_pServices->Close(hDevice);
}

TEST_F(HidrawServicesTest, FeatureReportLengthFromTheDescriptor)
{
    // bPreparsed is whether the descriptor can be fetched at all, bCaps whether a length can then
    // be worked out from it. The third row separates the two steps: its data is handed out, but
    // the length call fails.
    struct CASE {
        std::optional<std::vector<std::uint8_t>> vecDescriptor;
        bool bPreparsed, bCaps;
        std::uint16_t wLength;
    };
    const CASE cases[] = {
        {FeatureDescriptor(69), true, true, 69},
        {FeatureDescriptor(65), true, true, 65},
        {std::vector<std::uint8_t>{0xA1, 0x01, 0x75}, true, false, 0},
        {std::nullopt, false, false, 0},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // Every case gets its own node number, so earlier devices stay in the tree without being
        // reused.
        FAKE_HIDRAW hidraw = UsbToken(i);
        hidraw.vecDescriptor = cases[i].vecDescriptor;
        m_Tree.Add(hidraw);
        const HidHandle hDevice = Open(i);
        HidPreparsed data = 0;
        ASSERT_EQ(m_pServices->GetPreparsedData(hDevice, &data), cases[i].bPreparsed) << i;
        if (cases[i].bPreparsed) {
            std::uint16_t wLength = 0;
            EXPECT_EQ(m_pServices->GetFeatureReportLength(data, &wLength), cases[i].bCaps) << i;
            EXPECT_EQ(wLength, cases[i].wLength) << i;
            EXPECT_TRUE(m_pServices->FreePreparsedData(data));
            // The first free retires the handle, so a second one must be reported as a failure.
            EXPECT_FALSE(m_pServices->FreePreparsedData(data)) << "freed twice";
        }
        m_pServices->Close(hDevice);
    }
}

TEST_F(HidrawServicesTest, OpenIsExclusiveAcrossHandlesAndPrograms)
{
    m_Tree.Add(UsbToken(0));
    FAKE_HIDRAW denied = UsbToken(1);
    denied.iOpenError = EACCES;
    m_Tree.Add(denied);
    const std::string strPath = m_Tree.NodePath(0);

    HidHandle hFirst = 0, hSecond = 0;
    ASSERT_EQ(m_pServices->OpenExclusive(strPath.c_str(), &hFirst), OpenOutcome::Opened);
    EXPECT_GE(hFirst, 0x10000u) << "handles never look like status codes";
    // The refusal must be told apart from other failures, because callers report a device in use
    // differently from one that cannot be opened.
    EXPECT_EQ(m_pServices->OpenExclusive(strPath.c_str(), &hSecond), OpenOutcome::SharingViolation);
    m_pServices->Close(hFirst);
    ASSERT_EQ(m_pServices->OpenExclusive(strPath.c_str(), &hSecond), OpenOutcome::Opened);
    // A new open must not reuse the closed handle's value, so a stale copy of hFirst cannot reach
    // the new session.
    EXPECT_NE(hSecond, hFirst);
    m_pServices->Close(hSecond);

    // Another program's lock on the node.
    const int iFd = ::open(strPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(iFd, 0);
    // An flock lock belongs to the open file description, not to the process. This separate open
    // therefore conflicts with the backend's just as a lock from another process would.
    ASSERT_EQ(::flock(iFd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(m_pServices->OpenExclusive(strPath.c_str(), &hSecond), OpenOutcome::SharingViolation);
    ::close(iFd);

    // A node that refuses with EACCES and one that does not exist are both plain failures, not
    // sharing violations.
    EXPECT_EQ(m_pServices->OpenExclusive(m_Tree.NodePath(1).c_str(), &hSecond),
              OpenOutcome::Failed);
    EXPECT_EQ(m_pServices->OpenExclusive((m_Tree.DevRoot() + "/hidraw9").c_str(), &hSecond),
              OpenOutcome::Failed);
}

// A scan's look at an interface: another device is never opened (its ids,
// descriptor and strings come from sysfs), a token is opened but left
// unlocked, and once a scan has said what it wants the exclusive open
// refuses any other device.
TEST_F(HidrawServicesTest, ExaminingOpensOnlyTokensAndLocksNothing)
{
    m_Tree.Add(UsbToken(0));
    FAKE_HIDRAW other = UsbToken(1);
    // Flipping the lowest bit leaves the vendor equal and the product id different, so the vendor
    // alone must not pass for a match.
    other.wProductId ^= 1;
    // This node would accept a feature write, so the refusal below comes from the handle having no
    // open node, not from the device.
    other.pNode = std::make_shared<CEchoNode>();
    m_Tree.Add(other);
    const HidAttributes wanted = {device::kTokenVendorId, device::kTokenProductId, 0};

    HidHandle hOther = 0, hToken = 0, hUse = 0;
    ASSERT_EQ(m_pServices->OpenToExamine(m_Tree.NodePath(1).c_str(), wanted, &hOther),
              OpenOutcome::Opened);
    // The outcome is Opened although the node was not touched: such a handle serves only what
    // sysfs can answer.
    EXPECT_EQ(m_Tree.OpenCount(1), 0);
    HidAttributes attributes;
    ASSERT_TRUE(m_pServices->GetAttributes(hOther, &attributes));
    EXPECT_EQ(attributes.wProductId, other.wProductId);
    EXPECT_EQ(Product(hOther), device::kTokenProductString);
    std::uint8_t abFrame[kFeatureBufferSize] = {};
    EXPECT_FALSE(m_pServices->SetFeature(hOther, abFrame, sizeof abFrame)) << "nothing to send on";
    m_pServices->Close(hOther);

    ASSERT_EQ(m_pServices->OpenToExamine(m_Tree.NodePath(0).c_str(), wanted, &hToken),
              OpenOutcome::Opened);
    EXPECT_EQ(m_Tree.OpenCount(0), 1);
    // Tried while hToken is still open; after closing it, this would prove nothing about locks.
    ASSERT_EQ(m_pServices->OpenExclusive(m_Tree.NodePath(0).c_str(), &hUse), OpenOutcome::Opened)
        << "the examination took no lock";
    m_pServices->Close(hUse);
    m_pServices->Close(hToken);

    EXPECT_EQ(m_pServices->OpenExclusive(m_Tree.NodePath(1).c_str(), &hUse), OpenOutcome::Failed);
    EXPECT_EQ(m_Tree.OpenCount(1), 0) << "another device's node is never opened";
}

TEST_F(HidrawServicesTest, ExchangeCarriesWholeFramesBothWays)
{
    auto pNode = std::make_shared<CEchoNode>();
    FAKE_HIDRAW hidraw = UsbToken(0);
    hidraw.pNode = pNode;
    m_Tree.Add(hidraw);
    const HidHandle hDevice = Open(0);

    std::uint8_t abRequest[kFeatureBufferSize];
    // Byte 0 is the report id. The rest is i * 7 cut to eight bits, so i = 37 gives 259 - 256 = 3;
    // as 7 is odd, no two of these positions share a value and a shifted or dropped byte shows.
    for (std::size_t i = 0; i < sizeof abRequest; ++i)
        abRequest[i] = std::uint8_t(i == 0 ? 0 : i * 7);
    ASSERT_TRUE(m_pServices->SetFeature(hDevice, abRequest, sizeof abRequest));
    // A flush between request and reply clears input reports and must not disturb the pending
    // feature reply.
    ASSERT_TRUE(m_pServices->FlushQueue(hDevice));
    std::uint8_t abReply[kFeatureBufferSize] = {};
    ASSERT_TRUE(m_pServices->GetFeature(hDevice, abReply, sizeof abReply));

    ASSERT_EQ(pNode->Writes().size(), 1u);
    // The node sees the id byte too: 69 bytes, the id and 68 of data.
    EXPECT_EQ(pNode->Writes()[0], std::vector<std::uint8_t>(abRequest, abRequest + 69));
    EXPECT_EQ(abReply[0], 0);
    // The node inverts each byte after the id, so the 7 sent at index 1 must come back as 248.
    for (std::size_t i = 1; i < sizeof abReply; ++i)
        EXPECT_EQ(abReply[i], std::uint8_t(~abRequest[i])) << i;
    m_pServices->Close(hDevice);
}

TEST_F(HidrawServicesTest, FailedOrShortIoctlsFail)
{
    auto pNode = std::make_shared<CEchoNode>();
    FAKE_HIDRAW hidraw = UsbToken(0);
    hidraw.pNode = pNode;
    m_Tree.Add(hidraw);
    const HidHandle hDevice = Open(0);
    std::uint8_t abFrame[kFeatureBufferSize] = {};

    // iSet and iGet are what the node's ioctls return, with 0 meaning normal behaviour. Negative
    // values are errno codes; 68 is one byte short of the 69-byte frame and must fail just like an
    // error.
    struct CASE {
        int iSet, iGet;
        bool bSet, bGet;
    };
    for (const CASE c : {CASE{-EPIPE, 0, false, true}, CASE{68, 0, false, true},
                         CASE{0, -EIO, true, false}, CASE{0, 10, true, false}}) {
        pNode->SetResults(c.iSet, c.iGet);
        EXPECT_EQ(m_pServices->SetFeature(hDevice, abFrame, sizeof abFrame), c.bSet) << c.iSet;
        // Each case breaks one direction and expects the other to work, so a failed call must not
        // spoil the handle for the next one.
        EXPECT_EQ(m_pServices->GetFeature(hDevice, abFrame, sizeof abFrame), c.bGet) << c.iGet;
    }
    m_pServices->Close(hDevice);
    // A closed handle reaches nothing.
    pNode->SetResults(0, 0);
    // The node answers normally again, so these refusals can only come from the closed handle.
    EXPECT_FALSE(m_pServices->SetFeature(hDevice, abFrame, sizeof abFrame));
    EXPECT_FALSE(m_pServices->FlushQueue(hDevice));
    EXPECT_FALSE(m_pServices->GetFeature(hDevice, abFrame, sizeof abFrame));
}

TEST_F(HidrawServicesTest, FlushDrainsInputReportsAndFailsOnAPulledDevice)
{
    FAKE_HIDRAW hidraw = UsbToken(0);
    hidraw.pNode = std::make_shared<CEchoNode>();
    m_Tree.Add(hidraw);
    const HidHandle hDevice = Open(0);
    // Input reports nobody has read would stay queued on the node; the flush must take all three,
    // not just the first.
    for (int i = 0; i < 3; ++i)
        m_Tree.QueueInputReport(0, std::vector<std::uint8_t>(64, std::uint8_t(i)));
    EXPECT_TRUE(m_pServices->FlushQueue(hDevice));
    EXPECT_EQ(m_Tree.PendingInputReports(0), 0);
    EXPECT_TRUE(m_pServices->FlushQueue(hDevice)) << "an empty queue flushes at once";

    m_Tree.Unplug(0);
    std::uint8_t abFrame[kFeatureBufferSize] = {};
    EXPECT_FALSE(m_pServices->SetFeature(hDevice, abFrame, sizeof abFrame));
    // The queue is already empty here, so success would hide that the device is gone; the flush
    // must notice it.
    EXPECT_FALSE(m_pServices->FlushQueue(hDevice));
    m_pServices->Close(hDevice);
}

} // namespace
} // namespace kovrand::test
