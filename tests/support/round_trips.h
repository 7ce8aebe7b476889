// SPDX-License-Identifier: BSD-2-Clause
// Several tokens in one process: N threads, each with a context of its own
// on a token of its own, write a file and read it back again and again,
// checking every read. Only the public C API is used, so the same code runs
// on the library with the virtual platform in place (the tests) and on the
// virtual edition (its test and the benchmark of bench/threads).
//
// Each thread opens its context itself, one open at a time (the open modes
// share the process-wide cursor), while the threads already open go on with
// their round trips: the first open takes the first token, every other one
// the token under the cursor. A thread's bytes differ from every other
// thread's and from its own before, so a read that met another token's
// file, or an older write, is a mismatch.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "kovrandapi.h"

namespace kovrand::test {

struct ROUND_TRIP_RUN {
    int nThreads = 0;
    std::uint64_t qwRoundTrips = 0;
    std::uint64_t qwMismatches = 0; // reads that gave back other bytes
    std::uint64_t qwFailures = 0;   // calls that did not return KOVR_OK
    KOVR_STATUS dwFirstFailure = KOVR_OK;
    double dSeconds = 0; // from the common start to the last thread's end
    double PerSecond() const { return dSeconds > 0 ? double(qwRoundTrips) / dSeconds : 0; }
};

struct ROUND_TRIP_PLAN {
    int nThreads = 1;
    std::uint64_t qwRoundTripsEach = 0; // 0: run for dSeconds
    double dSeconds = 0;
    std::uint16_t wBytes = 64; // one area's rewrite per write
    std::uint8_t bFileId = 1;
};

namespace round_trips {

// The bytes of round trip i of thread t: none equal to another's.
inline void Pattern(int iThread, std::uint64_t i, std::uint8_t *pData, std::size_t iSize)
{
    std::uint64_t x =
        (std::uint64_t(iThread) + 1) * 0x9E3779B97F4A7C15ull ^ (i + 1) * 0xBF58476D1CE4E5B9ull;
    for (std::size_t b = 0; b < iSize; ++b) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        pData[b] = std::uint8_t(x >> 24);
    }
    pData[0] = std::uint8_t(iThread); // distinct per thread whatever the rest
}

// One cache line each: the threads count side by side without sharing one.
struct alignas(64) THREAD_TALLY {
    std::uint64_t qwRoundTrips = 0, qwMismatches = 0, qwFailures = 0;
    KOVR_STATUS dwFirstFailure = KOVR_OK;
    bool Check(KOVR_STATUS dwStatus)
    {
        if (dwStatus == KOVR_OK)
            return true;
        if (qwFailures++ == 0)
            dwFirstFailure = dwStatus;
        return false;
    }
};

// Opens the context (first token for the first opener, else the cursor's)
// and makes sure the file exists with the size wanted.
inline bool OpenAndPrepare(KOVR_CONTEXT pContext, const ROUND_TRIP_PLAN &plan, bool bFirst,
                           THREAD_TALLY &tally)
{
    if (!tally.Check(kovr_OpenDevice(pContext, bFirst ? 1 : 0, 0)))
        return false;
    FILE_INFO info = {};
    if (kovr_OpenFile(pContext, OPEN_READ_ONLY, plan.bFileId, &info, FILE_INFO_SIZE) == KOVR_OK &&
        info.wSize == plan.wBytes)
        return true;
    kovr_DeleteFile(pContext, 0, plan.bFileId);
    info = FILE_INFO{};
    info.bId = plan.bFileId;
    info.wSize = plan.wBytes;
    info.bType = FILE_TYPE_DATA;
    return tally.Check(kovr_CreateFile(pContext, 0, &info, FILE_INFO_SIZE));
}

// One write and the read of it.
inline void RoundTrip(KOVR_CONTEXT pContext, const ROUND_TRIP_PLAN &plan, int iThread,
                      std::uint64_t i, THREAD_TALLY &tally)
{
    std::uint8_t abData[0x10000 / 64], abBack[sizeof abData];
    const std::size_t iSize = std::min<std::size_t>(plan.wBytes, sizeof abData);
    Pattern(iThread, i, abData, iSize);
    std::memset(abBack, 0, iSize);
    FILE_INFO info = {};
    std::uint16_t wCount = 0;
    if (!tally.Check(
            kovr_OpenFile(pContext, OPEN_WRITE_ONLY, plan.bFileId, &info, FILE_INFO_SIZE)) ||
        !tally.Check(kovr_Write(pContext, 0, 0, abData, std::uint32_t(iSize), &wCount)) ||
        !tally.Check(
            kovr_OpenFile(pContext, OPEN_READ_ONLY, plan.bFileId, &info, FILE_INFO_SIZE)) ||
        !tally.Check(kovr_Read(pContext, 0, 0, abBack, std::uint32_t(iSize), &wCount)))
        return;
    ++tally.qwRoundTrips;
    if (wCount != iSize || std::memcmp(abData, abBack, iSize) != 0)
        ++tally.qwMismatches;
}

} // namespace round_trips

// Runs the plan; every context is closed and deleted before it returns.
inline ROUND_TRIP_RUN RunRoundTrips(const ROUND_TRIP_PLAN &plan)
{
    using Clock = std::chrono::steady_clock;
    std::vector<round_trips::THREAD_TALLY> vecTallies(std::size_t(plan.nThreads));
    std::mutex openMutex;
    int nOpened = 0;
    std::mutex startMutex;
    std::condition_variable started;
    bool bGo = false;
    Clock::time_point start, lastEnd;

    auto worker = [&](int iThread) {
        round_trips::THREAD_TALLY &tally = vecTallies[std::size_t(iThread)];
        {
            std::unique_lock<std::mutex> lock(startMutex);
            started.wait(lock, [&] { return bGo; });
        }
        KOVR_CONTEXT pContext = nullptr;
        if (!tally.Check(kovr_CreateContext(&pContext, 0, 0)))
            return;
        bool bOpen = false;
        {
            const std::lock_guard<std::mutex> lock(openMutex);
            bOpen = round_trips::OpenAndPrepare(pContext, plan, nOpened++ == 0, tally);
        }
        const Clock::time_point deadline =
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(plan.dSeconds));
        for (std::uint64_t i = 0; bOpen; ++i) {
            if (plan.qwRoundTripsEach != 0 ? i >= plan.qwRoundTripsEach : Clock::now() >= deadline)
                break;
            round_trips::RoundTrip(pContext, plan, iThread, i, tally);
        }
        {
            const std::lock_guard<std::mutex> lock(startMutex);
            lastEnd = std::max(lastEnd, Clock::now());
        }
        kovr_CloseDevice(pContext);
        kovr_DeleteContext(pContext);
    };

    std::vector<std::thread> vecThreads;
    for (int i = 0; i < plan.nThreads; ++i)
        vecThreads.emplace_back(worker, i);
    {
        const std::lock_guard<std::mutex> lock(startMutex);
        start = lastEnd = Clock::now();
        bGo = true;
    }
    started.notify_all();
    for (std::thread &thread : vecThreads)
        thread.join();

    ROUND_TRIP_RUN run;
    run.nThreads = plan.nThreads;
    run.dSeconds = std::chrono::duration<double>(lastEnd - start).count();
    for (const round_trips::THREAD_TALLY &tally : vecTallies) {
        run.qwRoundTrips += tally.qwRoundTrips;
        run.qwMismatches += tally.qwMismatches;
        if (tally.qwFailures != 0 && run.qwFailures == 0)
            run.dwFirstFailure = tally.dwFirstFailure;
        run.qwFailures += tally.qwFailures;
    }
    return run;
}

} // namespace kovrand::test
