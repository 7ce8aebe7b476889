#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Windows zips as a developer unpacks them: the package with the files
# expected and no others, no debug information in it, the debug zip with a
# NAME.debug for every binary and nothing else, each binary stripped with a
# debug link to its file once both are unpacked in one place, no link time
# in any binary, the same bytes from a second packing, the import libraries
# taken by lld-link, and both packaged kovr.exe working under wine.
#   package_test.sh BUILD32 BUILD64 WORKDIR RUNNER...
# The runner runs 32-bit and 64-bit programs.
set -euo pipefail
build32=$1 build64=$2 work=$3
shift 3
runner=("$@")
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work" && work=$(cd "$work" && pwd)
mapfile -t zips < <(bash "$root/scripts/windows-zip.sh" "$build32" "$build64" "$work/first")
mapfile -t again < <(bash "$root/scripts/windows-zip.sh" "$build32" "$build64" "$work/second")
[ ${#zips[@]} = 2 ] || fail "windows-zip.sh gave ${zips[*]}"
for i in 0 1; do
  cmp -s "${zips[$i]}" "${again[$i]}" || fail "two packings of $(basename "${zips[$i]}") differ"
done

# listing ZIP: its entries, sorted.
listing() {
  python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$1"
}
name=$(basename "${zips[0]}" .zip)
[ "$(basename "${zips[1]}")" = "$name-debug.zip" ] || fail "the debug zip is ${zips[1]}"
binaries="x64/KOVRANDAPI.dll
x64/kovr.exe
x64/virtual/KOVRANDAPI.dll
x86/KOVRANDAPI.dll
x86/kovr.exe
x86/virtual/KOVRANDAPI.dll"
expected="LICENSE.txt
README.txt
include/kovrandapi.h
include/kovrandapi_status.h
x64/KOVRANDAPI.def
x64/KOVRANDAPI.dll
x64/KOVRANDAPI.lib
x64/kovr.exe
x64/virtual/KOVRANDAPI.dll
x86/KOVRANDAPI.def
x86/KOVRANDAPI.dll
x86/KOVRANDAPI.lib
x86/kovr.exe
x86/virtual/KOVRANDAPI.dll"
listed=$(listing "${zips[0]}" | sed "s|^$name/||")
[ "$listed" = "$expected" ] || fail "the zip holds"$'\n'"$listed"
listed=$(listing "${zips[1]}" | sed "s|^$name/||")
[ "$listed" = "$(sed 's/$/.debug/' <<<"$binaries")" ] || fail "the debug zip holds"$'\n'"$listed"

# Both unpacked in one place, as the package's README says.
mkdir "$work/unpacked"
for zip in "${zips[@]}"; do
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/unpacked"
done
unpacked=$work/unpacked/$name
cd "$unpacked"
# u32 FILE OFFSET: a little-endian 32-bit word of the file.
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
for binary in $binaries; do
  case $binary in x64/*) objdump=x86_64-w64-mingw32-objdump ;; *) objdump=i686-w64-mingw32-objdump ;; esac
  sections=$($objdump -h "$binary")
  [[ $sections != *.debug_info* ]] || fail "$binary keeps its debug information"
  [[ $sections == *.gnu_debuglink* ]] || fail "$binary has no debug link"
  # The section's dump, its text column: the file name, then padding and a checksum.
  link=$($objdump -s -j .gnu_debuglink "$binary" | sed -n 's/^ [0-9a-f]\{4,\} .\{35\}  //p' | tr -d '\n')
  [[ $link == "$(basename "$binary").debug"* ]] || fail "$binary links to '$link'"
  [[ $($objdump -h "$binary.debug") == *.debug_info* ]] || fail "$binary.debug holds no debug information"
  [ "$(u32 "$binary" $(($(u32 "$binary" 60) + 8)))" = 0 ] || fail "$binary carries a link time"
  ! grep -q "$root" "$binary" "$binary.debug" || fail "$binary names the source folder"
done

# The zip's import libraries with the Microsoft tool chain: the 32-bit one
# linked with /SAFESEH, each run on the zip's DLLs.
for arch in x86 x64; do
  bash "$root/tests/windows/msvc_link_test.sh" "$work/msvc-$arch" $arch "$unpacked/include" \
    "$unpacked/$arch/KOVRANDAPI.lib" "$unpacked/$arch/KOVRANDAPI.dll" "$unpacked/$arch/virtual/KOVRANDAPI.dll" \
    "${runner[@]}"
done

# The stripped tools run, on a virtual token.
for arch in x86 x64; do
  out=$(cd "$work" && "${runner[@]}" "$unpacked/$arch/kovr.exe" --virtual package-$arch.tok info 2>&1) ||
    fail "the packaged $arch/kovr.exe failed: $out"
  [[ $out == *"security state"* ]] || fail "the packaged $arch/kovr.exe printed: $out"
done
size() { echo "$(($(stat -c %s "$1") / 1000)) kB"; }
echo "$(basename "${zips[0]}"): $(echo "$expected" | wc -l) files, $(size "${zips[0]}");" \
  "$(basename "${zips[1]}"): $(echo "$binaries" | wc -l) files, $(size "${zips[1]}"); stripped, reproducible"
