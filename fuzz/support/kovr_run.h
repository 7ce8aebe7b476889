// SPDX-License-Identifier: BSD-2-Clause
// kovr's command line run inside the harness's process, as main runs it
// but without the process guard: standard input from the fuzz input,
// standard output to /dev/null, standard error kept for the checks. The
// signal handlers that kovr puts in place for its temporary files are
// taken away again after every run (they would replace the sanitizers'
// and libFuzzer's), and the signals they catch wait until then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovrand::fuzz {

struct KOVR_RESULT {
    int iExit = 0;
    std::string strStderr;
};

// Runs "kovr ARGS..." with the current folder as it is.
KOVR_RESULT RunKovr(const std::vector<std::string> &vecArgs,
                    const std::vector<std::uint8_t> &vecStdin);

// The exit codes kovr documents: 0 done, 1 refused by the token or the
// library, 2 a usage mistake, 3 a wrong result, 4 a host file, image or
// standard output that cannot be used.
constexpr int kKovrExitMax = 4;

// Words of a fuzz input that would reach outside the harness's folder or
// outside its time: a path with a folder in it (the input's names stay in
// the current folder), a descriptor to read PINs from, a latency.
bool IsHarmlessWord(const std::string &strWord);

} // namespace kovrand::fuzz
