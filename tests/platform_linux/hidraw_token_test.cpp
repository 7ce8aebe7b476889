// SPDX-License-Identifier: BSD-2-Clause
// The library end to end over hidraw: virtual tokens behind the FUSE tree's
// device nodes, found, opened and driven through the real open, flock and
// ioctl calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "device/build_constants.h"
#include "device/hid_token_device.h"
#include "device/token_context.h"
#include "hidraw_tree_fixture.h"
#include "kovrandapi.h"
#include "token_node.h"

namespace kovrand::test {
namespace {

using emulator::CVirtualToken;
using emulator::TOKEN_IDENTITY;

// Runs the public kovr_ calls and the device table against virtual tokens served from the fake
// tree. SetUp installs the fixture's backend for the library, AddToken puts a token behind a node,
// and NewContext makes contexts that TearDown deletes. From there a call travels through the
// backend's open, lock and ioctls to a CTokenNode and its CVirtualToken. Tests can therefore check
// a result from both ends: what the library returned, and what the node or token memory holds.
class HidrawTokenTest : public HidrawTreeTest {
protected:
    void SetUp() override
    {
        HidrawTreeTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here; m_pServices is still null in that case.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_pScope = std::make_unique<platform::ScopedHidServices>(*m_pServices);
    }
    void TearDown() override
    {
        // Contexts go first, while the library still has the backend that their open devices came
        // from. TearDown also runs after a skipped SetUp, where the list and the scope are both
        // empty.
        for (KOVR_CONTEXT pContext : m_vecContexts)
            kovr_DeleteContext(pContext);
        m_pScope.reset();
    }

    // A factory token at hidrawN; returns its node.
    std::shared_ptr<CTokenNode> AddToken(int iNumber, const TOKEN_IDENTITY &identity = {})
    {
        // Tokens are stored in the order they are added, not by node number: after AddToken(1) and
        // AddToken(2), m_vecTokens[1] is the token at hidraw2.
        m_vecTokens.push_back(
            std::make_shared<CVirtualToken>(emulator::FactoryTokenState(identity)));
        auto pNode = std::make_shared<CTokenNode>(m_vecTokens.back());
        m_Tree.Add(TokenHidraw(iNumber, pNode, identity));
        return pNode;
    }
    KOVR_CONTEXT NewContext()
    {
        // The fixture owns the context, so tests close devices but never delete contexts
        // themselves.
        KOVR_CONTEXT pContext = nullptr;
        EXPECT_EQ(kovr_CreateContext(&pContext, 0, 0), KOVR_OK);
        m_vecContexts.push_back(pContext);
        return pContext;
    }

    // While this lives, the library's calls go to m_pServices, so it must end before the backend
    // does.
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
    std::vector<std::shared_ptr<CVirtualToken>> m_vecTokens;
    std::vector<KOVR_CONTEXT> m_vecContexts;
};

TEST_F(HidrawTokenTest, OpensTheTokenAmongOtherInterfacesAndWorksItsMemory)
{
    TOKEN_IDENTITY mouseIdentity;
    mouseIdentity.wVendorId = 0x046D;
    mouseIdentity.wProductId = 0xC077;
    mouseIdentity.strProduct = "USB Optical Mouse";
    FAKE_HIDRAW mouse = TokenHidraw(0, nullptr, mouseIdentity);
    mouse.vecDescriptor = std::vector<std::uint8_t>{0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75,
                                                    0x08, 0x95, 0x03, 0x81, 0x06, 0xC0};
    m_Tree.Add(mouse);
    TOKEN_IDENTITY shortReports;
    // Token ids with the wrong report length, listed before the good token: the open has to pass
    // over it. Its different serial would show up below if it were chosen.
    shortReports.wFeatureLength = 65;
    shortReports.strSerial = "1111111122222222";
    AddToken(1, shortReports);
    TOKEN_IDENTITY identity;
    identity.wVersion = 0x0110;
    const auto pNode = AddToken(2, identity);

    const KOVR_CONTEXT pContext = NewContext();
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    const CTokenContext &context = ContextOf(pContext);
    EXPECT_EQ(context.m_dwSerialLow, 0x89ABCDEFu);
    EXPECT_EQ(context.m_dwTokenId, 0x88888888u);
    // The version 0x0110 splits into 01 and 10, and each byte is read as two decimal digits, so
    // the second part is 10 and not 16.
    EXPECT_EQ(context.m_abVersion[0], 1);
    EXPECT_EQ(context.m_abVersion[1], 10); // bcdDevice 0110
    EXPECT_EQ(m_Tree.OpenCount(0), 0) << "the mouse was told apart in sysfs, never opened";

    // A block written through the area rewrite lands in token memory, and
    // every frame of the rewrite went through the node in order.
    std::vector<std::uint8_t> block(64);
    // The index stays below 64 and shares no bits with 0xC0, so the block holds 0xC0 to 0xFF, each
    // once; index 5 gives 0xC5.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = std::uint8_t(0xC0 ^ i);
    // Drops the commands sent while opening, so that only those of the write are compared.
    pNode->ClearCommands();
    ASSERT_TRUE(context.m_pDevice->WriteBlock(3, 2, block.data()));
    // Eighteen commands: all eight reads come before the first write, so the area's old content is
    // fetched before any of it is replaced, and an area control command stands at either end.
    std::vector<std::uint8_t> expected = {device::cmd::kAreaControl};
    expected.insert(expected.end(), 8, device::cmd::kReadBlock);
    expected.insert(expected.end(), 8, device::cmd::kWriteBlock);
    expected.push_back(device::cmd::kAreaControl);
    EXPECT_EQ(pNode->Commands(), expected);
    // Block 2 of 64 bytes starts at offset 128. This looks straight into the token's memory, so
    // the read below cannot pass merely because reading and writing share the same mistake.
    EXPECT_EQ(m_vecTokens[1]->ReadMemory(3, 128, 64), block);

    std::uint8_t abRead[64] = {};
    ASSERT_TRUE(context.m_pDevice->ReadBlock(3, 2, abRead));
    EXPECT_EQ(std::vector<std::uint8_t>(abRead, abRead + 64), block);

    std::uint8_t abRandom[16] = {};
    EXPECT_EQ(kovr_GenRandom(pContext, 0, abRandom, sizeof abRandom), KOVR_OK);
    EXPECT_EQ(kovr_CloseDevice(pContext), KOVR_OK);
}

TEST_F(HidrawTokenTest, AFileWrittenOverHidrawReadsBackInTheNextSession)
{
    AddToken(0);
    const KOVR_CONTEXT pWriter = NewContext();
    ASSERT_EQ(kovr_OpenDevice(pWriter, 1, 0), KOVR_OK);
    FILE_INFO info = {};
    info.bId = 7;
    info.wSize = 100;
    info.bType = FILE_TYPE_DATA;
    ASSERT_EQ(kovr_CreateFile(pWriter, 0, &info, FILE_INFO_SIZE), KOVR_OK);
    // With its NUL the text takes 49 bytes, well within the size of 100. The NUL is stored too, so
    // the string comparison at the end covers it.
    const char szText[] = "kept in token memory, carried by feature reports";
    std::uint16_t wCount = 0;
    ASSERT_EQ(kovr_Write(pWriter, 0, 10, szText, sizeof szText, &wCount), KOVR_OK);
    EXPECT_EQ(wCount, sizeof szText);
    ASSERT_EQ(kovr_CloseDevice(pWriter), KOVR_OK);

    // A fresh context carries nothing over from the writer, so the text must come from the token.
    const KOVR_CONTEXT pReader = NewContext();
    ASSERT_EQ(kovr_OpenDevice(pReader, 1, 0), KOVR_OK);
    FILE_INFO opened = {};
    ASSERT_EQ(kovr_OpenFile(pReader, OPEN_READ_ONLY, 7, &opened, FILE_INFO_SIZE), KOVR_OK);
    EXPECT_EQ(opened.wSize, 100);
    char szBack[sizeof szText] = {};
    ASSERT_EQ(kovr_Read(pReader, 0, 10, szBack, sizeof szBack, &wCount), KOVR_OK);
    EXPECT_STREQ(szBack, szText);
    EXPECT_EQ(kovr_CloseDevice(pReader), KOVR_OK);
}

TEST_F(HidrawTokenTest, ASecondContextAndAnotherProgramGetInUse)
{
    AddToken(0);
    const KOVR_CONTEXT pFirst = NewContext();
    const KOVR_CONTEXT pSecond = NewContext();
    ASSERT_EQ(kovr_OpenDevice(pFirst, 1, 0), KOVR_OK);
    EXPECT_EQ(kovr_OpenDevice(pSecond, 1, 0), KOVR_E_IN_USE);
    // Closing must release the lock at once: the context refused just before succeeds on the next
    // line.
    ASSERT_EQ(kovr_CloseDevice(pFirst), KOVR_OK);
    ASSERT_EQ(kovr_OpenDevice(pSecond, 1, 0), KOVR_OK);
    ASSERT_EQ(kovr_CloseDevice(pSecond), KOVR_OK);

    // Another process opens the token through the library and holds it
    // until told to let go.
    int aiHeld[2], aiRelease[2];
    // One pipe tells the parent that the child has tried its open, the other tells the child to
    // end. Without them the two processes would race.
    ASSERT_EQ(::pipe(aiHeld), 0);
    ASSERT_EQ(::pipe(aiRelease), 0);
    // No context holds the token at this point. An flock lock is shared across fork with the
    // descriptor, so a device still open here would be held by both processes.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        KOVR_CONTEXT pChild = nullptr;
        // The child only sends a letter back, because a gtest failure recorded in its copy of the
        // test would not reach the parent.
        const char cResult =
            kovr_CreateContext(&pChild, 0, 0) == KOVR_OK && kovr_OpenDevice(pChild, 1, 0) == KOVR_OK
                ? 'y'
                : 'n';
        (void)!::write(aiHeld[1], &cResult, 1);
        // Keeps the token held until the parent has made its attempt. The child then leaves
        // through _exit, which skips the destructors and TearDown of its copied fixture.
        char c;
        (void)!::read(aiRelease[0], &c, 1);
        ::_exit(0);
    }
    char cHeld = 0;
    // Blocks until the child has its answer, so the attempt below meets a token that is already
    // held.
    ASSERT_EQ(::read(aiHeld[0], &cHeld, 1), 1);
    EXPECT_EQ(cHeld, 'y');
    EXPECT_EQ(kovr_OpenDevice(pFirst, 1, 0), KOVR_E_IN_USE);
    (void)!::write(aiRelease[1], "x", 1);
    int iStatus = 0;
    // The child never closes its device; the end of the process drops the lock. Waiting for that
    // end makes the reopen below certain to come after it.
    ASSERT_EQ(::waitpid(pid, &iStatus, 0), pid);
    for (const int iFd : {aiHeld[0], aiHeld[1], aiRelease[0], aiRelease[1]})
        ::close(iFd);
    EXPECT_EQ(kovr_OpenDevice(pFirst, 1, 0), KOVR_OK) << "free again once the program ends";
}

// Beside a token the scan finds: another device's node that its own program
// holds locked (as FIDO clients do), and a second token that another
// kovrand program holds. The scan opens neither, locks nothing, and the
// free token opens; the held token stays the other program's.
TEST_F(HidrawTokenTest, HeldNodesOfOthersStayTheirsAndTheFreeTokenOpens)
{
    TOKEN_IDENTITY keyIdentity;
    keyIdentity.wVendorId = 0x1209;
    keyIdentity.wProductId = 0x0001;
    keyIdentity.strProduct = "Security Key";
    FAKE_HIDRAW key = TokenHidraw(0, nullptr, keyIdentity);
    key.pNode = std::make_shared<CEchoNode>();
    m_Tree.Add(key);
    TOKEN_IDENTITY heldIdentity;
    heldIdentity.strSerial = "1111111122222222";
    AddToken(1, heldIdentity);
    AddToken(2);
    // Plays another program: its own open of the node has its own lock, which lasts until the
    // returned descriptor is closed.
    auto lockNode = [&](int iNumber) {
        const int iFd = ::open(m_Tree.NodePath(iNumber).c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(iFd, 0);
        EXPECT_EQ(::flock(iFd, LOCK_EX | LOCK_NB), 0);
        return iFd;
    };
    const int iKeyHolder = lockNode(0);
    const int iTokenHolder = lockNode(1);

    device::CHidTokenDevice table(*m_pServices);
    std::uint32_t dwSelected = 0;
    // The held token is counted as well, because the scan looks at nodes without taking or needing
    // a lock.
    EXPECT_EQ(table.Enumerate(&dwSelected, device::kSelectFirst, 0), 2u);
    table.CloseAll();
    EXPECT_EQ(m_Tree.OpenCount(0), 1) << "only its own program opened the key";

    const KOVR_CONTEXT pContext = NewContext();
    EXPECT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_E_IN_USE) << "the first token is held";
    ASSERT_EQ(kovr_OpenDevice(pContext, 0, 0), KOVR_OK) << "the token at position 1 is free";
    EXPECT_EQ(ContextOf(pContext).m_dwSerialLow, 0x89ABCDEFu);
    std::uint8_t abRandom[8] = {};
    EXPECT_EQ(kovr_GenRandom(pContext, 0, abRandom, sizeof abRandom), KOVR_OK);
    EXPECT_EQ(m_Tree.OpenCount(0), 1);

    // Each holder still has its lock, and the opened token is this program's.
    const int iProbe = ::open(m_Tree.NodePath(2).c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_NE(::flock(iProbe, LOCK_EX | LOCK_NB), 0);
    // Each call goes through the holder's own descriptor, so it would be refused only if someone
    // else had the lock by now.
    for (const int iFd : {iKeyHolder, iTokenHolder}) {
        EXPECT_EQ(::flock(iFd, LOCK_EX | LOCK_NB), 0) << "a held lock is taken again by its holder";
        ::close(iFd);
    }
    ::close(iProbe);
    EXPECT_EQ(kovr_CloseDevice(pContext), KOVR_OK);
}

// A program that probes its own device's lock again and again (as FIDO
// clients do) while the token beside it is opened and closed many times:
// no probe is refused and every open succeeds.
TEST_F(HidrawTokenTest, RepeatedOpensRefuseNoProbeOfAnotherDevice)
{
    TOKEN_IDENTITY keyIdentity;
    keyIdentity.wVendorId = 0x1209;
    keyIdentity.wProductId = 0x0001;
    FAKE_HIDRAW key = TokenHidraw(0, nullptr, keyIdentity);
    key.pNode = std::make_shared<CEchoNode>();
    m_Tree.Add(key);
    AddToken(1);
    const int iKey = ::open(m_Tree.NodePath(0).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(iKey, 0);
    std::atomic<bool> bDone{false};
    // Both counters are written by the prober thread and read by the test, hence atomic.
    std::atomic<int> iProbes{0}, iRefused{0};
    std::thread prober([&] {
        while (!bDone.load()) {
            // Takes the lock and lets it go at once. A refusal means that something else held the
            // key's node at that moment, as a scan locking every node it looks at would.
            if (::flock(iKey, LOCK_EX | LOCK_NB) == 0)
                ::flock(iKey, LOCK_UN);
            else
                ++iRefused;
            ++iProbes;
        }
    });
    constexpr int kOpens = 100;
    int iOpened = 0;
    const KOVR_CONTEXT pContext = NewContext();
    // Counts an iteration only when both the open and the close succeed.
    for (int i = 0; i < kOpens; ++i)
        if (kovr_OpenDevice(pContext, 1, 0) == KOVR_OK && kovr_CloseDevice(pContext) == KOVR_OK)
            ++iOpened;
    // Must come before the join, since the prober loops until it sees this; the join in turn comes
    // before its descriptor is closed.
    bDone = true;
    prober.join();
    ::close(iKey);
    std::printf("%d opens: %d succeeded; %d probes of the other device, %d refused\n", kOpens,
                iOpened, iProbes.load(), iRefused.load());
    EXPECT_EQ(iOpened, kOpens);
    EXPECT_EQ(iRefused.load(), 0);
    // Without at least one probe, the count of zero refusals would prove nothing.
    EXPECT_GT(iProbes.load(), 0);
}

TEST_F(HidrawTokenTest, APulledTokenStopsAnswering)
{
    AddToken(0);
    const KOVR_CONTEXT pContext = NewContext();
    ASSERT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_OK);
    m_Tree.Unplug(0);
    std::uint8_t abRandom[8] = {};
    // The context still believes its device is open; the failed exchange turns into a bad context.
    // A new open then scans again and finds no token at all.
    EXPECT_EQ(kovr_GenRandom(pContext, 0, abRandom, sizeof abRandom), KOVR_E_BAD_CONTEXT);
    EXPECT_EQ(kovr_OpenDevice(pContext, 1, 0), KOVR_E_NO_TOKEN);
}

// An interface that fails one step of recognition: alone it gives the
// scan its failure code (a foreign one gives none), and a sound token
// listed after it is still found.
struct SCAN_CASE {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char *szName;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*Spoil)(FAKE_HIDRAW &);
    // What Enumerate returns when this interface is the only one: 0 or a failure code. With a
    // token found, the same call returns the count.
    std::uint32_t dwScan;
};

class HidrawScanTest : public HidrawTokenTest, public testing::WithParamInterface<SCAN_CASE> {};

TEST_P(HidrawScanTest, PassesOverTheSpoiledInterface)
{
    TOKEN_IDENTITY spoiled;
    spoiled.strSerial = "00000000000000AA";
    // A working token stands behind the node, so the one spoiled property is the only reason to
    // pass it over.
    auto pSpoiledToken = std::make_shared<CVirtualToken>(emulator::FactoryTokenState(spoiled));
    FAKE_HIDRAW hidraw = TokenHidraw(0, std::make_shared<CTokenNode>(pSpoiledToken), spoiled);
    // Has to happen before Add, which takes the finished record into the tree.
    GetParam().Spoil(hidraw);
    m_Tree.Add(hidraw);

    device::CHidTokenDevice table(*m_pServices);
    std::uint32_t dwSelected = 0;
    EXPECT_EQ(table.Enumerate(&dwSelected, device::kSelectFirst, 0), GetParam().dwScan);
    EXPECT_EQ(table.GetDeviceCount(), 0);
    EXPECT_EQ(dwSelected, 0u);

    AddToken(1);
    // The spoiled interface is still listed first, yet the result is now the count 1: one success
    // outweighs the earlier failure code.
    EXPECT_EQ(table.Enumerate(&dwSelected, device::kSelectFirst, 0), 1u);
    EXPECT_EQ(dwSelected, 0x89ABCDEFu);
    table.CloseAll();
}

// Each row spoils one step of recognition. The first two expect 0, because an interface whose ids
// differ or cannot be read counts as foreign and not as a faulty token.
INSTANTIATE_TEST_SUITE_P(
    Table, HidrawScanTest,
    testing::Values(SCAN_CASE{"ForeignIds", [](FAKE_HIDRAW &h) { h.wProductId ^= 1; }, 0},
                    SCAN_CASE{"NoUevent", [](FAKE_HIDRAW &h) { h.bUevent = false; }, 0},
                    SCAN_CASE{"SixtyFourByteReports",
                              [](FAKE_HIDRAW &h) { h.vecDescriptor = FeatureDescriptor(65); },
                              TOKEN_E_NOT_TOKEN},
                    SCAN_CASE{"OtherProduct", [](FAKE_HIDRAW &h) { h.strProduct = "HID Tokens"; },
                              TOKEN_E_NOT_TOKEN},
                    SCAN_CASE{"NoProduct", [](FAKE_HIDRAW &h) { h.strProduct.reset(); },
                              TOKEN_E_PRODUCT_STRING},
                    SCAN_CASE{"NoSerial",
                              [](FAKE_HIDRAW &h) {
                                  // Both sources have to go, because the USB serial would
                                  // otherwise stand in for the unique id.
                                  h.strHidUniq = "";
                                  h.strUsbSerial.reset();
                              },
                              TOKEN_E_SERIAL_STRING},
                    SCAN_CASE{"NoDescriptor", [](FAKE_HIDRAW &h) { h.vecDescriptor.reset(); },
                              TOKEN_E_PREPARSED_DATA},
                    SCAN_CASE{
                        "BrokenDescriptor",
                        [](FAKE_HIDRAW &h) {
                            // Unlike the row above, a descriptor exists and can be fetched, so the
                            // scan gets one step further and fails on the capabilities.
                            h.vecDescriptor = std::vector<std::uint8_t>{0xA1, 0x01, 0x96, 0x44};
                        },
                        TOKEN_E_CAPS},
                    SCAN_CASE{"NodeRefusesOpen", [](FAKE_HIDRAW &h) { h.iOpenError = EACCES; },
                              TOKEN_E_OPEN_FAILED}),
    [](const testing::TestParamInfo<SCAN_CASE> &info) { return info.param.szName; });

} // namespace
} // namespace kovrand::test
