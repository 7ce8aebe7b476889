// SPDX-License-Identifier: BSD-2-Clause
// What the report says about the machine and the build the figures come from.
#pragma once

#include <string>

namespace kovrand::bench {

struct MACHINE {
    std::string strCpuModel; // /proc/cpuinfo "model name"
    int nLogicalCpus = 0;    // processors the system shows
    int nCoresPerSocket = 0; // /proc/cpuinfo "cpu cores" (0: not shown)
    std::string strSystem;   // kernel name and release
    std::string strCompiler;
    std::string strBuild; // build type and its flags
    std::string strDate;  // UTC, when the run started
};

MACHINE DescribeMachine();

} // namespace kovrand::bench
