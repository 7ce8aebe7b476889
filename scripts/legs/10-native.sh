#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Native Linux build and the whole suite through CTest.
set -euo pipefail
cd "$KOVRAND_ROOT"
bash scripts/ensure-packages.sh build-essential cmake googletest libgtest-dev libgmock-dev \
  libbenchmark-dev libcli11-dev libedit-dev libfuse3-dev fuse3 libssl-dev pkg-config dpkg-dev file
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVRAND_WARNINGS_AS_ERRORS="${KOVRAND_WARNINGS_AS_ERRORS:-ON}"
cmake --build build/native -j "$KOVRAND_JOBS"
ctest --test-dir build/native --output-on-failure -j "$KOVRAND_JOBS"
