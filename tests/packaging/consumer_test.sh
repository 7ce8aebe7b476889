#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the build into a fresh prefix, builds the examples against it
# twice (CMake's find_package, pkg-config), and runs them: on the real
# library, where no token is present, and on the installed virtual edition.
#   consumer_test.sh BUILD_DIR EXAMPLES_DIR WORK_DIR CC VIRTUAL_EDITION(yes|no)
set -euo pipefail
build=$1 examples=$2 work=$3 cc=$4 virtual=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
strict=(-std=c99 -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror)

rm -rf "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work.install.log" 2>&1 ||
  { cat "$work.install.log"; exit 1; }

# find_package(kovrand) and kovrand::kovrandapi.
cmake -S "$examples" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="${strict[*]}" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "the examples do not build with find_package"; }

# kovrand.pc.
mkdir -p "$work/pkg-config"
read -r -a pc_flags < <(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs kovrand)
for example in list_tokens file_round_trip; do
  "$cc" "${strict[@]}" -o "$work/pkg-config/$example" "$examples/$example.c" "${pc_flags[@]}" ||
    fail "$example does not build with pkg-config"
done
[[ $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --variable=prefix kovrand) == "$prefix" ]] ||
  fail "kovrand.pc names another prefix"
[[ $failures -eq 0 ]] || exit 1

# Each program needs the library by its SONAME and nothing of the build tree.
for program in "$work"/cmake/list_tokens "$work"/pkg-config/*; do
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [[ " $needed" == *" libkovrandapi.so.1 "* ]] || fail "$program needs: $needed"
  ! readelf -d "$program" | grep -q "$build/src" || fail "$program points into the build tree"
done

# The real library, without a token: nothing found, and no error.
for dir in cmake pkg-config; do
  out=$(LD_LIBRARY_PATH="$prefix/lib" "$work/$dir/list_tokens" 2>&1) || fail "$dir/list_tokens: $out"
  [[ $out == "0 tokens" ]] || fail "$dir/list_tokens on no token says: $out"
  out=$(LD_LIBRARY_PATH="$prefix/lib" "$work/$dir/file_round_trip" 2>&1) &&
    fail "$dir/file_round_trip succeeds without a token"
  [[ $out == *"error 6: no token at the chosen position" ]] || fail "file_round_trip said: $out"
done

if [[ $virtual == yes ]]; then
  # The same programs, unchanged, on two image files of the virtual edition.
  export LD_LIBRARY_PATH=$prefix/lib/kovrand-virtual
  export KOVRAND_VIRTUAL_TOKENS=$work/first.tok:$work/second.tok
  out=$("$work/cmake/list_tokens" 2>/dev/null) || fail "list_tokens on virtual tokens: $out"
  [[ $(grep -c '^token [01]: serial [0-9A-F]\{16\}$' <<<"$out") -eq 2 &&
    $(tail -n 1 <<<"$out") == "2 tokens" ]] || fail "list_tokens on two images says: $out"
  # The first run creates the file, the second finds it in the saved image.
  out=$("$work/pkg-config/file_round_trip" "first run" 2>/dev/null) || fail "round trip: $out"
  [[ $out == "created file 0x21 (64 bytes), read back: first run" ]] || fail "first run: $out"
  out=$("$work/cmake/file_round_trip" "second run" 2>/dev/null) || fail "round trip: $out"
  [[ $out == "opened file 0x21 (64 bytes), read back: second run" ]] || fail "second run: $out"
fi

[[ $failures -eq 0 ]] || exit 1
echo "examples built with find_package and pkg-config; virtual edition run: $virtual"
