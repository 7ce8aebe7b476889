#!/usr/bin/env bash
# The main job: builds the tool on first use and walks a virtual token
# (demo.tok, created when missing) through the library's main operations.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh build-essential cmake libcli11-dev
if [[ ! -x build/native/tools/kovr/kovr ]]; then
  cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build/native --target kovr -j "$(nproc)" >/dev/null
exec build/native/tools/kovr/kovr --virtual demo.tok demo "$@"
