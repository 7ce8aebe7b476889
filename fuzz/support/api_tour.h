// SPDX-License-Identifier: BSD-2-Clause
// Fixed tours of the exports, run by the harnesses on a context whatever
// the token or its replies hold: every call is made whatever the ones
// before it returned, and every loop is bounded, so a tour ends on any
// input. Output buffers are sized exactly, so that AddressSanitizer sees a
// write past the length the library was given.
#pragma once

#include "kovrandapi.h"

namespace kovrand::fuzz {

// Lists the root and the directories found in it (at most a few), reports
// and reads every file listed, looks directories up by name and GUID.
void RunReadingTour(KOVR_CONTEXT pContext);
// Creates, writes, reads and deletes directories, data files and key files,
// hashes with key files, and deletes the first directory the root lists.
void RunWritingTour(KOVR_CONTEXT pContext);
// Every property number with buffers of several sizes, the label, the flag
// and the value; with bInitialise, the token is initialised at the end.
void RunPropertyTour(KOVR_CONTEXT pContext, bool bInitialise);
// PINs, the security state, random numbers, key slots and the token cipher.
void RunSecurityTour(KOVR_CONTEXT pContext);

} // namespace kovrand::fuzz
