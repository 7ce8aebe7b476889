#!/usr/bin/env bash
# Windows: the 32-bit DLL and the whole suite, cross-compiled with mingw-w64
# and run under wine through CTest; then the 64-bit DLL, built and its export
# table checked (running it would need a 64-bit wine).
set -euo pipefail
cd "$KOVRAND_ROOT"
bash scripts/ensure-packages.sh cmake googletest g++-mingw-w64-i686-posix \
  g++-mingw-w64-x86-64-posix wine wine32:i386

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

common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRAND_BUILD_TOOLS=OFF -DKOVRAND_BUILD_BENCH=OFF)
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake "${common[@]}" \
  -DKOVRAND_TEST_DISCOVERY_TIMEOUT=300
cmake --build "$build" -j "$KOVRAND_JOBS"
# Now and then a wine process dies in its own teardown after every test in it
# has passed (seen once in many runs, never reproduced on its own); a test
# that fails twice in a row is a failure.
ctest --test-dir "$build" --output-on-failure -j "$KOVRAND_JOBS" --repeat until-pass:2

build64=build/windows64
cmake -S . -B "$build64" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake "${common[@]}" \
  -DKOVRAND_BUILD_TESTS=OFF
cmake --build "$build64" --target kovrandapi -j "$KOVRAND_JOBS"
IFS=';' read -r -a names < <(sed -n 's/^KOVRAND_EXPORT_NAMES:INTERNAL=//p' "$build64/CMakeCache.txt")
bash tests/c_api/check_exports.sh pe x86_64-w64-mingw32-objdump pei-x86-64 \
  "$build64/src/KOVRANDAPI.dll" "${names[@]}"
