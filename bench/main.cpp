// SPDX-License-Identifier: BSD-2-Clause
// The benchmark program: Google Benchmark's own options, plus
// --report=PATH, which writes the results page there after the run.
#include <benchmark/benchmark.h>

#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/report.h"
#include "support/results.h"

int main(int argc, char **argv)
{
    std::string strReport;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--report=", 9) == 0)
            strReport = argv[i] + 9;
        else
            args.push_back(argv[i]);
    }
#ifdef __linux__
    // The 1 ms link sleeps after every transfer; the kernel would stretch
    // each sleep by its default timer slack (50 µs), which no link has.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    int iArgs = int(args.size());
    benchmark::Initialize(&iArgs, args.data());
    if (benchmark::ReportUnrecognizedArguments(iArgs, args.data()))
        return 1;

    const kovrand::bench::MACHINE machine = kovrand::bench::DescribeMachine();
    // Colours only for a terminal (--benchmark_color is the default
    // reporter's option; this one is ours).
    kovrand::bench::CResultCollector results(isatty(STDOUT_FILENO)
                                                 ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&results);
    benchmark::Shutdown();

    if (!strReport.empty()) {
        std::ofstream out(strReport);
        kovrand::bench::WriteReport(out, results, machine);
        out.close();
        if (!out) {
            std::cerr << "cannot write " << strReport << "\n";
            return 1;
        }
        std::cout << "report written to " << strReport << "\n";
    }
    return results.Failures().empty() ? 0 : 2;
}
