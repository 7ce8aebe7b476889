// SPDX-License-Identifier: BSD-2-Clause
// What the table of live contexts costs each call that takes a context: the
// one lookup alone, with 1, 32 and 1024 contexts live in the process, and a
// whole export that does nothing else (kovr_Cleanup on a deleted handle,
// refused after the lookup).
#include <benchmark/benchmark.h>

#include <vector>

#include "api/context_registry.h"
#include "kovrandapi.h"

namespace kovrand::bench {

namespace {

// Contexts made for one benchmark and deleted after it.
class CLiveContexts {
public:
    explicit CLiveContexts(std::size_t nCount) : m_vecContexts(nCount)
    {
        for (KOVR_CONTEXT &pContext : m_vecContexts)
            kovr_CreateContext(&pContext, 0, 0);
    }
    ~CLiveContexts()
    {
        for (KOVR_CONTEXT pContext : m_vecContexts)
            kovr_DeleteContext(pContext);
    }
    CLiveContexts(const CLiveContexts &) = delete;
    CLiveContexts &operator=(const CLiveContexts &) = delete;

    KOVR_CONTEXT Middle() const { return m_vecContexts[m_vecContexts.size() / 2]; }

private:
    std::vector<KOVR_CONTEXT> m_vecContexts;
};

void Lookup(benchmark::State &state)
{
    const CLiveContexts live(std::size_t(state.range(0)));
    const KOVR_CONTEXT pContext = live.Middle();
    for (auto _ : state)
        benchmark::DoNotOptimize(api::IsLiveContext(pContext));
}

void RefusedCall(benchmark::State &state)
{
    KOVR_CONTEXT pDeleted = nullptr;
    kovr_CreateContext(&pDeleted, 0, 0);
    kovr_DeleteContext(pDeleted);
    for (auto _ : state)
        benchmark::DoNotOptimize(kovr_Cleanup(pDeleted, 0));
}

} // namespace

BENCHMARK(Lookup)->Name("LiveContexts/Lookup")->Arg(1)->Arg(32)->Arg(1024);
BENCHMARK(RefusedCall)->Name("LiveContexts/RefusedCall");

} // namespace kovrand::bench
