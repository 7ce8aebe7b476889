#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Runs a Windows program of the cross build under wine, in the build tree's
# private prefix unless the caller chose one, without wine's debug chatter
# and without the .NET and browser add-on installers. The HID and
# device-setup libraries are wine's own, or, with KOVRAND_TEST_HID=standins,
# the stand-ins that lie beside the test programs (tests/windows/standins).
#   wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
prefix=$1
shift
export WINEPREFIX="${WINEPREFIX:-$prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ "${KOVRAND_TEST_HID:-}" = standins ]; then
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;hid,setupapi=n"
else
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;hid,setupapi=b"
fi
case " $* " in
*" --gtest_list_tests "*)
  # The build lists a program's tests. Its output goes through files, so
  # that a wine service this program starts cannot hold the build's pipe
  # open, and a listing that does not end is tried once more.
  out=$(mktemp) err=$(mktemp)
  for try in 1 2; do
    if timeout 120 wine "$@" </dev/null >"$out" 2>"$err"; then
      cat "$out"; cat "$err" >&2; rm -f "$out" "$err"
      exit 0
    fi
  done
  cat "$out"; cat "$err" >&2; rm -f "$out" "$err"
  exit 1
  ;;
esac
exec wine "$@"
