#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The main job: builds the tool on first use and walks a new virtual token
# through the library's main operations. The token's image is made afresh
# each run in the demo's build folder and kept for a look afterwards
# (kovr --virtual build/demo/demo.tok ls). Extra arguments go to the demo
# (for example --json).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh build-essential cmake libcli11-dev libedit-dev
# A build folder of its own, without tests and benchmarks, so that the demo
# needs no test packages and leaves the test command's build as it is.
build=build/demo
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOVRAND_BUILD_TESTS=OFF -DKOVRAND_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target kovr -j "${KOVRAND_JOBS:-$(nproc)}" >/dev/null
# The demo runs only on a token it creates; the image of the last run is its own.
rm -f "$build/demo.tok"
exec "$build/tools/kovr/kovr" --virtual "$build/demo.tok" demo "$@"
