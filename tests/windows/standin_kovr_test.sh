#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# kovr.exe on a token behind the stand-in hid.dll and setupapi.dll: no
# --virtual, the library's own Windows HID services find the token, and the
# demo walks it through the main job. The stand-ins host the token from an
# image of their own (KOVRAND_STANDIN_TOKENS); any call outside the HID
# contract ends kovr.exe with exit code 70.
#   standin_kovr_test.sh KOVR_EXE HID_DLL SETUPAPI_DLL WORKDIR RUNNER...
set -euo pipefail
kovr=$1 hid=$2 setupapi=$3 work=$4
shift 4
runner=("$@")
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work" && cd "$work"
cp "$kovr" "$hid" "$setupapi" .
export KOVRAND_TEST_HID=standins KOVRAND_STANDIN_TOKENS=token.tok
run() { "${runner[@]}" ./kovr.exe "$@" </dev/null 2>&1; }

out=$(run list) || fail "kovr.exe list: $out"
grep -qE '^0 +[0-9A-F]{16} ' <<<"$out" || fail "kovr.exe list printed: $out"
[ -f token.tok ] || fail "the stand-ins made no image"
out=$(run demo --force) || fail "kovr.exe demo on a stand-in token: $out"
echo "$out" | tail -n 3
out=$(run info) || fail "kovr.exe info after the demo: $out"
[[ $out == *"Kovra ND"* ]] || fail "the demo's token shows no label: $out"
echo "kovr.exe: list, demo and info on a token behind the stand-ins"
