// Asking for PINs, keys and confirmations. On a terminal the question goes
// to standard error and a secret is typed without echo; otherwise each
// answer is the next line of standard input, taken without a question.
#pragma once

#include <string>

#include "secret.h"

namespace kovrand::tool {

// One secret; szWhat names it ("level-1 PIN"). Throws CUsageError when the
// input has ended or the secret is empty.
CSecret ReadSecret(const std::string &szWhat);
// A new secret: typed twice on a terminal, and both must agree.
CSecret ReadNewSecret(const std::string &szWhat);
// A yes/no question; true only for "y" or "yes".
bool Confirm(const std::string &szQuestion);

} // namespace kovrand::tool
