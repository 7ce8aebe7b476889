// SPDX-License-Identifier: BSD-2-Clause
// kovr's command line run in this process, on whatever HID platform is
// current, with PIN lines from a descriptor and its output kept.
#pragma once

#include <string>
#include <vector>

namespace kovrand::test {

struct HERE_RUN {
    int iExit = -1;
    std::string strOut, strErr;
};

// kovr --pin-fd N ARGS..., N reading strPins; standard input is empty and
// there is no controlling terminal.
HERE_RUN RunKovrHere(const std::vector<std::string> &args, const std::string &strPins);

} // namespace kovrand::test
