#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The Debian packages, built from debian/ by dpkg-buildpackage as Debian
# builds its own library packages, in a copy of the tree (the packages land
# beside it), then checked file by file and with lintian.
set -euo pipefail
cd "$KOVRAND_ROOT"
bash scripts/ensure-packages.sh build-essential cmake debhelper dpkg-dev libcli11-dev \
  libedit-dev pkg-config lintian file

work=$PWD/build/debian
rm -rf "$work"
mkdir -p "$work/kovrand"
tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$work/kovrand"
version=$(sed -n 's/^project(kovrand VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
(cd "$work/kovrand" && DEB_BUILD_OPTIONS="parallel=$KOVRAND_JOBS" \
  dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) || { tail -50 "$work/build.log"; exit 1; }
bash tests/packaging/deb_test.sh "$work" "$version"
