#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the Debian packages of a build folder with CPack and looks inside
# them with dpkg-deb: the files of each package, no file in two packages,
# stripped binaries, and the dependencies between them and on the system.
#   deb_test.sh BUILD_DIR WORK_DIR VERSION VIRTUAL_EDITION(yes|no)
set -euo pipefail
build=$1 work=$2 version=$3 virtual=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }

release=$version-1
runtime=$work/libkovrandapi1_${release}_amd64.deb
development=$work/libkovrandapi-dev_${release}_amd64.deb
tool=$work/kovr_${release}_amd64.deb
for deb in "$runtime" "$development" "$tool"; do
  [[ -f $deb ]] || { echo "FAIL: no package $(basename "$deb"): $(ls "$work")"; exit 1; }
done

files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
field() { dpkg-deb -f "$1" "$2"; }

# package | path that must be in it (the rest of the table: must not)
expected="runtime ./usr/lib/libkovrandapi.so.1
runtime ./usr/lib/libkovrandapi.so.$version
runtime ./usr/lib/udev/rules.d/70-kovrand.rules
runtime ./usr/share/doc/kovrand/LICENSE
development ./usr/include/kovrandapi.h
development ./usr/include/kovrandapi_status.h
development ./usr/lib/libkovrandapi.so
development ./usr/lib/cmake/kovrand/kovrandConfig.cmake
development ./usr/lib/cmake/kovrand/kovrandConfigVersion.cmake
development ./usr/lib/cmake/kovrand/kovrandTargets.cmake
development ./usr/lib/pkgconfig/kovrand.pc
tool ./usr/bin/kovr
tool ./usr/share/man/man1/kovr.1
tool ./usr/share/bash-completion/completions/kovr"
if [[ $virtual == yes ]]; then
  expected+="
runtime ./usr/lib/kovrand-virtual/libkovrandapi.so.1"
fi
while read -r package path; do
  deb=${!package}
  files "$deb" | grep -qxF "$path" || fail "$package package lacks $path"
  for other in runtime development tool; do
    [[ $other == "$package" ]] && continue
    ! files "${!other}" | grep -qxF "$path" || fail "$other package holds $path"
  done
done <<<"$expected"

# The tool's package holds the tool, its manual page and its completion only.
while read -r path; do
  case "$path" in
  ./usr/bin/kovr | ./usr/share/man/man1/kovr.1 | ./usr/share/bash-completion/completions/kovr) ;;
  *) fail "tool package holds $path" ;;
  esac
done < <(files "$tool")

duplicates=$(cat <(files "$runtime") <(files "$development") <(files "$tool") | sort | uniq -d)
[[ -z $duplicates ]] || fail "files in two packages: $duplicates"

# Binaries ship stripped.
mkdir -p "$work/unpacked"
for deb in "$runtime" "$tool"; do
  dpkg-deb -x "$deb" "$work/unpacked"
done
while read -r binary; do
  ! readelf -S "$binary" | grep -q '\.debug_info' || fail "not stripped: ${binary#"$work"/unpacked}"
done < <(find "$work/unpacked" -type f \( -name 'lib*.so.*' -o -path '*/bin/*' \))

# The pkg-config file names the packages' prefix.
pc=$(dpkg-deb --fsys-tarfile "$development" | tar -xO ./usr/lib/pkgconfig/kovrand.pc)
grep -qx 'prefix=/usr' <<<"$pc" || fail "kovrand.pc: $(grep '^prefix=' <<<"$pc")"
grep -qx "Version: $version" <<<"$pc" || fail "kovrand.pc: $(grep '^Version:' <<<"$pc")"

# Dependencies: the system's libraries found by dpkg-shlibdeps, the
# development files on exactly this library, the tool recommending the
# library's package for the udev rule.
[[ $(field "$runtime" Depends) == *"libc6 (>= "* ]] || fail "runtime Depends: $(field "$runtime" Depends)"
[[ $(field "$tool" Depends) == *"libc6 (>= "* ]] || fail "tool Depends: $(field "$tool" Depends)"
[[ $(field "$development" Depends) == "libkovrandapi1 (= $release)" ]] ||
  fail "development Depends: $(field "$development" Depends)"
[[ $(field "$tool" Recommends) == libkovrandapi1 ]] || fail "tool Recommends: $(field "$tool" Recommends)"
for deb in "$runtime" "$development" "$tool"; do
  [[ $(field "$deb" Version) == "$release" ]] || fail "$(basename "$deb") Version: $(field "$deb" Version)"
  [[ $(field "$deb" Architecture) == amd64 ]] || fail "$(basename "$deb") Architecture"
done
# Programs linked against the library find its package through shlibs.
shlibs=$(dpkg-deb --ctrl-tarfile "$runtime" | tar -xO ./shlibs)
[[ $shlibs == "libkovrandapi 1 libkovrandapi1 (>= $release)" ]] || fail "shlibs: $shlibs"
# ... and the library's package runs ldconfig.
dpkg-deb --ctrl-tarfile "$runtime" | tar -xO ./postinst | grep -q ldconfig || fail "no ldconfig in postinst"

[[ $failures -eq 0 ]] || exit 1
echo "3 packages checked: $(cd "$work" && ls ./*.deb | tr '\n' ' ')"
