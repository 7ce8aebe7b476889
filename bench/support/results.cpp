// SPDX-License-Identifier: BSD-2-Clause
#include "support/results.h"

#include <algorithm>

namespace kovrand::bench {

namespace {

double NanosecondsPer(benchmark::TimeUnit eUnit)
{
    switch (eUnit) {
    case benchmark::kSecond:
        return 1e9;
    case benchmark::kMillisecond:
        return 1e6;
    case benchmark::kMicrosecond:
        return 1e3;
    default:
        return 1;
    }
}

std::string NameOf(const benchmark::BenchmarkReporter::Run &run)
{
    const benchmark::BenchmarkName &name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

} // namespace

bool CResultCollector::ReportContext(const Context &context)
{
    m_dCyclesPerSecond = context.cpu_info.cycles_per_second;
    m_vecLoad = context.cpu_info.load_avg;
    return ConsoleReporter::ReportContext(context);
}

void CResultCollector::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        const std::string strName = NameOf(run);
        if (run.error_occurred) {
            m_mapResults[strName].strError = run.error_message;
            continue;
        }
        const bool bMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // A single run counts only when no median will come for it.
        const bool bSingle = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (!bMedian && !bSingle)
            continue;
        if (bMedian) {
            const int iRepetitions = int(run.repetitions);
            m_iFewest = m_iFewest == 0 ? iRepetitions : std::min(m_iFewest, iRepetitions);
            m_iMost = std::max(m_iMost, iRepetitions);
        }
        RESULT &result = m_mapResults[strName];
        const double dUnit = NanosecondsPer(run.time_unit);
        result.dCpuNs = run.GetAdjustedCPUTime() * dUnit;
        result.dRealNs = run.GetAdjustedRealTime() * dUnit;
        result.dIterations = double(run.iterations);
        for (const auto &[strCounter, counter] : run.counters)
            result.mapCounters[strCounter] = counter.value;
        result.strError.clear();
    }
}

const RESULT *CResultCollector::Find(const std::string &strName) const
{
    const auto it = m_mapResults.find(strName);
    if (it == m_mapResults.end() || !it->second.strError.empty())
        return nullptr;
    return &it->second;
}

std::vector<std::pair<std::string, std::string>> CResultCollector::Failures() const
{
    std::vector<std::pair<std::string, std::string>> failures;
    for (const auto &[strName, result] : m_mapResults)
        if (!result.strError.empty())
            failures.emplace_back(strName, result.strError);
    return failures;
}

} // namespace kovrand::bench
