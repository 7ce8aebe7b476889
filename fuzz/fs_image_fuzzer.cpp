// SPDX-License-Identifier: BSD-2-Clause
// A token whose file system holds whatever the fuzzer planted: the open-time
// load, the directory and file operations and the name-file records meet
// chains that loop or leave their pool, stored sizes beyond their chains,
// unsorted and repeated entries and records of any length. The input:
//   byte 0          the security state (mod 3)
//   bytes 1..512    area 1 (header, allocation table, directory table)
//   bytes 513..     areas 2 to 4 from their start (the data units, and with
//                   them the name file's records)
// Memory the input does not reach keeps the factory contents.
//
// Besides surviving any input, a file system that was consistent before the
// tours must be consistent after them, and the context's copies must match
// the token once it is opened again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "emulator/virtual_hid_platform.h"
#include "support/api_tour.h"
#include "support/fs_check.h"
#include "support/fuzz_input.h"

using namespace kovrand;

namespace {

void ReportAndAbort(const char *szWhen, const std::vector<std::string> &problems)
{
    std::fprintf(stderr, "a consistent file system was broken (%s):\n", szWhen);
    for (const std::string &strProblem : problems)
        std::fprintf(stderr, "  %s\n", strProblem.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t iSize)
{
    fuzz::CFuzzInput input(pData, iSize);
    emulator::CVirtualHidPlatform platform;
    platform.EnableTrace(false);
    const emulator::TokenPtr pToken = platform.AddToken();
    pToken->SetSecurityState(std::uint8_t(input.Byte() % 3));
    const std::vector<std::uint8_t> area1 = input.Bytes(emulator::kAreaSize);
    pToken->WriteMemory(1, 0, area1);
    for (int iArea = 2; iArea < emulator::kAreaCount && !input.Empty(); ++iArea)
        pToken->WriteMemory(iArea, 0, input.Bytes(emulator::kAreaSize));

    const bool bConsistent = test::FileSystemProblems(*pToken).empty();
    const auto scope = platform.Install();
    KOVR_CONTEXT pContext = nullptr;
    if (kovr_CreateContext(&pContext, 0, 0) != KOVR_OK)
        return 0;
    kovr_OpenDevice(pContext, 1, 0);
    fuzz::RunReadingTour(pContext);
    fuzz::RunPropertyTour(pContext, false);
    fuzz::RunWritingTour(pContext);
    if (bConsistent) {
        if (const auto problems = test::FileSystemProblems(*pToken); !problems.empty())
            ReportAndAbort("after the tours", problems);
    }
    kovr_CloseDevice(pContext);
    if (kovr_OpenDevice(pContext, 1, 0) == KOVR_OK && bConsistent &&
        !test::CacheMatchesToken(ContextOf(pContext), *pToken))
        ReportAndAbort("the context's copies after a reopen", {});
    fuzz::RunReadingTour(pContext);
    kovr_CloseDevice(pContext);
    kovr_DeleteContext(pContext);
    return 0;
}
