#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Windows zip as a developer unpacks it: the files expected and no
# others, every binary stripped with its debug information beside it and a
# debug link to it, no link time in any binary, the same bytes from a second
# packing, the import libraries taken by lld-link, and the packaged kovr.exe
# working under wine.
#   package_test.sh BUILD32 BUILD64 WORKDIR RUNNER...
set -euo pipefail
build32=$1 build64=$2 work=$3
shift 3
runner=("$@")
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work" && work=$(cd "$work" && pwd)
zip=$(bash "$root/scripts/windows-zip.sh" "$build32" "$build64" "$work/first")
again=$(bash "$root/scripts/windows-zip.sh" "$build32" "$build64" "$work/second")
cmp -s "$zip" "$again" || fail "two packings of the same builds differ"

mkdir "$work/unpacked" &&
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/unpacked"
name=$(basename "$zip" .zip)
cd "$work/unpacked/$name"
expected="LICENSE.txt
README.txt
include/kovrandapi.h
include/kovrandapi_status.h
x64/KOVRANDAPI.def
x64/KOVRANDAPI.dll
x64/KOVRANDAPI.dll.debug
x64/KOVRANDAPI.lib
x64/virtual/KOVRANDAPI.dll
x64/virtual/KOVRANDAPI.dll.debug
x86/KOVRANDAPI.def
x86/KOVRANDAPI.dll
x86/KOVRANDAPI.dll.debug
x86/KOVRANDAPI.lib
x86/kovr.exe
x86/kovr.exe.debug
x86/virtual/KOVRANDAPI.dll
x86/virtual/KOVRANDAPI.dll.debug"
listed=$(find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$listed" = "$expected" ] || fail "the zip holds"$'\n'"$listed"

# u32 FILE OFFSET: a little-endian 32-bit word of the file.
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
for binary in x86/KOVRANDAPI.dll x86/virtual/KOVRANDAPI.dll x86/kovr.exe \
              x64/KOVRANDAPI.dll x64/virtual/KOVRANDAPI.dll; do
  case $binary in x64/*) objdump=x86_64-w64-mingw32-objdump ;; *) objdump=i686-w64-mingw32-objdump ;; esac
  sections=$($objdump -h "$binary")
  [[ $sections != *.debug_info* ]] || fail "$binary keeps its debug information"
  [[ $sections == *.gnu_debuglink* ]] || fail "$binary has no debug link"
  [[ $($objdump -h "$binary.debug") == *.debug_info* ]] || fail "$binary.debug holds no debug information"
  [ "$(u32 "$binary" $(($(u32 "$binary" 60) + 8)))" = 0 ] || fail "$binary carries a link time"
  ! grep -q "$root" "$binary" "$binary.debug" || fail "$binary names the source folder"
done

# The zip's import libraries with the Microsoft tool chain: the 32-bit one
# linked with /SAFESEH and run on the zip's DLLs, the 64-bit one linked.
unpacked=$work/unpacked/$name
bash "$root/tests/windows/msvc_link_test.sh" "$work/msvc-x86" x86 "$unpacked/include" \
  "$unpacked/x86/KOVRANDAPI.lib" "$unpacked/x86/KOVRANDAPI.dll" "$unpacked/x86/virtual/KOVRANDAPI.dll" \
  "${runner[@]}"
bash "$root/tests/windows/msvc_link_test.sh" "$work/msvc-x64" x64 "$unpacked/include" \
  "$unpacked/x64/KOVRANDAPI.lib" "$unpacked/x64/KOVRANDAPI.dll" "$unpacked/x64/virtual/KOVRANDAPI.dll"

# The stripped tool runs, on a virtual token.
out=$(cd "$work" && "${runner[@]}" "$work/unpacked/$name/x86/kovr.exe" --virtual package.tok info 2>&1) ||
  fail "the packaged kovr.exe failed: $out"
[[ $out == *"security state"* ]] || fail "the packaged kovr.exe printed: $out"
echo "$(basename "$zip"): $(echo "$expected" | wc -l) files, stripped, reproducible"
