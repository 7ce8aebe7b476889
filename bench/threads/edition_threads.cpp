// SPDX-License-Identifier: BSD-2-Clause
// Several tokens in one process on the virtual edition: N threads with N
// contexts on N tokens (image files in one folder) doing file round trips,
// every read checked (tests/support/round_trips.h). The program is the
// benchmark of scripts/threads.sh, which runs it for 1, 2, 4 and 8 threads
// with the images on a memory file system, and the test command runs it
// once with 8 threads and a fixed count. It links the virtual edition and
// uses only the 31 exports.
//
//   edition_threads --images DIR --threads N (--round-trips R | --seconds S) [--bytes B]
//
// Prints one line, "threads=N round_trips=... seconds=... per_second=...
// mismatches=... failures=...", and exits 1 when a read gave back other
// bytes or a call failed (the first failing status is named).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/round_trips.h"

namespace {

#ifdef _WIN32
constexpr char kListSeparator = ';';
#else
constexpr char kListSeparator = ':';
#endif

int Usage()
{
    std::fprintf(stderr, "usage: edition_threads --images DIR --threads N "
                         "(--round-trips R | --seconds S) [--bytes B]\n");
    return 2;
}

// The edition reads its list of images at the first enumeration.
bool NameImages(const std::string &strFolder, int nThreads)
{
    std::error_code error;
    std::filesystem::create_directories(strFolder, error);
    if (error) {
        std::fprintf(stderr, "%s: %s\n", strFolder.c_str(), error.message().c_str());
        return false;
    }
    std::string strList;
    for (int i = 0; i < nThreads; ++i) {
        if (i != 0)
            strList += kListSeparator;
        strList +=
            (std::filesystem::path(strFolder) / ("token-" + std::to_string(i) + ".kvt")).string();
    }
#ifdef _WIN32
    return _putenv_s("KOVRAND_VIRTUAL_TOKENS", strList.c_str()) == 0;
#else
    return setenv("KOVRAND_VIRTUAL_TOKENS", strList.c_str(), 1) == 0;
#endif
}

} // namespace

int main(int argc, char **argv)
{
    kovrand::test::ROUND_TRIP_PLAN plan;
    std::string strImages;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char *szValue = argv[i + 1];
        if (std::strcmp(argv[i], "--images") == 0)
            strImages = szValue;
        else if (std::strcmp(argv[i], "--threads") == 0)
            plan.nThreads = std::atoi(szValue);
        else if (std::strcmp(argv[i], "--round-trips") == 0)
            plan.qwRoundTripsEach = std::strtoull(szValue, nullptr, 10);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            plan.dSeconds = std::atof(szValue);
        else if (std::strcmp(argv[i], "--bytes") == 0)
            plan.wBytes = static_cast<std::uint16_t>(std::atoi(szValue));
        else
            return Usage();
    }
    if (argc % 2 == 0 || strImages.empty() || plan.nThreads < 1 || plan.nThreads > 32 ||
        (plan.qwRoundTripsEach == 0) == (plan.dSeconds <= 0) || plan.wBytes < 1 ||
        plan.wBytes > 400)
        return Usage();
    if (!NameImages(strImages, plan.nThreads))
        return 1;

    const kovrand::test::ROUND_TRIP_RUN run = kovrand::test::RunRoundTrips(plan);
    std::printf(
        "threads=%d round_trips=%llu seconds=%.3f per_second=%.0f mismatches=%llu failures=%llu\n",
        run.nThreads, static_cast<unsigned long long>(run.qwRoundTrips), run.dSeconds,
        run.PerSecond(), static_cast<unsigned long long>(run.qwMismatches),
        static_cast<unsigned long long>(run.qwFailures));
    if (run.qwFailures != 0)
        std::fprintf(stderr, "edition_threads: first failing status %u\n",
                     unsigned(run.dwFirstFailure));
    return run.qwMismatches == 0 && run.qwFailures == 0 ? 0 : 1;
}
