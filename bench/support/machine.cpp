#include "support/machine.h"

#include <sys/utsname.h>

#include <ctime>
#include <fstream>
#include <thread>

#ifndef KOVRAND_BENCH_BUILD
#define KOVRAND_BENCH_BUILD "unknown"
#endif

namespace kovrand::bench {

namespace {

std::string Trim(const std::string &szText)
{
    const auto iFirst = szText.find_first_not_of(" \t");
    const auto iLast = szText.find_last_not_of(" \t\r\n");
    return iFirst == std::string::npos ? std::string() : szText.substr(iFirst, iLast - iFirst + 1);
}

} // namespace

MACHINE DescribeMachine()
{
    MACHINE machine;
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string szLine; std::getline(cpuinfo, szLine);) {
        const auto iColon = szLine.find(':');
        if (iColon == std::string::npos)
            continue;
        const std::string szKey = Trim(szLine.substr(0, iColon));
        const std::string szValue = Trim(szLine.substr(iColon + 1));
        if (szKey == "processor")
            ++machine.nLogicalCpus;
        else if (szKey == "model name" && machine.szCpuModel.empty())
            machine.szCpuModel = szValue;
        else if (szKey == "cpu cores" && machine.nCoresPerSocket == 0)
            machine.nCoresPerSocket = std::atoi(szValue.c_str());
    }
    if (machine.nLogicalCpus == 0)
        machine.nLogicalCpus = int(std::thread::hardware_concurrency());
    if (machine.szCpuModel.empty())
        machine.szCpuModel = "unknown";

    utsname name{};
    if (uname(&name) == 0)
        machine.szSystem = std::string(name.sysname) + " " + name.release + " " + name.machine;
#if defined(__clang__)
    machine.szCompiler = "clang " __clang_version__;
#elif defined(__GNUC__)
    machine.szCompiler = "GCC " __VERSION__;
#endif
    machine.szBuild = KOVRAND_BENCH_BUILD;

    char szDate[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(szDate, sizeof szDate, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    machine.szDate = szDate;
    return machine;
}

} // namespace kovrand::bench
