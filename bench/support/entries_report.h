// SPDX-License-Identifier: BSD-2-Clause
// The results page's section on cost against the number of entries.
#pragma once

#include <ostream>

#include "support/results.h"

namespace kovrand::bench {

void WriteEntriesSection(std::ostream &out, const CResultCollector &results);

} // namespace kovrand::bench
