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
    m_load = context.cpu_info.load_avg;
    return ConsoleReporter::ReportContext(context);
}

void CResultCollector::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        const std::string szName = NameOf(run);
        if (run.error_occurred) {
            m_results[szName].szError = run.error_message;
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
        RESULT &result = m_results[szName];
        const double dUnit = NanosecondsPer(run.time_unit);
        result.dCpuNs = run.GetAdjustedCPUTime() * dUnit;
        result.dRealNs = run.GetAdjustedRealTime() * dUnit;
        result.dIterations = double(run.iterations);
        for (const auto &[szCounter, counter] : run.counters)
            result.counters[szCounter] = counter.value;
        result.szError.clear();
    }
}

const RESULT *CResultCollector::Find(const std::string &szName) const
{
    const auto it = m_results.find(szName);
    if (it == m_results.end() || !it->second.szError.empty())
        return nullptr;
    return &it->second;
}

std::vector<std::pair<std::string, std::string>> CResultCollector::Failures() const
{
    std::vector<std::pair<std::string, std::string>> failures;
    for (const auto &[szName, result] : m_results)
        if (!result.szError.empty())
            failures.emplace_back(szName, result.szError);
    return failures;
}

} // namespace kovrand::bench
