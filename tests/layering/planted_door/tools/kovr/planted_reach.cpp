// SPDX-License-Identifier: BSD-2-Clause
// Not compiled: a tool file that reaches past the library's door for its tools: the
// include test must name this line.
#include "api/export_guard.h"
