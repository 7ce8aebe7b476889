#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Puts the licence's SPDX line at the top of every tracked source and build
# file that lacks one: C and C++ get a comment of their language (the C files,
# the public headers and linker scripts one that C89 accepts); CMake, shell,
# Python, udev rules and the rest a '#' line, after the '#!' line of a script.
#   scripts/spdx.sh [--check] [DIR]
# DIR is any folder of the git checkout (default: this one). --check changes
# nothing, lists the files without the line and fails if there are any.
set -euo pipefail
check=no
if [[ ${1:-} == --check ]]; then
  check=yes
  shift
fi
root=$(git -C "${1:-$(dirname "$0")}" rev-parse --show-toplevel)
cd "$root"
tag="SPDX-License-Identifier: BSD-2-Clause"

# The comment line a file takes, or nothing for a file that takes none.
comment_for() {
  local path=$1
  case "$path" in
  .ci/* | fuzz/corpus/*) return ;;
  *.c | include/*.h | *.map) echo "/* $tag */" ;;
  *.h | *.hpp | *.cpp | *.cc) echo "// $tag" ;;
  CMakeLists.txt | */CMakeLists.txt | *.cmake | *.cmake.in | *.pc.in | *.sh | *.bash | *.py | *.toml | *.rules | *.supp)
    echo "# $tag" ;;
  */*.* | *.*) ;;
  *) if head -c 2 "$path" | grep -q '^#!'; then echo "# $tag"; fi ;;
  esac
}

missing=()
while IFS= read -r -d '' path; do
  [[ -f $path && ! -L $path ]] || continue
  line=$(comment_for "$path")
  [[ -n $line ]] || continue
  head -n 3 "$path" | grep -q 'SPDX-License-Identifier:' && continue
  missing+=("$path")
  [[ $check == yes ]] && continue
  tmp=$(mktemp "$path.spdx.XXXXXX")
  if head -c 2 "$path" | grep -q '^#!'; then
    { head -n 1 "$path"; echo "$line"; tail -n +2 "$path"; } >"$tmp"
  else
    { echo "$line"; cat "$path"; } >"$tmp"
  fi
  chmod --reference="$path" "$tmp"
  mv "$tmp" "$path"
done < <(git ls-files -z)

if [[ $check == yes ]]; then
  if [[ ${#missing[@]} -gt 0 ]]; then
    printf 'no SPDX line: %s\n' "${missing[@]}"
    exit 1
  fi
  echo "every source and build file carries its SPDX line"
else
  echo "SPDX line added to ${#missing[@]} file(s)"
fi
