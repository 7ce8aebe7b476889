#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Writes the table of several tokens in one process in docs/reliability.md
# (between its "threads table" marks): for 1, 2, 4 and 8 threads, each with
# a context of its own on a token of its own on the virtual edition, the
# file round trips per second (every read checked), the reads that gave
# back other bytes, and the data races ThreadSanitizer reported in a run of
# the same program built with it.
#
#   scripts/threads.sh [--seconds S] [--runs R]
#
# --seconds  length of each measured run (default 5)
# --runs     runs per thread count, the best one kept (default 3)
#
# The images lie on a memory file system (/dev/shm), so the figures show
# the library and the virtual token rather than a disk. Builds: build/native
# (as the native leg makes it) and build/tsan (as the ThreadSanitizer leg
# makes it), each built here if missing.
#
# A platform is one line of PLATFORMS below: its label, the command that
# runs a program (empty for none), the measured program and the program
# built with ThreadSanitizer ("-" where there is none). A platform whose
# program is missing is left out of the table with a note.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=5
runs=3
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
    *) echo "threads.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
jobs=${KOVRAND_JOBS:-6}

native=build/native
tsan=${KOVRAND_TSAN_BUILD:-build/tsan}
if [[ ! -x $native/tests/virtual_edition/edition_threads ]]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$native" --target edition_threads -j "$jobs" >/dev/null
fi
if [[ ! -x $tsan/tests/virtual_edition/edition_threads ]]; then
  KOVRAND_ROOT=$root KOVRAND_JOBS=$jobs bash scripts/legs/25-tsan.sh >/dev/null
fi

# label | runner | program | program built with ThreadSanitizer. The Windows
# builds are the Windows leg's, run under wine in the prefix of their tree.
wine_in() { echo "env WINEPREFIX=$root/$1/wineprefix WINEDEBUG=-all wine"; }
PLATFORMS=(
  "Linux x86-64 (gcc 12, RelWithDebInfo)||$native/tests/virtual_edition/edition_threads|$tsan/tests/virtual_edition/edition_threads"
  "Windows 32-bit under wine (mingw-w64)|$(wine_in build/windows)|build/windows/tests/virtual_edition/threads/edition_threads.exe|-"
  "Windows 64-bit under wine (mingw-w64)|$(wine_in build/windows64)|build/windows64/tests/virtual_edition/threads/edition_threads.exe|-"
)

load=$(cut -d' ' -f1-3 /proc/loadavg)
memory=/dev/shm
[[ -d $memory && -w $memory ]] || memory=${TMPDIR:-/tmp}
work=$(mktemp -d "$memory/kovrand-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One run: prints "per_second mismatches failures".
measure() {
  local runner=$1 program=$2 threads=$3 folder=$4 line
  # shellcheck disable=SC2086 # the runner may be a command with arguments
  line=$(env -u KOVRAND_VIRTUAL_TOKENS $runner "$program" --images "$folder" \
    --threads "$threads" --seconds "$seconds" 2>/dev/null) || true
  sed -E 's/.*per_second=([0-9]+) mismatches=([0-9]+) failures=([0-9]+).*/\1 \2 \3/' <<<"$line"
}

# The data races one run with ThreadSanitizer reports (its reports go on).
races() {
  local runner=$1 program=$2 threads=$3 folder=$4
  [[ $program != - ]] || { echo "not measured"; return; }
  # shellcheck disable=SC2086
  TSAN_OPTIONS="halt_on_error=0 exitcode=0" env -u KOVRAND_VIRTUAL_TOKENS $runner "$program" \
    --images "$folder" --threads "$threads" --round-trips 20 2>&1 >/dev/null |
    grep -c '^WARNING: ThreadSanitizer' || true
}

# What the machine gives 8 busy processes at the moment against one alone
# (the same work, eight times the work in the time taken): the most the
# 8-thread row could reach on the machine as it was.
work() { awk 'BEGIN { for (i = 0; i < 20000000; i++) n += i }'; }
ceiling() {
  local t0 t1 t2
  t0=$(date +%s.%N); work
  t1=$(date +%s.%N); for _ in 1 2 3 4 5 6 7 8; do work & done; wait
  t2=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN { printf "%.1f", (c > b ? 8 * (b - a) / (c - b) : 0) }'
}
before=$(ceiling)

rows=()
notes=()
for platform in "${PLATFORMS[@]}"; do
  IFS='|' read -r label runner program tsan_program <<<"$platform"
  if [[ ! -x $program && ! -f $program ]]; then
    notes+=("$label: not built ($program)")
    continue
  fi
  base=""
  for threads in 1 2 4 8; do
    best=0 mismatches=0 failures=0
    for ((run = 1; run <= runs; run++)); do
      folder=$work/$threads-$run-$RANDOM
      read -r rate bad failed <<<"$(measure "$runner" "$program" "$threads" "$folder")"
      mismatches=$((mismatches + ${bad:-0}))
      failures=$((failures + ${failed:-1}))
      ((${rate:-0} > best)) && best=$rate
    done
    [[ -n $base ]] || base=$best
    speedup=$(awk -v a="$best" -v b="$base" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
    found=$(races "$runner" "$tsan_program" "$threads" "$work/tsan-$threads")
    rows+=("| $label | $threads | $best | ${speedup}x | $mismatches | $failures | $found |")
  done
done

after=$(ceiling)
cores=$(nproc)
free=$(awk -v c="$cores" -v l="${load%% *}" 'BEGIN { f = c - l; printf "%d", (f < 0 ? 0 : f) }')
table=$(
  echo "<!-- threads table: written by scripts/threads.sh -->"
  echo "| platform | threads | round trips per second | against 1 thread | mismatches | failed calls | races |"
  echo "|---|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $cores cores, load average $load before the"
  echo "runs (about $free cores free); best of $runs runs of $seconds s each, images in $memory."
  echo "Eight busy processes got ${before}x (before the runs) and ${after}x (after) the work of"
  echo "one alone, which bounds what 8 threads could reach on the machine as it was."
  for note in "${notes[@]+"${notes[@]}"}"; do echo "- $note"; done
  echo "<!-- end of threads table -->"
)

doc=docs/reliability.md
awk -v table="$table" '
  /^<!-- threads table/ { print table; skip = 1; next }
  /^<!-- end of threads table -->/ { skip = 0; next }
  !skip { print }
' "$doc" >"$work/doc.md"
grep -q '^<!-- threads table' "$doc" || { echo "threads.sh: $doc has no threads table mark" >&2; exit 1; }
cp "$work/doc.md" "$doc"
echo "$table"
