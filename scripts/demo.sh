#!/usr/bin/env bash
# The main job: builds the tool on first use and walks a virtual token
# (demo.tok, created when missing) through the library's main operations.
# Extra arguments go to the demo (for example --json).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh build-essential cmake libcli11-dev
# A build folder of its own, without tests and benchmarks, so that the demo
# needs no test packages and leaves the test command's build as it is.
build=build/demo
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOVRAND_BUILD_TESTS=OFF -DKOVRAND_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target kovr -j "${KOVRAND_JOBS:-$(nproc)}" >/dev/null
exec "$build/tools/kovr/kovr" --virtual demo.tok demo "$@"
