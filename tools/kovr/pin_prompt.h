// SPDX-License-Identifier: BSD-2-Clause
// Asking for PINs, keys and confirmations. They come from the descriptor of
// --pin-fd when one is given, else from the controlling terminal whenever
// there is one (the question on it, a secret typed without echo), else from
// standard input, one line each and without a question. So a pipe on
// standard input stays data while a terminal is there to ask on.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "secret.h"

namespace kovrand::tool {

// --pin-fd N: secrets are read from descriptor iFd, one line each. Throws
// CUsageError when it is not open for reading.
void UsePinDescriptor(int iFd);
// The shell running a script: secrets that come from standard input are the
// script's lines, and a line for which isCommand is true is never taken as
// one (it stays for the shell, and the secret counts as missing).
void UseScriptLines(std::function<bool(std::string_view)> isCommand);

// One secret; strWhat names it ("level-1 PIN"). Throws CUsageError when the
// input has ended or the secret is empty.
CSecret ReadSecret(const std::string &strWhat);
// A new secret: typed twice on a terminal, and both must agree. check, when
// given, looks at the first entry before the second is asked for (it
// throws to refuse it).
CSecret ReadNewSecret(const std::string &strWhat,
                      const std::function<void(const CSecret &)> &check = {});
// A yes/no question; true only for "y" or "yes".
bool Confirm(const std::string &strQuestion);

} // namespace kovrand::tool
