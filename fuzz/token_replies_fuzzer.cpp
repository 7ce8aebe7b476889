// SPDX-License-Identifier: BSD-2-Clause
// A token whose every reply comes from the fuzzer: the device layer, the
// open-time load and every export meet status bytes and data no real token
// would send. The token is found and opened normally; from then on each
// feature read takes its reply from the input:
//   status byte, length byte n (taken mod 65), n reply data bytes
// (the rest of the frame zero). When the input runs out the reads fail.
#include <cstddef>
#include <cstdint>

#include "support/api_tour.h"
#include "support/fuzz_input.h"
#include "emulator/virtual_hid_platform.h"

using namespace kovrand;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t iSize)
{
    fuzz::CFuzzInput input(pData, iSize);
    emulator::CVirtualHidPlatform services;
    services.EnableHandleChecks(true);
    services.AddInterface(emulator::INTERFACE_SETUP::TokenIdentity());
    services.SetReplyHook([&input](const std::uint8_t *, std::uint8_t *pReply) {
        if (input.Empty())
            return false;
        pReply[1] = input.Byte();
        input.CopyTo(pReply + 4, input.Byte() % 65);
        return true;
    });
    {
        platform::ScopedHidServices scope(services);
        KOVR_CONTEXT pContext = nullptr;
        if (kovr_CreateContext(&pContext, 0, 0) != KOVR_OK)
            return 0;
        kovr_OpenDevice(pContext, 1, 0);
        fuzz::RunReadingTour(pContext);
        fuzz::RunWritingTour(pContext);
        fuzz::RunSecurityTour(pContext);
        fuzz::RunPropertyTour(pContext, true);
        kovr_CloseDevice(pContext);
        kovr_DeleteContext(pContext);
    }
    // Whatever the replies, every handle the library opened is closed again.
    services.CheckAllReleased();
    return 0;
}
