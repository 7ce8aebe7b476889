#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# KOVRANDAPI.lib as a developer with the Microsoft tool chain uses it: a C
# program compiled by clang-cl and linked by lld-link with /SAFESEH against
# it, run beside the shipped DLL (no token: open gives 6) and beside the
# virtual edition (a token: the program writes a file in its first run and
# reads it back in both).
#   msvc_link_test.sh WORKDIR CLANG_CL LLD_LINK LLVM_DLLTOOL INCLUDE_DIR IMPORT_LIB
#                     DLL VIRTUAL_DLL SOURCE RUNNER...
set -euo pipefail
work=$1 clang_cl=$2 lld_link=$3 dlltool=$4 include=$5 import_lib=$6 dll=$7 virtual_dll=$8
source=$9
shift 9
runner=("$@")
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/real" "$work/virtual" && cd "$work"
# The three kernel32 functions the program calls, as an import library of
# the same short format (mingw's own are GNU objects, which /SAFESEH refuses).
printf 'LIBRARY kernel32.dll\nEXPORTS\n  GetStdHandle@4\n  WriteFile@20\n  ExitProcess@4\n' >kernel32.def
"$dlltool" -m i386 -k -d kernel32.def -l kernel32.lib
# Both tools take a word starting with / for an option: the files are
# named relative to the work folder.
cp "$source" client.c
cp "$import_lib" KOVRANDAPI.lib
"$clang_cl" /nologo /c /O1 /GS- /W4 /WX --target=i686-pc-windows-msvc "-I$include" client.c \
  /Foclient.obj
"$lld_link" /nologo /SAFESEH /NODEFAULTLIB /ENTRY:ClientStart /SUBSYSTEM:CONSOLE /MACHINE:X86 \
  client.obj KOVRANDAPI.lib kernel32.lib /OUT:client.exe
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
echo "a clang-cl program linked with /SAFESEH ran on both DLLs"
