// SPDX-License-Identifier: BSD-2-Clause
#include "support/machine.h"

#include <sys/utsname.h>

#include <ctime>
#include <fstream>
#include <thread>

#ifndef KOVRAND_BENCH_BUILD
// Used when the build defines no description of itself. It has to expand to a string, as
// DescribeMachine assigns it to one.
#define KOVRAND_BENCH_BUILD "unknown"
#endif

namespace kovrand::bench {

namespace {

// Cuts blanks at both ends and line ends at the back; text of blanks alone gives an empty string.
std::string Trim(const std::string &strText)
{
    const auto iFirst = strText.find_first_not_of(" \t");
    const auto iLast = strText.find_last_not_of(" \t\r\n");
    return iFirst == std::string::npos ? std::string() : strText.substr(iFirst, iLast - iFirst + 1);
}

} // namespace

// Reads /proc/cpuinfo first and fills what it did not show from fallbacks, so a system without
// that file still gets a description.
MACHINE DescribeMachine()
{
    MACHINE machine;
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string strLine; std::getline(cpuinfo, strLine);) {
        // Only the first colon separates key and value, so a value may contain colons itself.
        const auto iColon = strLine.find(':');
        if (iColon == std::string::npos)
            continue;
        const std::string strKey = Trim(strLine.substr(0, iColon));
        const std::string strValue = Trim(strLine.substr(iColon + 1));
        // The keys repeat for each logical CPU: "processor" is counted every time, while the model
        // and the core count keep the first value found.
        if (strKey == "processor")
            ++machine.nLogicalCpus;
        else if (strKey == "model name" && machine.strCpuModel.empty())
            machine.strCpuModel = strValue;
        else if (strKey == "cpu cores" && machine.nCoresPerSocket == 0)
            machine.nCoresPerSocket = std::atoi(strValue.c_str());
    }
    if (machine.nLogicalCpus == 0)
        machine.nLogicalCpus = int(std::thread::hardware_concurrency());
    if (machine.strCpuModel.empty())
        machine.strCpuModel = "unknown";

    utsname name{};
    // If uname fails, the system text stays empty.
    if (uname(&name) == 0)
        machine.strSystem = std::string(name.sysname) + " " + name.release + " " + name.machine;
#if defined(__clang__)
    // Clang is asked for first because it defines __GNUC__ as well.
    machine.strCompiler = "clang " __clang_version__;
#elif defined(__GNUC__)
    machine.strCompiler = "GCC " __VERSION__;
#endif
    machine.strBuild = KOVRAND_BENCH_BUILD;

    char szDate[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(szDate, sizeof szDate, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    machine.strDate = szDate;
    return machine;
}

} // namespace kovrand::bench
