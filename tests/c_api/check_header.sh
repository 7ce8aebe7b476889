#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The public headers under every C and C++ standard the compiler knows, as a
# strict application build sees them (warnings are errors), with and without
# KOVRAND_NO_LEGACY_NAMES; and every status code of kovrandapi.h has its row
# in the text table of kovrandapi_status.h.
#   check_header.sh CC CXX INCLUDE_DIR SOURCE
set -euo pipefail
cc=$1 cxx=$2 include=$3 source=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

flags=(-fsyntax-only -Wall -Wextra -Wpedantic -Werror -Wshadow -Wconversion -Wsign-conversion
  -Wcast-qual -Wundef -I "$include")
standards=(c89 c99 c11 c17 c2x gnu89 gnu11 c++98 c++03 c++11 c++14 c++17 c++20 c++2b gnu++17)
for std in "${standards[@]}"; do
  if [[ $std == *++* ]]; then compiler=$cxx language=c++; else compiler=$cc language=c; fi
  for legacy in "" -DKOVRAND_NO_LEGACY_NAMES; do
    if ! out=$("$compiler" -x "$language" "-std=$std" "${flags[@]}" $legacy "$source" 2>&1); then
      fail "-std=$std ${legacy:-(legacy names)}"
      echo "$out" | head -20
    fi
  done
done

codes=$(sed -nE 's/^#define ((KOVR_OK|KOVR_E_|TOKEN_E_)[A-Z0-9_]*) .*/\1/p' "$include/kovrandapi.h" | sort)
rows=$(sed -nE 's/^ *X\(([A-Z0-9_]+), .*/\1/p' "$include/kovrandapi_status.h" | sort)
[[ $(wc -l <<<"$codes") -ge 37 ]] || fail "found only $(wc -l <<<"$codes") status codes in kovrandapi.h"
[[ "$codes" == "$rows" ]] || fail "status codes and text rows differ: $(diff <(echo "$codes") <(echo "$rows") | tr '\n' ' ')"

[[ $failures -eq 0 ]] || exit 1
echo "headers clean under ${#standards[@]} standards, $(wc -l <<<"$rows") status codes named"
