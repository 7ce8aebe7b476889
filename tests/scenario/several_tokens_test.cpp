// SPDX-License-Identifier: BSD-2-Clause
// Several tokens in one process: a context holding one token while another
// context opens and uses a second, and eight threads with eight contexts on
// eight tokens doing file round trips side by side, every read checked.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "emulator/virtual_token_platform.h"
#include "kovrandapi.h"
#include "support/round_trips.h"

namespace kovrand::test {
namespace {

// Checks that contexts in one process can each work on a virtual token of their own without mixing
// their data. A test calls AddTokens before any library call, because it also installs the
// platform. Contexts from NewContext stay open until TearDown, which deletes them before it drops
// the scope. One test alternates two contexts on a single thread; the other lets RunRoundTrips use
// eight threads and then reads the tokens back.
class SeveralTokens : public ::testing::Test {
protected:
    void AddTokens(int nTokens)
    {
        for (int i = 0; i < nTokens; ++i)
            m_vecTokens.push_back(m_Platform.AddToken());
        m_pScope = m_Platform.Install();
    }
    KOVR_CONTEXT NewContext()
    {
        KOVR_CONTEXT pContext = nullptr;
        // An ASSERT cannot be used in a function that returns a value, so a failure is noted here
        // and the caller goes on.
        EXPECT_EQ(kovr_CreateContext(&pContext, 0, 0), KOVR_OK);
        m_vecContexts.push_back(pContext);
        return pContext;
    }
    void TearDown() override
    {
        for (KOVR_CONTEXT pContext : m_vecContexts)
            kovr_DeleteContext(pContext);
        m_pScope.reset();
    }

    // Declared ahead of the scope, so it is destroyed after it.
    emulator::CVirtualHidPlatform m_Platform;
    std::vector<emulator::TokenPtr> m_vecTokens;
    std::unique_ptr<platform::ScopedHidServices> m_pScope;
    std::vector<KOVR_CONTEXT> m_vecContexts;
};

TEST_F(SeveralTokens, TwoContextsUseTwoTokensAtOnce)
{
    AddTokens(2);
    const KOVR_CONTEXT pFirst = NewContext(), pSecond = NewContext();
    ASSERT_EQ(kovr_OpenDevice(pFirst, 1, 0), KOVR_OK);
    // The 1 asks for the first token, which pFirst holds; the 0 in the next call takes whichever
    // token is free.
    EXPECT_EQ(kovr_OpenDevice(pSecond, 1, 0), KOVR_E_IN_USE) << "the held token is refused";
    ASSERT_EQ(kovr_OpenDevice(pSecond, 0, 0), KOVR_OK) << "the free token opens";

    const ROUND_TRIP_PLAN plan;
    for (const KOVR_CONTEXT pContext : {pFirst, pSecond}) {
        FILE_INFO info = {};
        info.bId = plan.bFileId;
        info.wSize = plan.wBytes;
        info.bType = FILE_TYPE_DATA;
        ASSERT_EQ(kovr_CreateFile(pContext, 0, &info, FILE_INFO_SIZE), KOVR_OK);
    }
    round_trips::THREAD_TALLY tally;
    // The calls alternate, so each context works while the other has its token open. Five rounds
    // on two contexts make the 10 round trips expected below.
    for (std::uint64_t i = 0; i < 5; ++i) {
        round_trips::RoundTrip(pFirst, plan, 0, i, tally);
        round_trips::RoundTrip(pSecond, plan, 1, i, tally);
    }
    EXPECT_EQ(tally.qwRoundTrips, 10u);
    EXPECT_EQ(tally.qwMismatches, 0u);
    EXPECT_EQ(tally.qwFailures, 0u) << "first failure " << tally.dwFirstFailure;
    EXPECT_NE(m_vecTokens[0]->Memory(), m_vecTokens[1]->Memory());
}

TEST_F(SeveralTokens, EightThreadsOnEightTokensRoundTripSideBySide)
{
    constexpr int kThreads = 8;
    AddTokens(kThreads);
    ROUND_TRIP_PLAN plan;
    plan.nThreads = kThreads;
    plan.qwRoundTripsEach = 40;
    const ROUND_TRIP_RUN run = RunRoundTrips(plan);
    // 8 threads with 40 round trips each make 320.
    EXPECT_EQ(run.qwRoundTrips, std::uint64_t(kThreads) * plan.qwRoundTripsEach);
    EXPECT_EQ(run.qwMismatches, 0u);
    EXPECT_EQ(run.qwFailures, 0u) << "first failure " << run.dwFirstFailure;

    // Each token holds the last bytes of one thread, every thread on one token.
    std::set<int> setThreads;
    // The contexts are not closed inside the loop. Each token stays held, so the next open with 0
    // has to find a different one.
    for (int i = 0; i < kThreads; ++i) {
        const KOVR_CONTEXT pContext = NewContext();
        ASSERT_EQ(kovr_OpenDevice(pContext, i == 0 ? 1 : 0, 0), KOVR_OK);
        FILE_INFO info = {};
        ASSERT_EQ(kovr_OpenFile(pContext, OPEN_READ_ONLY, plan.bFileId, &info, FILE_INFO_SIZE),
                  KOVR_OK);
        std::vector<std::uint8_t> vecBack(plan.wBytes), vecWanted(plan.wBytes);
        std::uint16_t wCount = 0;
        ASSERT_EQ(kovr_Read(pContext, 0, 0, vecBack.data(), plan.wBytes, &wCount), KOVR_OK);
        // The first byte read back serves as the thread number. With it the pattern of the last
        // round, 39, is built again and compared with the whole file.
        setThreads.insert(vecBack[0]);
        round_trips::Pattern(vecBack[0], plan.qwRoundTripsEach - 1, vecWanted.data(),
                             vecWanted.size());
        EXPECT_EQ(vecBack, vecWanted) << "token " << i;
    }
    // Eight different numbers mean that no two tokens hold the data of the same thread.
    EXPECT_EQ(setThreads.size(), std::size_t(kThreads));
}

} // namespace
} // namespace kovrand::test
