#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks the export table of a built library against the functions that
# kovrandapi.h declares: exactly those names, undecorated, nothing else.
#   check_exports.sh pe  OBJDUMP FORMAT LIBRARY NAME...   (KOVRANDAPI.dll)
#   check_exports.sh elf NM      SONAME LIBRARY NAME...   (libkovrandapi.so)
# FORMAT is the PE file format objdump must report (pei-i386, pei-x86-64).
set -euo pipefail
kind=$1 tool=$2 expect=$3 library=$4
shift 4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[[ -f "$library" ]] || { echo "FAIL: no library at $library"; exit 1; }
expected=$(printf '%s\n' "$@" | sort)
[[ $(wc -l <<<"$expected") -eq 31 ]] || fail "expected 31 names from the header, got $#"

case "$kind" in
pe)
  dump=$("$tool" -p "$library")
  grep -q "file format $expect\$" <<<"$dump" || fail "not a $expect image: $(grep -m1 'file format' <<<"$dump")"
  grep -Eq '^Name[[:space:]]+[0-9a-f]+ KOVRANDAPI\.dll$' <<<"$dump" || fail "module name is not KOVRANDAPI.dll"
  actual=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
  # Everything from the C and C++ run-time is linked in: only system DLLs are imported.
  while read -r dll; do
    case "${dll,,}" in
    libgcc*|libstdc++*|libwinpthread*|*mingw*) fail "imports the run-time DLL $dll" ;;
    esac
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
  ;;
elf)
  actual=$("$tool" -D --defined-only "$library" | awk '{print $NF}' | sed 's/@.*//' | sort)
  soname=$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')
  [[ "$soname" == "$expect" ]] || fail "soname is '$soname', not $expect"
  ;;
*)
  echo "usage: $0 pe|elf TOOL EXPECT LIBRARY NAME..." >&2
  exit 2
  ;;
esac

grep -q '@' <<<"$actual" && fail "decorated names exported: $(grep '@' <<<"$actual" | tr '\n' ' ')"
missing=$(comm -23 <(echo "$expected") <(echo "$actual"))
extra=$(comm -13 <(echo "$expected") <(echo "$actual"))
[[ -z "$missing" ]] || fail "not exported: $(tr '\n' ' ' <<<"$missing")"
[[ -z "$extra" ]] || fail "exported beyond the header: $(tr '\n' ' ' <<<"$extra")"
count=$(grep -c . <<<"$actual" || true)
echo "$library: $count exported names"
if [[ $failures -ne 0 ]]; then
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
