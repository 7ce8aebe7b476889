#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The test command: installs what is missing, then builds and runs every leg
# of the suite. Each leg is a script scripts/legs/NN-name.sh, run in order;
# the first failing leg fails the whole run.
set -euo pipefail
cd "$(dirname "$0")/.."
export KOVRAND_ROOT=$PWD
export KOVRAND_JOBS=${KOVRAND_JOBS:-$(nproc)}
# The library, the emulator and the tool build without a single warning here
# (a user's plain build only shows them).
export KOVRAND_WARNINGS_AS_ERRORS=ON

for leg in scripts/legs/*.sh; do
  echo "=== leg: $(basename "$leg" .sh)"
  bash "$leg"
done
echo "=== all legs passed"
