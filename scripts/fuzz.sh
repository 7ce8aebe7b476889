#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the libFuzzer harnesses (clang, -fsanitize=fuzzer,address,undefined)
# and runs them side by side, each on one core for the given time.
#
#   scripts/fuzz.sh [--time SECONDS] [--jobs N] [--seeds] [HARNESS...]
#
# --time    seconds per harness (default 600)
# --jobs    harnesses running at once (default: all of them)
# --seeds   first rewrite the committed seed corpora (fuzz/corpus/) with
#           the seed maker, then fuzz
# HARNESS   names such as fs_image or token_replies (default: every one)
#
# Each harness starts from its committed seeds and keeps what it finds in
# the build folder (corpus/<harness>), so a later run goes on from there;
# the seeds in git stay as they are. A finding is written to
# artifacts/<harness>/ in the build folder and fails the run. The build
# folder is build/fuzz unless KOVRAND_FUZZ_BUILD names another.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KOVRAND_FUZZ_BUILD:-build/fuzz}
seconds=600
jobs=0
seeds=0
harnesses=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --time) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --seeds) seeds=1; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) harnesses+=("$1"); shift ;;
  esac
done

bash scripts/ensure-packages.sh cmake clang-14 libclang-rt-14-dev googletest libgtest-dev libcli11-dev

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
flags+=" -fno-omit-frame-pointer -gline-tables-only"
mkdir -p "$(dirname "$build")"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DKOVRAND_BUILD_TESTS=OFF -DKOVRAND_BUILD_TOOLS=ON -DKOVRAND_BUILD_BENCH=OFF \
  -DKOVRAND_WARNINGS_AS_ERRORS="${KOVRAND_WARNINGS_AS_ERRORS:-OFF}" \
  -DKOVRAND_BUILD_FUZZ=ON >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target kovrand_fuzzers fuzz_seed_maker -j "${KOVRAND_JOBS:-$(nproc)}"

if [[ $seeds -eq 1 ]]; then
  rm -rf fuzz/corpus
  "$build/fuzz/fuzz_seed_maker" fuzz/corpus
fi
if [[ ${#harnesses[@]} -eq 0 ]]; then
  for dir in fuzz/corpus/*/; do harnesses+=("$(basename "$dir")"); done
fi
[[ $jobs -gt 0 ]] || jobs=${#harnesses[@]}

# UBSan and ASan findings abort, so libFuzzer records the input; leaks count.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local name=$1
  local program="$root/$build/fuzz/fuzz_$name"
  local corpus="$root/$build/corpus/$name" artifacts="$root/$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  # A fresh run per input would hide leaks and state carried between runs,
  # so inputs run in one process; -timeout catches a walk that never ends.
  local status=0
  "$program" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$root/fuzz/corpus/$name" >"$root/$build/$name.log" 2>&1 || status=$?
  echo "$status" >"$root/$build/$name.status"
}

mkdir -p "$build"
for name in "${harnesses[@]}"; do
  [[ -x "$build/fuzz/fuzz_$name" ]] || { echo "fuzz.sh: no harness $name" >&2; exit 2; }
done
running=0
for name in "${harnesses[@]}"; do
  rm -f "$build/$name.status"
  run_one "$name" &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0

printf '%-18s %12s %8s %8s %8s\n' harness executions cov ft corpus
for name in "${harnesses[@]}"; do
  status=$(cat "$build/$name.status" 2>/dev/null || echo 1)
  log="$build/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  printf '%-18s %12s %8s %8s %8s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
  if [[ $status -ne 0 ]]; then
    failed=1
    echo "--- $name failed (exit $status); its log ends:"
    tail -40 "$log"
    ls "$build/artifacts/$name" 2>/dev/null | sed 's/^/    finding: /'
  fi
done
exit $failed
