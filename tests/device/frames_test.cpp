// SPDX-License-Identifier: BSD-2-Clause
// Every command function sends, byte for byte, the frame written out for it.
#include <functional>

#include "device_fixture.h"
#include "support/wire_frames.h"

namespace kovrand::test {
namespace {

using device::CHidTokenDevice;
using wire::FrameOf;

// Yields bFirst, bFirst + 1 and so on, wrapping at 256: Counting(0xF0) runs 0xF0 to 0xFF, then
// 0x00 to 0x2F. No two of the 64 bytes are equal, so a swapped or shifted byte in a frame shows up
// in the comparison. The array is returned by value, so a pointer taken from the temporary is good
// only until the end of the statement that makes it.
std::array<std::uint8_t, 64> Counting(std::uint8_t bFirst)
{
    std::array<std::uint8_t, 64> ab{};
    for (std::size_t i = 0; i < ab.size(); ++i)
        ab[i] = std::uint8_t(bFirst + i);
    return ab;
}

// One command call and the frame it must produce. The lambdas discard the results, so a case
// judges only what was sent and not how the command came out.
struct FRAME_CASE {
    // Also becomes the test's name once everything but letters and digits is dropped, so two names
    // must still differ after that.
    const char *szName;
    std::function<void(CHidTokenDevice &)> send;
    const char *szFrame;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FRAME_CASE &c, std::ostream *pStream) { *pStream << c.szName; }

// Each entry must cause exactly one exchange, since the test insists on a trace of one. Some
// functions share a frame on purpose: GetSecurityState sends that of GetStatus, DeleteKey that of
// EraseKeySlot, and FindFreeKeySlot that of GetKeyTable.
const FRAME_CASE kCases[] = {
    {"GetRandom",
     [](CHidTokenDevice &d) {
         std::int32_t ai[8];
         (void)d.GetRandom(ai);
     },
     wire::kGetRandom},
    {"SetTokenFlag", [](CHidTokenDevice &d) { (void)d.SetTokenFlag(1); }, wire::kSetTokenFlag},
    {"GetStatus",
     [](CHidTokenDevice &d) {
         device::TOKEN_STATUS s;
         (void)d.GetStatus(&s);
     },
     wire::kGetStatus},
    {"GetSecurityState", [](CHidTokenDevice &d) { (void)d.GetSecurityState(); }, wire::kGetStatus},
    {"ReadCommitted",
     [](CHidTokenDevice &d) {
         std::uint8_t ab[64];
         (void)d.ReadCommitted(2, 5, ab);
     },
     wire::kReadCommitted},
    {"OpenRewrite", [](CHidTokenDevice &d) { (void)d.OpenRewrite(3); }, wire::kOpenRewrite},
    {"StageBlock", [](CHidTokenDevice &d) { (void)d.StageBlock(7, Counting(1).data()); },
     wire::kStageBlock},
    {"CompleteRewrite", [](CHidTokenDevice &d) { (void)d.CompleteRewrite(); },
     wire::kCompleteRewrite},
    {"CreateKey", [](CHidTokenDevice &d) { (void)d.CreateKey(2, 3, 3, 4, Counting(1).data()); },
     wire::kCreateKey},
    {"UpdateKey", [](CHidTokenDevice &d) { (void)d.UpdateKey(4, Counting(0xF0).data()); },
     wire::kUpdateKey},
    {"EraseKeySlot", [](CHidTokenDevice &d) { (void)d.EraseKeySlot(4); }, wire::kEraseKeySlot},
    {"DeleteKey", [](CHidTokenDevice &d) { (void)d.DeleteKey(4); }, wire::kEraseKeySlot},
    {"HmacMd5",
     [](CHidTokenDevice &d) {
         // The length of 20 leaves out the literal's terminating null.
         std::uint8_t abDigest[16];
         (void)d.HmacMd5(4, 4, reinterpret_cast<const std::uint8_t *>("twenty bytes of text"), 20,
                         abDigest);
     },
     wire::kHmacMd5},
    {"GetKeyTable",
     [](CHidTokenDevice &d) {
         std::uint8_t ab[24];
         (void)d.GetKeyTable(ab);
     },
     wire::kGetKeyTable},
    {"FindFreeKeySlot",
     [](CHidTokenDevice &d) {
         std::uint8_t b;
         (void)d.FindFreeKeySlot(&b);
     },
     wire::kGetKeyTable},
    {"VerifyCode", [](CHidTokenDevice &d) { (void)d.VerifyCode(2, wire::kCode2222.data()); },
     wire::kVerifyCode},
    {"ChangeCode", [](CHidTokenDevice &d) { (void)d.ChangeCode(1, wire::kCode1234.data()); },
     wire::kChangeCode},
    {"ResetSecurity", [](CHidTokenDevice &d) { (void)d.ResetSecurity(); }, wire::kResetSecurity},
    {"TeaBlock",
     [](CHidTokenDevice &d) {
         auto ab = Counting(1);
         (void)d.TeaBlock(1, 4, ab.data());
     },
     wire::kTeaBlock},
    {"SetTokenValue", [](CHidTokenDevice &d) { (void)d.SetTokenValue(Counting(0x11).data()); },
     wire::kSetTokenValue},
    {"InitToken 1111 2222", [](CHidTokenDevice &d) { (void)d.InitToken("1111", "2222", 2, 3, 15); },
     wire::kInit1111},
    {"InitToken one two", [](CHidTokenDevice &d) { (void)d.InitToken("one", "two", 3, 4, 15); },
     wire::kInitOneTwo},
    {"InitToken u a", [](CHidTokenDevice &d) { (void)d.InitToken("u", "a", 2, 3, 3); },
     wire::kInitUA},
    {"InitToken u2 a2", [](CHidTokenDevice &d) { (void)d.InitToken("u2", "a2", 4, 5, 5); },
     wire::kInitU2A2},
};

class FramesTest : public OpenDeviceTest, public ::testing::WithParamInterface<FRAME_CASE> {};

TEST_P(FramesTest, SendsTheWrittenFrame)
{
    GetParam().send(*m_pDevice);
    const auto trace = m_Platform.Trace();
    // An assertion that ends the test here, because the next line reads trace[0]. It also catches
    // a command that sends a second frame.
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].abRequest, FrameOf(GetParam().szFrame));
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, FramesTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique: "InitToken u2 a2" becomes
                             // InitTokenu2a2.
                             std::string strName;
                             for (const char c : std::string(info.param.szName))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     strName += c;
                             return strName;
                         });

} // namespace
} // namespace kovrand::test
