// SPDX-License-Identifier: BSD-2-Clause
// Entries/<family>/<operation>/<count>: the exchanges of one call among that
// many entries, on a rig filled for it. The counts do not vary from call to
// call, so one measured call per benchmark says it all.
#include <benchmark/benchmark.h>

#include <string>

#include "device/entries.h"

namespace kovrand::bench {

namespace {

void Entries(benchmark::State &state, const ENTRY_OPERATION *pOperation,
             const ENTRY_FAMILY *pFamily, int iCount)
{
    CTokenRig rig;
    if (!rig.Error().empty() || !pFamily->pFill(rig, iCount)) {
        state.SkipWithError("the entries could not be made");
        return;
    }
    std::uint64_t qwExchanges = 0;
    for (auto _ : state) {
        bool bOk = pOperation->pBefore == nullptr || pOperation->pBefore(rig, iCount);
        const std::uint64_t qwStart = rig.ExchangeCount();
        bOk = pOperation->pMeasured(rig, iCount) && bOk;
        qwExchanges += rig.ExchangeCount() - qwStart;
        if (pOperation->pUndo != nullptr)
            bOk = pOperation->pUndo(rig, iCount) && bOk;
        if (!bOk) {
            state.SkipWithError("the operation failed");
            return;
        }
    }
    state.counters["exchanges"] = double(qwExchanges) / double(state.iterations());
}

const bool kRegistered = [] {
    for (const ENTRY_FAMILY &family : EntryFamilies())
        for (const ENTRY_OPERATION &operation : family.operations)
            for (const int iCount : family.counts)
                benchmark::RegisterBenchmark((std::string("Entries/") + family.szName + "/" +
                                              operation.szName + "/" + std::to_string(iCount))
                                                 .c_str(),
                                             Entries, &operation, &family, iCount)
                    ->Iterations(1)
                    ->Repetitions(1);
    return true;
}();

} // namespace

} // namespace kovrand::bench
