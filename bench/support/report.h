// SPDX-License-Identifier: BSD-2-Clause
// Writes docs/performance.md from the results of one run.
#pragma once

#include <ostream>

#include "support/machine.h"
#include "support/results.h"

namespace kovrand::bench {

void WriteReport(std::ostream &out, const CResultCollector &results, const MACHINE &machine);

} // namespace kovrand::bench
