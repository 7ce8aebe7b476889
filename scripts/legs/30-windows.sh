#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Windows: the 32-bit DLL, kovr.exe and the whole suite, cross-compiled with
# mingw-w64 and run under wine through CTest, the DLL built a second time
# and compared byte for byte, then the tool's tests (the native test
# program) run on kovr.exe under wine; then the 64-bit DLL, built
# and its export table checked (running it would need a 64-bit wine); last
# the Windows zip of both.
set -euo pipefail
cd "$KOVRAND_ROOT"
bash scripts/ensure-packages.sh cmake googletest libcli11-dev g++-mingw-w64-i686-posix \
  g++-mingw-w64-x86-64-posix wine wine32:i386 clang-tools lld llvm \
  build-essential libgtest-dev libgmock-dev libbenchmark-dev libfuse3-dev fuse3 libssl-dev \
  pkg-config python3

build=build/windows
mkdir -p "$build"

# A private prefix inside the build tree, and one wine server for the whole
# leg: without a running server every test program would start its own.
export WINEPREFIX="$PWD/$build/wineprefix"
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
mkdir -p "$WINEPREFIX"
# A server left running in this prefix (an interrupted run) serves as well.
wineserver -p </dev/null >/dev/null 2>&1 || true
# The prefix's background services start with the first program; started
# here with no terminal or pipe of ours, they cannot hold the output of the
# build or of CTest open.
wine wineboot </dev/null >"$build/wineboot.log" 2>&1 || {
  cat "$build/wineboot.log"
  exit 1
}

common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRAND_BUILD_BENCH=OFF
  -DKOVRAND_WARNINGS_AS_ERRORS="${KOVRAND_WARNINGS_AS_ERRORS:-ON}")
# The tool is asked for by name: a build folder of an earlier leg may hold
# KOVRAND_BUILD_TOOLS=OFF in its cache.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake "${common[@]}" \
  -DKOVRAND_BUILD_TOOLS=ON -DKOVRAND_TEST_DISCOVERY_TIMEOUT=300
cmake --build "$build" -j "$KOVRAND_JOBS"
# Now and then a wine process dies in its own teardown after every test in it
# has passed (seen once in many runs, never reproduced on its own); a test
# that fails twice in a row is a failure.
ctest --test-dir "$build" --output-on-failure -j "$KOVRAND_JOBS" --repeat until-pass:2

# Reproducible: the DLL and its import library built again in another
# folder have the same bytes.
again=build/windows-again
cmake -S . -B "$again" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake "${common[@]}" \
  -DKOVRAND_BUILD_TESTS=OFF -DKOVRAND_BUILD_TOOLS=OFF >/dev/null
cmake --build "$again" --target kovrandapi -j "$KOVRAND_JOBS" >/dev/null
for file in KOVRANDAPI.dll KOVRANDAPI.lib; do
  cmp "$build/src/$file" "$again/src/$file" || { echo "$file differs between two builds"; exit 1; }
done
echo "KOVRANDAPI.dll and KOVRANDAPI.lib: the same bytes from two build folders"

# The tool's tests drive kovr.exe through wine with --virtual images. Left
# out: those that type on a terminal (wine's console draws on a
# pseudo-terminal with cursor movements, so their prompts cannot be matched;
# tests/windows/console_pins_test.py types on wine's console instead),
# --pin-fd (wine hands a Windows program only the three standard handles),
# the interrupted runs (POSIX signals, file size limits and process ids) and
# the image files that only POSIX has (modes, pipes, devices, symbolic links,
# small mounts).
# The native test program is the native leg's (built here if that leg has
# not run).
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native --target test_tool -j "$KOVRAND_JOBS"
# (Every test of a terminal says so in its name, or is named here.)
terminal_tests='OnATerminal|ATerminalIsAskedWithoutEcho|TheTerminalIsAskedWhileAPipeOnStandardInputIsData'
terminal_tests+='|InitialisationSaysWhatItErasesAndKeeps|DemoAsksBeforeUsingATokenItDidNotCreate'
posix_tests='PinFdReplacesStandardInput|InterruptedTool|AnImageTheHostCannotSaveIsAHostFileError'
posix_tests+='|APathThatIsNoRegularFileIsRefusedWithoutWaiting|ALinkedImageIsSavedIntoItsTarget'
posix_tests+='|APinTryThatCannotBeKeptGetsNoAnswer|ANewImageTheHostCannotMakeNamesTheRealCause'
posix_tests+='|KovrOddTargetTest'
left_out="$terminal_tests|$posix_tests"
echo "kovr.exe under wine; left out: ${left_out//|/, }"
KOVR_TEST_LAUNCHER=$(command -v wine) KOVR_TEST_PROGRAM=$PWD/$build/tools/kovr/kovr.exe \
  ctest --test-dir build/native -L tool -E "$left_out" --output-on-failure -j "$KOVRAND_JOBS"

build64=build/windows64
cmake -S . -B "$build64" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake "${common[@]}" \
  -DKOVRAND_BUILD_TESTS=OFF -DKOVRAND_BUILD_TOOLS=OFF
cmake --build "$build64" --target kovrandapi kovrandapi_virtual -j "$KOVRAND_JOBS"
IFS=';' read -r -a names < <(sed -n 's/^KOVRAND_EXPORT_NAMES:INTERNAL=//p' "$build64/CMakeCache.txt")
bash tests/c_api/check_exports.sh pe x86_64-w64-mingw32-objdump pei-x86-64 \
  "$build64/src/KOVRANDAPI.dll" "${names[@]}"

# The zip of both builds (scripts/windows-zip.sh), unpacked and checked.
bash tests/windows/package_test.sh "$build" "$build64" build/windows-package wine
