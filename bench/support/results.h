// SPDX-License-Identifier: BSD-2-Clause
// Collects the results of a benchmark run while showing them on the console:
// the median of the repetitions where there are several, the single run
// otherwise, by the benchmark's name (its name and arguments, without the
// suffixes that Google Benchmark adds for real time, iterations and
// aggregates).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kovrand::bench {

struct RESULT {
    double dCpuNs = 0;  // per iteration
    double dRealNs = 0; // per iteration
    double dIterations = 0;
    std::map<std::string, double> mapCounters;
    std::string strError; // empty when the benchmark ran
};

class CResultCollector : public benchmark::ConsoleReporter {
public:
    explicit CResultCollector(OutputOptions eOptions) : ConsoleReporter(eOptions) {}

    bool ReportContext(const Context &context) override;
    void ReportRuns(const std::vector<Run> &runs) override;

    // Null when the benchmark did not run or failed.
    const RESULT *Find(const std::string &strName) const;
    // The benchmarks that failed, with their messages.
    std::vector<std::pair<std::string, std::string>> Failures() const;

    double CyclesPerSecond() const { return m_dCyclesPerSecond; }
    const std::vector<double> &LoadAverage() const { return m_vecLoad; }
    // The fewest and the most repetitions behind a median.
    int FewestRepetitions() const { return m_iFewest; }
    int MostRepetitions() const { return m_iMost; }

private:
    std::map<std::string, RESULT> m_mapResults;
    double m_dCyclesPerSecond = 0;
    std::vector<double> m_vecLoad;
    int m_iFewest = 0;
    int m_iMost = 0;
};

} // namespace kovrand::bench
