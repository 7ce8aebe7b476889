#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# ThreadSanitizer (clang 14) over what runs on several threads at once: the
# library on the virtual platform (two contexts on two tokens, eight threads
# on eight tokens) and the virtual edition (eight threads, each opening its
# own token while the others already exchange, their images saved side by
# side, run twice so that the second run holds the images the first made).
# Only the targets these need are built. Any report fails the leg.
# KOVRAND_TSAN_BUILD names another build folder (default build/tsan).
set -euo pipefail
cd "$KOVRAND_ROOT"
bash scripts/ensure-packages.sh cmake clang-14 libclang-rt-14-dev googletest libgtest-dev \
  libgmock-dev

build=${KOVRAND_TSAN_BUILD:-build/tsan}
sanitize="-fsanitize=thread -fno-omit-frame-pointer -gline-tables-only"
# The runtime lives in the programs (clang links it statically and exports
# it), so the shared libraries are linked without --no-undefined.
link="-fsanitize=thread"
mkdir -p "$(dirname "$build")"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
  -DKOVRAND_BUILD_BENCH=OFF -DKOVRAND_BUILD_TOOLS=OFF -DKOVRAND_LINK_NO_UNDEFINED=OFF \
  -DKOVRAND_WARNINGS_AS_ERRORS="${KOVRAND_WARNINGS_AS_ERRORS:-ON}" >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target test_scenario edition_threads -j "$KOVRAND_JOBS"

# A report ends the program at once with this code.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
"$build/tests/test_scenario" --gtest_filter='SeveralTokens.*'
work=$build/threads-work
rm -rf "$work"
for round in 1 2; do
  echo "virtual edition, 8 threads on 8 tokens, run $round"
  env -u KOVRAND_VIRTUAL_TOKENS "$build/tests/virtual_edition/edition_threads" \
    --images "$work" --threads 8 --round-trips 15 2> >(grep -v 'did not exist: created' >&2)
done
echo "no data race reported"
