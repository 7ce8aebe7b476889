// SPDX-License-Identifier: BSD-2-Clause
// The token commands and library operations whose host cost the benchmarks
// measure, with the exchange counts each had before, what the token's
// protocol needs for it, and the most it may take now. Every operation runs
// on its own rig; the ones that change the file system come with an
// unmeasured step before or after that puts the rig back, so that they can
// run over and over (and be replayed exchange for exchange).
#pragma once

#include <cstdint>
#include <vector>

#include "support/token_rig.h"

namespace kovrand::bench {

using Step = bool (*)(CTokenRig &rig);

struct OPERATION {
    const char *szName;
    // Exchanges of one measured call: before operations went through one
    // write-back (0: not counted then), and before an area's rewrite served
    // as the operation's reads of that area and inner steps stopped being
    // exports.
    std::uint64_t qwFirst;
    std::uint64_t qwFormer;
    std::uint64_t qwFloor;  // what the protocol needs: checks, commands, reads, rewrites
    std::uint64_t qwTarget; // the most exchanges one call may take now
    bool bWithFile;         // the rig's root holds data file 1 of 480 bytes, selected
    Step pBefore;           // unmeasured; may be null
    Step pMeasured;
    Step pAfter;       // unmeasured; may be null
    bool bTimedByHand; // an operation of the C API: timed around the measured call
};

// Single commands of the device layer, then whole operations of the C API.
const std::vector<OPERATION> &Commands();
const std::vector<OPERATION> &Operations();

// Puts data file 1 (480 bytes, levels 0) in the root of a fresh rig.
bool CreateDataFile(CTokenRig &rig);

} // namespace kovrand::bench
