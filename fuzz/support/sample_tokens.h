// SPDX-License-Identifier: BSD-2-Clause
// Tokens in the states the harnesses and the seed maker start from: as
// from the factory, initialised (level-1 PIN "1111", level-2 PIN "2222",
// five tries each), and initialised with directories, data files and a
// key file.
#pragma once

#include <cstdint>
#include <vector>

#include "emulator/virtual_token.h"
#include "kovrandapi.h"

namespace kovrand::fuzz {

enum class SampleToken { Factory, Initialised, Populated };
constexpr int kSampleTokenCount = 3;
constexpr const char *kSampleTokenNames[kSampleTokenCount] = {"factory", "initialised",
                                                              "populated"};

// Initialises the token of the context (opened on token) and, for
// Populated, gives it directories and files.
void Populate(KOVR_CONTEXT pContext, emulator::CVirtualToken &token, SampleToken eKind);

// The image file bytes of a token in that state (made once, then kept).
const std::vector<std::uint8_t> &SampleImage(SampleToken eKind);

} // namespace kovrand::fuzz
