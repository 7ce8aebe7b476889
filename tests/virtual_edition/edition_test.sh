#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# An unchanged program, linked against the real library, works on a virtual
# token when the virtual edition is found first: it writes a file in one run
# and reads it back in the next, while a second program (another run of it,
# or kovr --virtual on the same image) is told the token is in use (21).
# With the real library first, the same variable shows no token (6).
#   edition_test.sh WORKDIR REAL_CLIENT VIRTUAL_CLIENT REAL_LIBS VIRTUAL_LIBS [KOVR] [RUNNER...]
# On Linux the two clients are one program and the library folders go first
# in LD_LIBRARY_PATH; on Windows each client has its DLL beside it.
set -euo pipefail
work=$1 real=$2 virtual=$3 real_libs=$4 virtual_libs=$5 kovr=${6:-}
shift 5
[ $# -gt 0 ] && shift
runner=("$@")

rm -rf "$work" && mkdir -p "$work" && cd "$work"
export KOVRAND_VIRTUAL_TOKENS=edition.tok
fail() { echo "FAIL: $*" >&2; exit 1; }
expect() { # expect TEXT COMMAND...: the command's output holds TEXT
  local want=$1 out
  shift
  out=$("$@" 2>&1) || true
  [[ $out == *"$want"* ]] || fail "$* printed '$out', not '$want'"
}
on_virtual() { LD_LIBRARY_PATH=$virtual_libs "${runner[@]}" "$virtual" "$@"; }
on_real() { LD_LIBRARY_PATH=$real_libs "${runner[@]}" "$real" "$@"; }

expect "open: status 6" on_real open
[ ! -e edition.tok ] || fail "the real library made an image"

expect "wrote 21 bytes" on_virtual write 7 "kept between the runs"
[ -s edition.tok ] || fail "no image was made"

# One program holds the token; everyone else is told it is in use.
coproc HOLDER { on_virtual hold; }
# bash forgets a coprocess's pid and descriptors once it has ended: keep them.
holder_pid=$HOLDER_PID holder_out=${HOLDER[0]} holder_in=${HOLDER[1]}
read -r line <&"$holder_out" || fail "the holder did not start"
line=${line%$'\r'} # a Windows program's text output ends its lines so
[ "$line" = held ] || fail "the holder printed '$line'"
expect "open: status 21" on_virtual open
if [ -n "$kovr" ]; then
  set +e
  out=$("$kovr" --virtual edition.tok info 2>&1)
  code=$?
  set -e
  [ $code -eq 1 ] && [[ $out == *"21"* ]] || fail "kovr on a held image: exit $code, '$out'"
fi
eval "exec $holder_in>&-"
wait "$holder_pid" || fail "the holder failed"

expect "read: kept between the runs" on_virtual read 7

# Two programs taking turns on one image lose no update.
rounds=${KOVRAND_EDITION_ROUNDS:-40}
expect "wrote 4 bytes" on_virtual write 8 0000
on_virtual count 8 "$rounds" >count1.out 2>&1 &
one=$!
on_virtual count 8 "$rounds" >count2.out 2>&1 &
two=$!
wait $one || fail "first counter: $(cat count1.out)"
wait $two || fail "second counter: $(cat count2.out)"
expect "read: $(printf %04d $((2 * rounds)))" on_virtual read 8
# Without the variable the token is one image in the user's data folder,
# made on first use (on Linux; wine sets its own application-data folder).
if [ ${#runner[@]} -eq 0 ]; then
  export XDG_DATA_HOME=$PWD/data
  expect "wrote 7 bytes" env -u KOVRAND_VIRTUAL_TOKENS LD_LIBRARY_PATH="$virtual_libs" "$virtual" write 3 default
  [ -s data/kovrand/virtual-token.tok ] || fail "no image in the data folder"
  expect "read: default" env -u KOVRAND_VIRTUAL_TOKENS LD_LIBRARY_PATH="$virtual_libs" "$virtual" read 3
  unset XDG_DATA_HOME
fi

# A change the host will not let the image keep fails, and the edition says
# why on standard error; the image stays as it was.
chmod 0444 edition.tok
before=$(cksum <edition.tok)
expect "edition.tok: cannot save token image: the file is read-only" on_virtual write 9 "not kept"
[ "$(cksum <edition.tok)" = "$before" ] || fail "a read-only image was replaced"
chmod 0600 edition.tok

# More images than the library lists tokens: none is used, none is made.
sep=':'
[ ${#runner[@]} -eq 0 ] || sep=';'
many=$(for i in $(seq 1 33); do printf 'many%02d.tok%s' "$i" "$sep"; done)
expect "33 token images named, more than the 32 tokens the library lists" \
  env KOVRAND_VIRTUAL_TOKENS="$many" LD_LIBRARY_PATH="$virtual_libs" "${runner[@]}" "$virtual" open
! ls many*.tok >/dev/null 2>&1 || fail "an image of a refused list was made"

echo "the virtual edition served an unchanged program"
