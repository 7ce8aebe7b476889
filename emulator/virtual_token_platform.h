// SPDX-License-Identifier: BSD-2-Clause
// The virtual token and its HID platform, for tests, the kovr tool and
// application developers who have no hardware at hand.
//
//   #include "emulator/virtual_token_platform.h"
//   using namespace kovrand::emulator;
//
//   CVirtualHidPlatform platform;
//   TokenPtr pToken = platform.AddToken();            // factory-formatted, in memory
//   platform.AddToken({.strSerial = "00000000000000AA",
//                      .strImagePath = "dev.kvt"});   // persisted in an image file
//   platform.AddInterface(INTERFACE_SETUP::Foreign()); // a mouse beside them
//   auto scope = platform.Install();                  // the library now sees these
//
//   // ... call the library ...
//
//   platform.Commands();                 // (command, P1, P2) of every exchange
//   platform.ClearTrace();
//   platform.FailExchange(3, Stage::Read); // the fourth exchange from here loses its reply
//   pToken->ReadMemory(1, 0, 16);        // the file-system header
//
// CVirtualToken (virtual_token.h) is the firmware model; token_image.h is
// its image file; virtual_hid_platform.h hosts tokens and other interfaces:
// the bus (virtual_hid_bus.h) under the fault plan, the trace and latency.
#pragma once

#include "emulator/exchange_trace.h"
#include "emulator/token_image.h"
#include "emulator/token_state.h"
#include "emulator/virtual_hid_platform.h"
#include "emulator/virtual_token.h"
