#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Looks inside the Debian packages that dpkg-buildpackage made from debian/:
# the files of each package, no file in two packages, stripped binaries with
# their debug symbols in -dbgsym packages, the dependencies, the symbols
# file, the maintainer scripts; then lintian, which must find nothing.
#   deb_test.sh DEBS_DIR VERSION
# (DEBS_DIR/kovrand is the tree the packages were built from.)
set -euo pipefail
work=$1 version=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

release=$version-1
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
runtime=$work/libkovrandapi1_${release}_$arch.deb
development=$work/libkovrandapi-dev_${release}_$arch.deb
tool=$work/kovr_${release}_$arch.deb
for deb in "$runtime" "$development" "$tool"; do
  [[ -f $deb ]] || { echo "FAIL: no package $(basename "$deb"): $(ls "$work")"; exit 1; }
done

files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
field() { dpkg-deb -f "$1" "$2"; }
lib=./usr/lib/$multiarch

# package | path that must be in it (and in no other package)
expected="runtime $lib/libkovrandapi.so.1
runtime $lib/libkovrandapi.so.$version
runtime $lib/kovrand-virtual/libkovrandapi.so.1
runtime $lib/kovrand-virtual/libkovrandapi.so.$version
runtime ./usr/lib/udev/rules.d/70-kovrand.rules
runtime ./usr/share/doc/libkovrandapi1/copyright
runtime ./usr/share/doc/libkovrandapi1/changelog.Debian.gz
development ./usr/include/kovrandapi.h
development ./usr/include/kovrandapi_status.h
development $lib/libkovrandapi.so
development $lib/cmake/kovrand/kovrandConfig.cmake
development $lib/cmake/kovrand/kovrandConfigVersion.cmake
development $lib/cmake/kovrand/kovrandTargets.cmake
development $lib/pkgconfig/kovrand.pc
development ./usr/share/doc/libkovrandapi-dev/copyright
tool ./usr/bin/kovr
tool ./usr/share/man/man1/kovr.1.gz
tool ./usr/share/bash-completion/completions/kovr
tool ./usr/share/doc/kovr/copyright"
while read -r package path; do
  deb=${!package}
  files "$deb" | grep -qxF "$path" || fail "$package package lacks $path"
  for other in runtime development tool; do
    [[ $other == "$package" ]] && continue
    ! files "${!other}" | grep -qxF "$path" || fail "$other package holds $path"
  done
done <<<"$expected"

duplicates=$(cat <(files "$runtime") <(files "$development") <(files "$tool") | sort | uniq -d)
[[ -z $duplicates ]] || fail "files in two packages: $duplicates"

# Binaries ship stripped; their debug information is in the -dbgsym packages.
mkdir -p "$work/unpacked"
for deb in "$runtime" "$tool"; do
  dpkg-deb -x "$deb" "$work/unpacked"
done
while read -r binary; do
  ! readelf -S "$binary" | grep -q '\.debug_info' || fail "not stripped: ${binary#"$work"/unpacked}"
done < <(find "$work/unpacked" -type f \( -name 'lib*.so.*' -o -path '*/bin/*' \))
for package in libkovrandapi1 kovr; do
  dbgsym=$work/$package-dbgsym_${release}_$arch.deb
  [[ -f $dbgsym ]] || { fail "no $(basename "$dbgsym")"; continue; }
  files "$dbgsym" | grep -q '^./usr/lib/debug/.build-id/.*\.debug$' || fail "$(basename "$dbgsym") holds no debug file"
done

# The pkg-config file names the packages' prefix and the multiarch folder.
pc=$(dpkg-deb --fsys-tarfile "$development" | tar -xO "$lib/pkgconfig/kovrand.pc")
grep -qx 'prefix=/usr' <<<"$pc" || fail "kovrand.pc: $(grep '^prefix=' <<<"$pc")"
grep -q "^libdir=.*lib/$multiarch\$" <<<"$pc" || fail "kovrand.pc: $(grep '^libdir=' <<<"$pc")"
grep -qx "Version: $version" <<<"$pc" || fail "kovrand.pc: $(grep '^Version:' <<<"$pc")"

# Dependencies.
[[ $(field "$runtime" Depends) == *"libc6 (>= "* ]] || fail "runtime Depends: $(field "$runtime" Depends)"
[[ $(field "$tool" Depends) == *"libc6 (>= "* ]] || fail "tool Depends: $(field "$tool" Depends)"
[[ $(field "$development" Depends) == "libkovrandapi1 (= $release)" ]] ||
  fail "development Depends: $(field "$development" Depends)"
[[ $(field "$tool" Recommends) == libkovrandapi1 ]] || fail "tool Recommends: $(field "$tool" Recommends)"
for deb in "$runtime" "$development" "$tool"; do
  [[ $(field "$deb" Version) == "$release" ]] || fail "$(basename "$deb") Version: $(field "$deb" Version)"
  [[ $(field "$deb" Architecture) == "$arch" ]] || fail "$(basename "$deb") Architecture"
  [[ -n $(field "$deb" Description | head -1) ]] || fail "$(basename "$deb") has no summary"
done

# The library's symbols: the 31 exports, each since the interface began,
# and no other; programs find the package through shlibs too.
control=$work/control
dpkg-deb -e "$runtime" "$control"
symbols=$(cat "$control/symbols")
[[ $(grep -c '^ [A-Za-z_0-9]*@Base ' <<<"$symbols") -eq 31 ]] || fail "symbols: $symbols"
shlibs=$(cat "$control/shlibs")
[[ $shlibs == "libkovrandapi 1 libkovrandapi1 (>= "* ]] || fail "shlibs: $shlibs"
# A changed export fails the package build, which checks the library
# against debian/libkovrandapi1.symbols at the strictest level: the same
# check with one export missing from the file must fail.
library=$work/unpacked/usr/lib/$multiarch/libkovrandapi.so.$version
grep -v ' kovr_TEA@Base ' "$work/kovrand/debian/libkovrandapi1.symbols" >"$work/one-less.symbols"
if (cd "$work/kovrand" && dpkg-gensymbols -plibkovrandapi1 -P"$work/unpacked" -e"$library" -c4 \
  -I"$work/one-less.symbols" -O/dev/null) >/dev/null 2>&1; then
  fail "a symbols file without kovr_TEA passes the symbols check"
fi
# ldconfig runs by trigger, never from a maintainer script; udev reloads
# its rules when the package is configured.
grep -qx 'activate-noawait ldconfig' "$control/triggers" || fail "no ldconfig trigger"
! grep -q ldconfig "$control/postinst" || fail "postinst calls ldconfig"
grep -q 'udevadm control --reload-rules' "$control/postinst" || fail "postinst does not reload udev"

# lintian, on the packages and their .changes: no error, no warning.
if command -v lintian >/dev/null; then
  changes=$(ls "$work"/kovrand_"${release}"_*.changes)
  lintian --fail-on none --tag-display-limit 0 "$changes" >"$work/lintian.txt" 2>&1 || true
  errors=$(grep -c '^E: ' "$work/lintian.txt" || true)
  warnings=$(grep -c '^W: ' "$work/lintian.txt" || true)
  echo "lintian: $errors errors, $warnings warnings"
  [[ $errors -eq 0 && $warnings -eq 0 ]] || { cat "$work/lintian.txt"; fail "lintian"; }
else
  echo "SKIP: lintian is not installed, the packages were not checked with it"
fi

[[ $failures -eq 0 ]] || exit 1
echo "packages checked: $(cd "$work" && ls ./*.deb | tr '\n' ' ')"
