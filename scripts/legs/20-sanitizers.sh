#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The whole suite built with AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer. Every finding is fatal: -fno-sanitize-recover
# makes UBSan stop the program, ASan and LSan stop it anyway, so a report
# fails its test. KOVRAND_ASAN_BUILD names another build folder (default
# build/asan).
set -euo pipefail
cd "$KOVRAND_ROOT"
bash scripts/ensure-packages.sh build-essential cmake googletest libgtest-dev libgmock-dev \
  libcli11-dev libfuse3-dev fuse3 libssl-dev pkg-config

build=${KOVRAND_ASAN_BUILD:-build/asan}
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# The benchmarks measure speed, which means nothing under the sanitizers.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_C_FLAGS="$sanitize -O1" -DCMAKE_CXX_FLAGS="$sanitize -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" \
  -DKOVRAND_BUILD_BENCH=OFF -DKOVRAND_TEST_DISCOVERY_TIMEOUT=120 \
  -DKOVRAND_WARNINGS_AS_ERRORS="${KOVRAND_WARNINGS_AS_ERRORS:-ON}"
cmake --build "$build" -j "$KOVRAND_JOBS"

# Leaks are checked at every program's exit; a report exits with a failure.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The fake hidraw tree of the Linux backend tests runs on libfuse3, whose own
# allocations can outlive a stopped loop (see the suppressions file).
export LSAN_OPTIONS=report_objects=1:suppressions=$PWD/tests/platform_linux/lsan.supp
ctest --test-dir "$build" --output-on-failure -j "$KOVRAND_JOBS"
