// What the report says about the machine and the build the figures come from.
#pragma once

#include <string>

namespace kovrand::bench {

struct MACHINE {
    std::string szCpuModel;  // /proc/cpuinfo "model name"
    int nLogicalCpus = 0;    // processors the system shows
    int nCoresPerSocket = 0; // /proc/cpuinfo "cpu cores" (0: not shown)
    std::string szSystem;    // kernel name and release
    std::string szCompiler;
    std::string szBuild; // build type and its flags
    std::string szDate;  // UTC, when the run started
};

MACHINE DescribeMachine();

} // namespace kovrand::bench
