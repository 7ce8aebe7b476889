#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Lint: every C and C++ file of the tree formatted as .clang-format says,
# and clang-tidy's checks of .clang-tidy finding nothing in the library, the
# emulator, the editions and the tool (their compile commands come from a
# configure-only build folder; nothing is compiled).
set -euo pipefail
cd "$KOVRAND_ROOT"
bash scripts/ensure-packages.sh cmake clang-14 clang-format-14 clang-tidy-14 libcli11-dev libedit-dev \
  pkg-config git

mapfile -t sources < <(git ls-files '*.c' '*.h' '*.cpp' | grep -v '^fuzz/corpus/')
clang-format-14 --dry-run -Werror "${sources[@]}"
echo "clang-format: ${#sources[@]} files as .clang-format says"

build=build/lint
mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKOVRAND_BUILD_TESTS=OFF -DKOVRAND_BUILD_BENCH=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
run-clang-tidy-14 -p "$build" -j "$KOVRAND_JOBS" -quiet '(src|emulator|editions|tools)/.*\.(c|cpp)$' \
  >"$build/tidy.log" 2>&1 || { grep -E 'warning:|error:' "$build/tidy.log" | sort -u; exit 1; }
echo "clang-tidy: no findings in $(grep -c '"file"' "$build/compile_commands.json") translation units"
