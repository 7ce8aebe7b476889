#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The benchmarks: builds them (Google Benchmark, bench/) and runs them all,
# then writes the results page docs/performance.md. Arguments go to the
# benchmark program (for example --benchmark_filter=MD5); a run with
# arguments writes its page into the build folder instead, so that a partial
# run never replaces the full one. Not part of the test command.
#   KOVRAND_BENCH_BUILD  build folder (default build/bench)
#   KOVRAND_JOBS         parallel build jobs (default: all processors)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-packages.sh build-essential cmake libbenchmark-dev libssl-dev pkg-config

build=${KOVRAND_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRAND_BUILD_BENCH=ON \
  -DKOVRAND_BUILD_TESTS=OFF -DKOVRAND_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target kovrand_bench -j "${KOVRAND_JOBS:-$(nproc)}"

report=docs/performance.md
[[ $# -gt 0 ]] && report=$build/performance.md

# The 64 MiB files of the file benchmarks live in the build folder.
files=$build/bench-files
mkdir -p "$files"
trap 'rm -rf "$files"' EXIT
KOVRAND_BENCH_DIR=$PWD/$files "$build/bench/kovrand_bench" \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 --report="$report" "$@"
