// SPDX-License-Identifier: BSD-2-Clause
// The host cost of token exchanges, per command and per operation, four ways:
//   Live/X     the library, the virtual HID platform and the virtual token
//              together (CPU time), with the exchanges each call made;
//   Library/X  the library alone: the virtual platform's reply hook replays
//              the frames of a recorded run, so no token work is counted;
//   Token/X    the virtual token alone: CVirtualToken::Process over the
//              requests of one call;
//   Link1ms/X  what a user waits for (wall time) when every feature-report
//              transfer takes 1 ms (operations only).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "device/operations.h"
#include "support/replayed_replies.h"

namespace kovrand::bench {

namespace {

constexpr std::uint32_t kLinkLatency = 1000; // microseconds per transfer
constexpr int kLinkIterations = 3;

// One measured call with its unmeasured steps around it; the exchanges of
// the measured call are added to *pqwExchanges. Inside the timed loop
// (pState given) the call is timed by hand: the steps around it would
// otherwise need the timer paused and resumed, which leaves more in the
// measurement than a short call costs. Every host here answers without
// blocking (or sleeps for the link on purpose), so the time around the
// call is the time it takes.
bool Cycle(benchmark::State *pState, CTokenRig &rig, const OPERATION &operation,
           std::uint64_t *pqwExchanges)
{
    bool bOk = operation.pBefore == nullptr || operation.pBefore(rig);
    const std::uint64_t qwStart = rig.ExchangeCount();
    const auto start = std::chrono::steady_clock::now();
    bOk = operation.pMeasured(rig) && bOk;
    const auto end = std::chrono::steady_clock::now();
    *pqwExchanges += rig.ExchangeCount() - qwStart;
    if (pState != nullptr)
        pState->SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (operation.pAfter != nullptr)
        bOk = operation.pAfter(rig) && bOk;
    return bOk;
}

bool Prepare(benchmark::State &state, CTokenRig &rig, const OPERATION &operation)
{
    if (!rig.Error().empty()) {
        state.SkipWithError(rig.Error().c_str());
        return false;
    }
    if (operation.bWithFile && !CreateDataFile(rig)) {
        state.SkipWithError("the data file could not be created");
        return false;
    }
    return true;
}

void Report(benchmark::State &state, const OPERATION &operation, std::uint64_t qwExchanges)
{
    const double dCalls = double(state.iterations());
    state.counters["exchanges"] = dCalls > 0 ? double(qwExchanges) / dCalls : 0;
    state.counters["former"] = double(operation.qwFormer);
    state.counters["floor"] = double(operation.qwFloor);
    state.counters["target"] = double(operation.qwTarget);
}

// Commands run on their own and are timed by the framework (CPU time);
// operations are timed by hand (see Cycle).
void Run(benchmark::State &state, CTokenRig &rig, const OPERATION &operation)
{
    std::uint64_t qwExchanges = 0;
    for (auto _ : state) {
        bool bOk;
        if (operation.bTimedByHand) {
            bOk = Cycle(&state, rig, operation, &qwExchanges);
        } else {
            const std::uint64_t qwStart = rig.ExchangeCount();
            bOk = operation.pMeasured(rig);
            qwExchanges += rig.ExchangeCount() - qwStart;
        }
        if (!bOk) {
            state.SkipWithError("the operation failed");
            return;
        }
    }
    Report(state, operation, qwExchanges);
}

void Live(benchmark::State &state, const OPERATION *pOperation)
{
    CTokenRig rig;
    if (Prepare(state, rig, *pOperation))
        Run(state, rig, *pOperation);
}

void Link(benchmark::State &state, const OPERATION *pOperation)
{
    CTokenRig rig(kLinkLatency);
    if (Prepare(state, rig, *pOperation))
        Run(state, rig, *pOperation);
}

// One cycle is recorded with the token; the measured cycles replay it.
void Library(benchmark::State &state, const OPERATION *pOperation)
{
    CTokenRig rig;
    if (!Prepare(state, rig, *pOperation))
        return;
    emulator::CVirtualHidPlatform &platform = rig.Platform();
    platform.ClearTrace();
    platform.EnableTrace(true);
    std::uint64_t qwIgnored = 0;
    if (!Cycle(nullptr, rig, *pOperation, &qwIgnored)) {
        state.SkipWithError("the operation failed");
        return;
    }
    CReplayedReplies replay(platform.Trace());
    platform.EnableTrace(false);
    platform.SetReplyHook(replay.Hook());
    Run(state, rig, *pOperation);
    platform.SetReplyHook({});
    if (replay.Mismatches() != 0)
        state.SkipWithError("the replay sent other frames than the recording");
}

void Token(benchmark::State &state, const OPERATION *pOperation)
{
    CTokenRig rig;
    if (!Prepare(state, rig, *pOperation))
        return;
    emulator::CVirtualHidPlatform &platform = rig.Platform();
    platform.ClearTrace();
    platform.EnableTrace(true);
    bool bOk = pOperation->pBefore == nullptr || pOperation->pBefore(rig);
    const std::size_t iFirst = platform.Trace().size();
    bOk = pOperation->pMeasured(rig) && bOk;
    std::vector<emulator::TokenFrame> requests;
    for (const emulator::EXCHANGE_RECORD &record : platform.Trace())
        if (record.qwIndex >= iFirst)
            requests.push_back(record.abRequest);
    platform.EnableTrace(false);
    if (!bOk) {
        state.SkipWithError("the operation failed");
        return;
    }
    // The token's answers depend on its state only through security and
    // key commands, which the operations here do not change.
    emulator::CVirtualToken &token = rig.Token();
    emulator::TokenFrame reply{};
    for (auto _ : state) {
        for (const emulator::TokenFrame &request : requests)
            token.Process(request.data(), reply.data());
        benchmark::DoNotOptimize(reply);
    }
    Report(state, *pOperation, requests.size() * std::uint64_t(state.iterations()));
}

void RegisterFamily(const std::vector<OPERATION> &operations)
{
    for (const OPERATION &operation : operations) {
        const std::string strName = operation.szName;
        auto *pLive = benchmark::RegisterBenchmark(("Live/" + strName).c_str(), Live, &operation);
        auto *pLibrary =
            benchmark::RegisterBenchmark(("Library/" + strName).c_str(), Library, &operation);
        benchmark::RegisterBenchmark(("Token/" + strName).c_str(), Token, &operation);
        if (!operation.bTimedByHand)
            continue;
        pLive->UseManualTime();
        pLibrary->UseManualTime();
        benchmark::RegisterBenchmark(("Link1ms/" + strName).c_str(), Link, &operation)
            ->Iterations(kLinkIterations)
            ->Repetitions(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

const bool kRegistered = [] {
    RegisterFamily(Commands());
    RegisterFamily(Operations());
    return true;
}();

} // namespace

} // namespace kovrand::bench
