#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# KOVRANDAPI.lib as a developer with the Microsoft tool chain uses it: a C
# program (msvc_client.c) compiled by clang-cl and linked by lld-link against
# it, with /SAFESEH on 32-bit. Given a runner, the program then runs beside
# the DLL (no token: open gives 6) and beside the virtual edition (a token:
# it writes a file in its first run and reads it back in both); without one
# its imports are checked: the plain names of KOVRANDAPI.dll.
#   msvc_link_test.sh WORKDIR x86|x64 INCLUDE_DIR IMPORT_LIB DLL VIRTUAL_DLL [RUNNER...]
# The tools are CLANG_CL, LLD_LINK and LLVM_DLLTOOL, else found by name.
set -euo pipefail
work=$1 arch=$2 include=$3 import_lib=$4 dll=$5 virtual_dll=$6
shift 6
runner=("$@")
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
find_tool() { # find_tool NAME: NAME or NAME-VERSION on the path
  local version
  for version in "" -19 -18 -17 -16 -15 -14; do
    command -v "$1$version" && return
  done
  fail "no $1 (Debian: clang-tools, lld, llvm)"
}
clang_cl=${CLANG_CL:-$(find_tool clang-cl)}
lld_link=${LLD_LINK:-$(find_tool lld-link)}
dlltool=${LLVM_DLLTOOL:-$(find_tool llvm-dlltool)}
if [ "$arch" = x86 ]; then
  target=i686-pc-windows-msvc machine=(-m i386 -k) link=(/MACHINE:X86 /SAFESEH) at=(@4 @20 @4)
else
  target=x86_64-pc-windows-msvc machine=(-m i386:x86-64) link=(/MACHINE:X64) at=("" "" "")
fi

rm -rf "$work" && mkdir -p "$work/real" "$work/virtual" && cd "$work"
# The three kernel32 functions the program calls, as an import library of
# the same short format (mingw's own are GNU objects, which /SAFESEH refuses).
printf 'LIBRARY kernel32.dll\nEXPORTS\n  GetStdHandle%s\n  WriteFile%s\n  ExitProcess%s\n' "${at[@]}" \
  >kernel32.def
"$dlltool" "${machine[@]}" -d kernel32.def -l kernel32.lib
# Both tools take a word starting with / for an option: the files are
# named relative to the work folder.
cp "$here/msvc_client.c" client.c
cp "$import_lib" KOVRANDAPI.lib
"$clang_cl" /nologo /c /O1 /GS- /W4 /WX "--target=$target" "-I$include" client.c /Foclient.obj
"$lld_link" /nologo "${link[@]}" /NODEFAULTLIB /ENTRY:ClientStart /SUBSYSTEM:CONSOLE \
  client.obj KOVRANDAPI.lib kernel32.lib /OUT:client.exe

if [ ${#runner[@]} -eq 0 ]; then
  imports=$(llvm-readobj --coff-imports client.exe 2>/dev/null ||
            "$(dirname "$dlltool")/llvm-readobj" --coff-imports client.exe)
  for name in kovr_GetLibVersion kovr_OpenDevice kovr_Read MD5_Hash; do
    [[ $imports == *"Name: KOVRANDAPI.dll"* && $imports == *"Symbol: $name ("* ]] ||
      fail "client.exe does not import $name from KOVRANDAPI.dll"
  done
  echo "a clang-cl program linked for $arch against $import_lib"
  exit 0
fi
cp client.exe "$dll" real/
cp client.exe "$virtual_dll" virtual/
expect() { # expect TEXT FOLDER: the program's output there holds TEXT
  local out
  out=$(cd "$2" && "${runner[@]}" client.exe 2>&1) || fail "client.exe in $2 exited with $?: $out"
  [[ $out == *"$1"* ]] || fail "client.exe in $2 printed '$out', not '$1'"
}
export KOVRAND_VIRTUAL_TOKENS=msvc.tok
expect "open: status 6" real
expect $'open: status 0\nread: linked the MSVC way' virtual
expect $'open: status 0\nread: linked the MSVC way' virtual
[ -s virtual/msvc.tok ] || fail "the virtual edition kept no image"
echo "a clang-cl program linked for $arch (${link[*]}) ran on both DLLs"
