// SPDX-License-Identifier: BSD-2-Clause
// kovr_TEA against a virtual token, and the engine's ECB through the
// token's block command: same text as the host with the same key, the
// order of checks, the commands sent, and token failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/token_block_engine.h"
#include "crypto/cipher_messages.h"
#include "crypto/tea_cipher.h"
#include "tea_reference.h"
#include "token_tea_fixture.h"

namespace kovrand::test {
namespace {

using emulator::Stage;

// Preset in the length variable before a call, so a test can tell that a refused call left the
// caller's length alone.
constexpr std::uint32_t kUntouched = 0xDEADBEEF;
// The commands that come before the block commands, in this order. A call that stops early shows
// how far it got by how many of these the trace holds.
constexpr COMMAND_TRIPLE kCheck{1, 0, 0}, kState{4, 0, 0}, kTable{12, 0, 0};

struct RESULT {
    KOVR_STATUS dwStatus;
    std::string strOut; // up to the first '~'
    std::uint32_t uOutLen;
};

class KovrTea : public TokenTeaTest {
protected:
    // Runs kovr_TEA and reports all it wrote. The buffer is filled with '~', so a terminating zero
    // shows up as a character of strOut, and test texts must contain no '~' themselves. A null
    // pContext selects the fixture's context, so a null context has to be tested by calling
    // kovr_TEA directly.
    RESULT Call(std::int32_t iDirection, std::uint32_t bSlot, const std::string &strIn,
                bool bOutput = true, KOVR_CONTEXT pContext = nullptr)
    {
        std::vector<char> out(512, '~');
        const std::int32_t iInLen = std::int32_t(strIn.size());
        RESULT r{0, {}, kUntouched};
        r.dwStatus = kovr_TEA(pContext != nullptr ? pContext : m_pContext, iDirection, bSlot,
                              strIn.data(), &iInLen, bOutput ? out.data() : nullptr, &r.uOutLen);
        r.strOut.assign(out.begin(), std::find(out.begin(), out.end(), '~'));
        return r;
    }

    // The expected text, made by the host's TEA with the key kKeyText. It is cut at the reported
    // length and so has no terminating zero; callers add one where the token call writes it.
    static std::string HostTea(std::int32_t iDirection, const std::string &strIn)
    {
        std::vector<char> out(512, 0);
        const std::int32_t iInLen = std::int32_t(strIn.size());
        std::uint32_t uOutLen = 0;
        EXPECT_EQ(TEA(iDirection, kKeyText, 16, strIn.data(), &iInLen, out.data(), &uOutLen),
                  KOVR_OK);
        return std::string(out.data(), uOutLen);
    }

    // The full trace of a successful call: three preliminary commands, then one block command for
    // each 8 bytes. A text of 29 bytes has 4 blocks and so gives 7 commands.
    static std::vector<COMMAND_TRIPLE> Expected(std::uint8_t bDirection, std::size_t iBlocks)
    {
        std::vector<COMMAND_TRIPLE> commands{kCheck, kState, kTable};
        commands.insert(commands.end(), iBlocks, COMMAND_TRIPLE{0x15, bDirection, kSlot});
        return commands;
    }
};

TEST_F(KovrTea, GivesTheHostTextForTheSameKeyAndDecryptsBack)
{
    for (const std::string &strPlain : {std::string("abc"), std::string("exactly8"),
                                        std::string("twenty-nine bytes of a text.!")}) {
        m_Platform.ClearTrace();
        const RESULT enc = Call(TEA_ENCRYPT, kSlot, strPlain);
        ASSERT_EQ(enc.dwStatus, KOVR_OK) << strPlain;
        // Rounds up: 3 bytes give 1 block, 29 give 4, and exactly 8 give 1, so a full last block
        // gets no extra padding block.
        const std::size_t iBlocks = strPlain.size() / 8 + (strPlain.size() % 8 != 0);
        EXPECT_EQ(enc.uOutLen, 16 * iBlocks);
        // The terminating zero is written but not counted in uOutLen.
        EXPECT_EQ(enc.strOut, HostTea(TEA_ENCRYPT, strPlain) + '\0');
        EXPECT_EQ(m_Platform.Commands(), Expected(1, iBlocks));

        m_Platform.ClearTrace();
        // Drops the terminating zero, which would otherwise be passed on as a 17th character of a
        // 16-digit text.
        const std::string strText = enc.strOut.substr(0, enc.uOutLen);
        const RESULT dec = Call(TEA_DECRYPT, kSlot, strText);
        ASSERT_EQ(dec.dwStatus, KOVR_OK);
        // strOut runs to the first untouched '~', so equality also shows that neither padding nor
        // a terminating zero was written after the plaintext.
        EXPECT_EQ(dec.strOut, strPlain);
        EXPECT_EQ(dec.uOutLen, strPlain.size());
        EXPECT_EQ(m_Platform.Commands(), Expected(2, iBlocks));
    }
    // A fixed text, because the comparison with HostTea would still pass if both sides changed in
    // the same way.
    EXPECT_EQ(Call(TEA_ENCRYPT, kSlot, "abc").strOut, std::string("4A23436B76AF06BB") + '\0');
}

TEST_F(KovrTea, SlotIsTheLowByteAndAboveTwentyThreeIsRefusedEvenForASizeQuery)
{
    // The bits above the low byte are dropped, so this reaches kSlot itself.
    EXPECT_EQ(Call(TEA_ENCRYPT, 0x100 | kSlot, "abc").dwStatus, KOVR_OK);
    for (bool bOutput : {true, false}) {
        m_Platform.ClearTrace();
        const RESULT r = Call(TEA_ENCRYPT, 24, "abc", bOutput);
        EXPECT_EQ(r.dwStatus, KOVR_E_INVALID_ARG);
        EXPECT_EQ(r.uOutLen, kUntouched);
        EXPECT_EQ(m_Platform.Commands(), (std::vector<COMMAND_TRIPLE>{kCheck}));
    }
}

TEST_F(KovrTea, SizeQueriesNeedNoKeyAndSendNothingButTheCheck)
{
    // For encryption the answer is 16 * (n / 8 + 1): 5 bytes give 16, but 8 give 32, more than the
    // 16 digits a real call produces. For decryption it is half the digits, and 24 digits are
    // refused because 12 bytes are not whole blocks. An unknown direction succeeds without writing
    // a length.
    const struct {
        std::int32_t iDirection;
        std::string strIn;
        KOVR_STATUS status;
        std::uint32_t uOutLen;
    } cases[] = {
        {TEA_ENCRYPT, "12345", KOVR_OK, 16},
        {TEA_ENCRYPT, "12345678", KOVR_OK, 32},
        {TEA_ENCRYPT, "", KOVR_OK, 16},
        {TEA_DECRYPT, std::string(32, 'A'), KOVR_OK, 16},
        {TEA_DECRYPT, std::string(24, 'A'), KOVR_E_INVALID_ARG, kUntouched},
        {7, "x", KOVR_OK, kUntouched},
    };
    for (const auto &c : cases) {
        m_Platform.ClearTrace();
        const RESULT r = Call(c.iDirection, 5, c.strIn, false); // slot 5 is empty
        EXPECT_EQ(r.dwStatus, c.status) << c.iDirection << "/" << c.strIn.size();
        EXPECT_EQ(r.uOutLen, c.uOutLen);
        EXPECT_EQ(m_Platform.Commands(), (std::vector<COMMAND_TRIPLE>{kCheck}));
    }
}

TEST_F(KovrTea, RefusalsInTheirOrder)
{
    // A bad context comes first, whatever else is wrong.
    std::uint32_t uOutLen = kUntouched;
    // Every other argument is wrong too, so only the order of the checks can produce this status.
    EXPECT_EQ(kovr_TEA(nullptr, 9, 99, nullptr, nullptr, nullptr, nullptr), KOVR_E_BAD_CONTEXT);
    KOVR_CONTEXT pClosed = nullptr;
    ASSERT_EQ(kovr_CreateContext(&pClosed, 0, 0), KOVR_OK);
    EXPECT_EQ(Call(TEA_ENCRYPT, kSlot, "abc", true, pClosed).dwStatus, KOVR_E_BAD_CONTEXT);
    kovr_DeleteContext(pClosed);

    // Missing arguments, before any token command after the check.
    const std::int32_t iLen = 3, iZero = 0;
    char out[64];
    // Each row spoils at least one argument. A zero length is refused here, with an output buffer,
    // although a size query accepts it. The fourth row shows that a size query still needs the
    // input length.
    const struct {
        const void *pIn;
        const std::int32_t *piInLen;
        void *pOut;
        std::uint32_t *puOutLen;
    } cases[] = {
        {"abc", nullptr, out, &uOutLen}, {nullptr, &iLen, out, &uOutLen},
        {"abc", &iZero, out, &uOutLen},  {"abc", nullptr, nullptr, &uOutLen},
        {"abc", &iLen, out, nullptr},
    };
    for (const auto &c : cases) {
        m_Platform.ClearTrace();
        EXPECT_EQ(kovr_TEA(m_pContext, TEA_ENCRYPT, kSlot, c.pIn, c.piInLen, c.pOut, c.puOutLen),
                  KOVR_E_INVALID_ARG);
        EXPECT_EQ(m_Platform.Commands(), (std::vector<COMMAND_TRIPLE>{kCheck}));
    }
    // One check after the loop is enough, since the rows that pass a length pointer share this
    // variable.
    EXPECT_EQ(uOutLen, kUntouched);

    // Then the token: an empty slot, lowercase text, an unknown direction.
    m_Platform.ClearTrace();
    // The empty slot is reported after the key table command and before any block is sent.
    EXPECT_EQ(Call(TEA_ENCRYPT, 5, "abc").dwStatus, KOVR_E_SLOT_EMPTY);
    EXPECT_EQ(m_Platform.Commands(), (std::vector<COMMAND_TRIPLE>{kCheck, kState, kTable}));
    EXPECT_EQ(Call(TEA_DECRYPT, kSlot, "4a23436b76af06bb").dwStatus, KOVR_E_INVALID_ARG);
    // With an output buffer an unknown direction is an error, unlike in a size query.
    EXPECT_EQ(Call(3, kSlot, "abc").dwStatus, KOVR_E_INVALID_ARG);
}

TEST_F(KovrTea, SecurityStateZeroIsRefused)
{
    ASSERT_EQ(Device().ResetSecurity().dwStatus, 0u);
    m_Platform.ClearTrace();
    const RESULT r = Call(TEA_ENCRYPT, kSlot, "abc");
    EXPECT_EQ(r.dwStatus, KOVR_E_REFUSED);
    EXPECT_TRUE(r.strOut.empty());
    EXPECT_EQ(r.uOutLen, kUntouched);
    // The key table is not asked for: a state that reads as zero ends the call, while one that
    // cannot be read does not, as TokenFailures shows.
    EXPECT_EQ(m_Platform.Commands(), (std::vector<COMMAND_TRIPLE>{kCheck, kState}));
}

TEST_F(KovrTea, TokenFailures)
{
    // 26 bytes, so three full blocks and one of 2 bytes. Exchanges count from 0: the check is 0,
    // the state 1, the key table 2.
    const std::string strPlain = "a plaintext of four blocks"; // exchanges 3 to 6
    const struct {
        const char *szWhat;
        std::uint64_t qwExchange;
        bool bForce;
        Stage eStage;
        KOVR_STATUS status;
    } cases[] = {
        // An unreadable state does not stop the call; the token decides.
        {"state read lost", 1, false, Stage::Read, KOVR_OK},
        {"key table refused", 2, true, Stage::None, KOVR_E_REFUSED},
        {"key table lost", 2, false, Stage::Write, KOVR_E_REFUSED},
        {"first block refused", 3, true, Stage::None, KOVR_E_REFUSED},
        {"last block lost", 6, false, Stage::Read, KOVR_E_REFUSED},
        {"second block not sent", 4, false, Stage::Write, KOVR_E_REFUSED},
    };
    for (const auto &c : cases) {
        // Restarts the exchange numbers that the table relies on; clearing the faults keeps one
        // row's failure out of the next.
        m_Platform.ClearTrace();
        m_Platform.ClearFaults();
        if (c.bForce)
            m_Platform.ForceStatus(c.qwExchange, 0x61);
        else
            m_Platform.FailExchange(c.qwExchange, c.eStage);
        const RESULT r = Call(TEA_ENCRYPT, kSlot, strPlain);
        EXPECT_EQ(r.dwStatus, c.status) << c.szWhat;
        if (c.status != KOVR_OK) {
            // Holds even when the last block fails after three good ones, so no partial text
            // reaches the caller.
            EXPECT_TRUE(r.strOut.empty()) << c.szWhat;
            EXPECT_EQ(r.uOutLen, kUntouched) << c.szWhat;
        } else {
            EXPECT_EQ(r.strOut, HostTea(TEA_ENCRYPT, strPlain) + '\0');
        }
    }
}

TEST_F(KovrTea, EngineUsesTheTokenInEcbOnly)
{
    const std::uint8_t abZero[8] = {};
    const std::vector<std::uint8_t> plain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<std::uint8_t> out(16), host(16);
    api::CTokenBlockEngine engine(Device(), kSlot);

    // The chained modes run on the host even when an engine is passed, hence the empty trace.
    for (int iMode : {crypto::kModeCbc, crypto::kModeCfb}) {
        crypto::CTeaCipher cipher;
        cipher.Initialize(reinterpret_cast<const std::uint8_t *>(kKeyText), 16, abZero, iMode,
                          crypto::kPaddingCount);
        m_Platform.ClearTrace();
        cipher.Encrypt(plain.data(), out.data(), 16, &engine);
        // Encrypt has moved the chain on, and decryption must start from the initial vector again.
        cipher.ResetChain();
        cipher.Decrypt(out.data(), host.data(), 16, &engine);
        EXPECT_TRUE(m_Platform.Commands().empty()) << "mode " << iMode;
        EXPECT_EQ(host, plain);
    }

    // ECB with a token: the slot's key, whatever the host key is.
    crypto::CTeaCipher cipher;
    // The host key is 8 zero bytes, while the expected blocks below come from the slot's key.
    cipher.Initialize(abZero, 8, abZero, crypto::kModeEcb, crypto::kPaddingCount);
    m_Platform.ClearTrace();
    cipher.Encrypt(plain.data(), out.data(), 16, &engine);
    const TeaReference ref(m_pToken->KeyBytes(kSlot));
    for (int b = 0; b < 2; ++b)
        EXPECT_EQ(BlockAt(&out[8 * b]), ref.Encrypt(BlockAt(&plain[8 * b])));
    // The engine sends block commands alone, with no check, state or key table before them.
    EXPECT_EQ(m_Platform.Commands(), (std::vector<COMMAND_TRIPLE>(2, {0x15, 1, kSlot})));

    m_Platform.ClearTrace();
    // Exchange 1 is the second of the two blocks, so the failure comes after one success. It
    // surfaces as an exception, not as a status.
    m_Platform.ForceStatus(1, 0x61);
    EXPECT_THROW(cipher.Decrypt(out.data(), host.data(), 16, &engine), crypto::CTokenBlockError);
}

} // namespace
} // namespace kovrand::test
