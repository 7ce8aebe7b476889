// SPDX-License-Identifier: BSD-2-Clause
// The short benchmarks whose figures the report sets against each other run
// more often than the rest, each time briefly: with their repetitions
// interleaved with everything else, a busy moment of a shared machine then
// moves a few samples of a median rather than the whole figure.
#pragma once

#include <benchmark/benchmark.h>

namespace kovrand::bench {

constexpr int kComparedRepetitions = 15;
constexpr double kComparedMinTime = 0.1; // seconds per repetition

inline void Compared(benchmark::internal::Benchmark *pBenchmark)
{
    pBenchmark->Repetitions(kComparedRepetitions)->MinTime(kComparedMinTime);
}

} // namespace kovrand::bench
