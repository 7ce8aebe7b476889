#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Windows package: one zip with the 32-bit and 64-bit DLLs, their import
# libraries and .def files, the virtual edition of each in a folder of its
# own, kovr.exe of each, the headers and the licence; a second zip with the
# debug information of every binary (NAME.debug, in the same folders, so
# that both unpacked in one place put each beside its binary, where the
# binary's debug link finds it). Binaries are stripped. Entries are listed
# in a fixed order with one fixed time (python3 writes them), so the same
# builds give the same zips.
#   windows-zip.sh BUILD32 BUILD64 OUTDIR
# writes OUTDIR/kovrand-VERSION-windows.zip and
# OUTDIR/kovrand-VERSION-windows-debug.zip and prints their paths.
set -euo pipefail
build32=$(cd "$1" && pwd) build64=$(cd "$2" && pwd) out=$3
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build32/CMakeCache.txt")
[ -n "$version" ] || { echo "windows-zip.sh: no project version in $build32" >&2; exit 1; }
name=kovrand-$version-windows
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$out/$name
rm -rf "$stage" "$out/$name.zip" "$out/$name-debug.zip"
mkdir -p "$stage/include"

# ship TRIPLE BINARY FOLDER: the binary stripped into FOLDER of the package,
# its debug information beside it.
ship() {
  local objcopy=$1-objcopy binary=$2 folder=$stage/$3 file
  file=$(basename "$binary")
  mkdir -p "$folder"
  # objcopy stamps a PE file with SOURCE_DATE_EPOCH, else with the time.
  export SOURCE_DATE_EPOCH=0
  "$objcopy" --only-keep-debug "$binary" "$folder/$file.debug"
  (cd "$folder" && "$objcopy" --strip-debug --add-gnu-debuglink="$file.debug" "$binary" "$file")
}

for arch in x86 x64; do
  if [ $arch = x86 ]; then build=$build32 triple=i686-w64-mingw32; else build=$build64 triple=x86_64-w64-mingw32; fi
  ship $triple "$build/src/KOVRANDAPI.dll" $arch
  ship $triple "$build/editions/virtual/KOVRANDAPI.dll" $arch/virtual
  ship $triple "$build/tools/kovr/kovr.exe" $arch
  cp "$build/src/KOVRANDAPI.lib" "$build/src/KOVRANDAPI.def" "$stage/$arch/"
done
cp "$root/include/kovrandapi.h" "$root/include/kovrandapi_status.h" "$stage/include/"
cp "$root/LICENSE" "$stage/LICENSE.txt"
cat >"$stage/README.txt" <<TEXT
kovrand $version for Windows

x86\\  32-bit: KOVRANDAPI.dll, its import library KOVRANDAPI.lib (any linker,
       also the Microsoft one with /SAFESEH), KOVRANDAPI.def, and kovr.exe
x64\\  64-bit: KOVRANDAPI.dll, KOVRANDAPI.lib, KOVRANDAPI.def, and kovr.exe
virtual\\ in each: the virtual edition, the same DLL on virtual tokens; put it
       beside a program instead of the real one (KOVRAND_VIRTUAL_TOKENS names
       the image files, separated by ;)
include\\ kovrandapi.h and kovrandapi_status.h

The debug information of every binary is in $name-debug.zip:
unpack it in the same place as this one, and each NAME.debug lands beside
the binary of that name, where a debugger finds it.

Compile with include\\ on the include path and link KOVRANDAPI.lib.
TEXT
# Windows line ends for the text files a Windows user opens.
for text in README.txt LICENSE.txt; do
  sed -i 's/\r*$/\r/' "$stage/$text"
done

# pack ZIP: the staged files read from standard input, in that order.
pack() {
  python3 -c '
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for path in sys.stdin.read().split("\n"):
        if path:
            entry = zipfile.ZipInfo(path, (2000, 1, 1, 0, 0, 0))
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(entry, source.read())
' "$1"
}
cd "$out"
find "$name" -type f ! -name '*.debug' | LC_ALL=C sort | pack "$name.zip"
find "$name" -type f -name '*.debug' | LC_ALL=C sort | pack "$name-debug.zip"
rm -rf "$stage"
echo "$out/$name.zip"
echo "$out/$name-debug.zip"
