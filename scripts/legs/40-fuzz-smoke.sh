#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The libFuzzer harnesses, built with clang and run briefly each from their
# committed seeds, so that a parser or a file-system walk that regressed
# shows here. Longer runs: scripts/fuzz.sh --time SECONDS (docs/reliability.md).
set -euo pipefail
cd "$KOVRAND_ROOT"
bash scripts/fuzz.sh --time "${KOVRAND_FUZZ_SECONDS:-10}" --jobs "$KOVRAND_JOBS"
