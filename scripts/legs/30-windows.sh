#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Windows: the 32-bit and the 64-bit DLL, kovr.exe and the whole suite of
# each, cross-compiled with mingw-w64 and run under wine through CTest (the
# two suites side by side, each in a prefix of its build tree: win32, and
# win64 for the 64-bit one); the 32-bit DLL built a second time and compared
# byte for byte; then the tool's tests (the native test program) run on
# each kovr.exe under wine, the 64-bit export table checked, and last the
# Windows zips of both builds and the NuGet package with both DLLs.
set -euo pipefail
cd "$KOVRAND_ROOT"
bash scripts/ensure-packages.sh cmake googletest libcli11-dev g++-mingw-w64-i686-posix \
  g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 clang-tools lld llvm \
  build-essential libgtest-dev libgmock-dev libbenchmark-dev libfuse3-dev fuse3 libssl-dev \
  pkg-config python3 mono-mcs nuget

build=build/windows build64=build/windows64
mkdir -p "$build" "$build64"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# in_prefix BUILD COMMAND...: COMMAND with wine in BUILD's private prefix,
# the one its test programs use (cmake/wine-run.sh).
in_prefix() { local tree=$1; shift; WINEPREFIX="$PWD/$tree/wineprefix" "$@"; }
stop_wine() {
  in_prefix "$build" wineserver -k 2>/dev/null || true
  in_prefix "$build64" wineserver -k 2>/dev/null || true
}
trap stop_wine EXIT
# One wine server for each prefix for the whole leg: without a running
# server every test program would start its own. A server left running in a
# prefix (an interrupted run) serves as well. The prefix's background
# services start with its first program; started here with no terminal or
# pipe of ours, they cannot hold the output of the build or of CTest open.
boot() { # boot BUILD ARCH
  mkdir -p "$1/wineprefix"
  in_prefix "$1" wineserver -p </dev/null >/dev/null 2>&1 || true
  in_prefix "$1" env WINEARCH="$2" wine wineboot </dev/null >"$1/wineboot.log" 2>&1 ||
    { cat "$1/wineboot.log"; return 1; }
}
boot "$build" win32 & boot32=$!
boot "$build64" win64 & boot64=$!
wait $boot32 && wait $boot64

common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRAND_BUILD_BENCH=OFF
  -DKOVRAND_WARNINGS_AS_ERRORS="${KOVRAND_WARNINGS_AS_ERRORS:-ON}")
# The tool and the tests are asked for by name: a build folder of an earlier
# leg may hold KOVRAND_BUILD_TOOLS=OFF or KOVRAND_BUILD_TESTS=OFF in its cache.
for tree in "$build" "$build64"; do
  if [ "$tree" = "$build" ]; then toolchain=cmake/mingw-i686.cmake; else toolchain=cmake/mingw-x86_64.cmake; fi
  cmake -S . -B "$tree" -DCMAKE_TOOLCHAIN_FILE=$toolchain "${common[@]}" \
    -DKOVRAND_BUILD_TOOLS=ON -DKOVRAND_BUILD_TESTS=ON -DKOVRAND_TEST_DISCOVERY_TIMEOUT=300
  cmake --build "$tree" -j "$KOVRAND_JOBS"
done
# The two suites side by side (each prefix has its own server), the 64-bit
# one's output shown once it is done. Now and then a wine process dies in
# its own teardown after every test in it has passed, or fails to start
# under load (seen once in many runs, never reproduced on its own); a test
# that fails twice in a row is a failure. Each suite's results stay in
# BUILD/ctest-junit.xml (scripts/windows-figures.sh reads them).
suite() { ctest --test-dir "$1" --output-on-failure -j "$KOVRAND_JOBS" --repeat until-pass:2 \
    --output-junit ctest-junit.xml; }
suite "$build64" >"$build64/ctest.log" 2>&1 & suite64=$!
suite32=0
suite "$build" || suite32=$?
suite64_status=0
wait $suite64 || suite64_status=$?
echo "--- the 64-bit suite:"
if [ $suite64_status -ne 0 ]; then cat "$build64/ctest.log"; else sed -n '/tests passed/,$p' "$build64/ctest.log"; fi
[ $suite32 -eq 0 ] && [ $suite64_status -eq 0 ] || { echo "a Windows suite failed"; exit 1; }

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

# The tool's tests drive each kovr.exe through wine with --virtual images.
# Left out: those that type on a terminal (wine's console draws on a
# pseudo-terminal with cursor movements, so their prompts cannot be matched;
# tests/windows/console_pins_test.py types on wine's console instead),
# --pin-fd (wine hands a Windows program only the three standard handles),
# the interrupted runs (POSIX signals, file size limits and process ids) and
# the image files that only POSIX has (modes, pipes, devices, symbolic links,
# small mounts).
# The native test program is the native leg's (built here if that leg has
# not run).
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native --target test_tool kovrandapi -j "$KOVRAND_JOBS"
# (Every test of a terminal says so in its name, or is named here.)
terminal_tests='OnATerminal|ATerminalIsAskedWithoutEcho|TheTerminalIsAskedWhileAPipeOnStandardInputIsData'
terminal_tests+='|InitialisationSaysWhatItErasesAndKeeps|DemoAsksBeforeUsingATokenItDidNotCreate'
posix_tests='PinFdReplacesStandardInput|InterruptedTool|AnImageTheHostCannotSaveIsAHostFileError'
posix_tests+='|APathThatIsNoRegularFileIsRefusedWithoutWaiting|ALinkedImageIsSavedIntoItsTarget'
posix_tests+='|APinTryThatCannotBeKeptGetsNoAnswer|ANewImageTheHostCannotMakeNamesTheRealCause'
posix_tests+='|KovrOddTargetTest'
left_out="$terminal_tests|$posix_tests"
for tree in "$build" "$build64"; do
  echo "$tree/tools/kovr/kovr.exe under wine; left out: ${left_out//|/, }"
  in_prefix "$tree" env KOVR_TEST_LAUNCHER="$(command -v wine)" KOVR_TEST_PROGRAM="$PWD/$tree/tools/kovr/kovr.exe" \
    ctest --test-dir build/native -L tool -E "$left_out" --output-on-failure -j "$KOVRAND_JOBS"
done

IFS=';' read -r -a names < <(sed -n 's/^KOVRAND_EXPORT_NAMES:INTERNAL=//p' "$build64/CMakeCache.txt")
bash tests/c_api/check_exports.sh pe x86_64-w64-mingw32-objdump pei-x86-64 \
  "$build64/src/KOVRANDAPI.dll" "${names[@]}"

# The zips of both builds (scripts/windows-zip.sh), unpacked and checked; the
# win64 prefix runs the 32-bit programs in them too.
in_prefix "$build64" bash tests/windows/package_test.sh "$build" "$build64" build/windows-package wine

# The NuGet package (bindings/dotnet/pack.sh) with the zip's stripped DLLs
# beside the Linux library, the managed library built as the .NET leg
# builds it for the package.
nuget_out=build/windows-package/nuget
rm -rf "$nuget_out" && mkdir -p "$nuget_out/managed"
mcs -nologo -warnaserror+ -unsafe -target:library -doc:"$nuget_out/managed/Kovrand.xml" \
  -out:"$nuget_out/managed/Kovrand.dll" -recurse:'bindings/dotnet/src/*.cs'
unpacked=$(echo build/windows-package/unpacked/kovrand-*-windows)
bash bindings/dotnet/pack.sh "$nuget_out" "$nuget_out/managed" \
  linux-x64=build/native/src/libkovrandapi.so.1 \
  win-x86="$unpacked/x86/KOVRANDAPI.dll" win-x64="$unpacked/x64/KOVRANDAPI.dll"
