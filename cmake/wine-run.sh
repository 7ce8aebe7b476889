#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Runs a Windows program of the cross build under wine, in the build tree's
# private prefix unless the caller chose one, without wine's debug chatter
# and without the .NET and browser add-on installers.
#   wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
prefix=$1
shift
export WINEPREFIX="${WINEPREFIX:-$prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
