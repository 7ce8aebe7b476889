#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Pascal: the unit's declarations checked against the header and the .def,
# then the unit, its checks and the example compiled with Debian's Free
# Pascal and run on the virtual edition of the library, built here into the
# native leg's build folder; the example provisions a token twice and is
# refused a wrong PIN.
set -euo pipefail
cd "$KOVRAND_ROOT"
bash scripts/ensure-packages.sh build-essential cmake python3 fp-compiler fp-units-rtl

build=build/native
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kovrandapi_virtual -j "$KOVRAND_JOBS"
virtual=$KOVRAND_ROOT/$build/editions/virtual

python3 bindings/pascal/check_declarations.py "$KOVRAND_ROOT"

out=$build/pascal
rm -rf "$out"
mkdir -p "$out"
for program in checks provision; do
  # -Sew: a warning fails the build; -Fl: the library to link against.
  fpc -Sew -vw -l- -FU"$out" -FE"$out" -Fl"$virtual" "bindings/pascal/$program.pas" >"$out/$program.log" || {
    cat "$out/$program.log"
    exit 1
  }
done

images=$(mktemp -d)
trap 'rm -rf "$images"' EXIT
run() { KOVRAND_VIRTUAL_TOKENS="$images/$1" LD_LIBRARY_PATH="$virtual" "$out/$2"; }
run checks.tok checks 2>/dev/null

answers() { printf '%s\n' "$@"; }
first=$(answers 1111 22222222 "key one" "Sixteen chars ok" | run app.tok provision 2>/dev/null)
grep -qx 'read back: {"app": "demo", "version": 1}' <<<"$first" || { echo "FAIL: $first"; exit 1; }
# Again: the token initialised before takes its current level-2 PIN.
answers 3333 44444444 22222222 "key two" "Sixteen chars ok" | run app.tok provision >/dev/null
if refused=$(answers 5555 66666666 wrong k "Sixteen chars ok" | run app.tok provision 2>&1); then
  echo "FAIL: a wrong level-2 PIN was taken"
  exit 1
fi
grep -q "level-2 PIN was refused" <<<"$refused" || { echo "FAIL: $refused"; exit 1; }
echo "pascal example: 3 passed, 0 failed"
