#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Lays out and packs the Kovrand NuGet package with nuget (Debian's works
# offline), then checks its contents.
#   bindings/dotnet/pack.sh OUT MANAGED RID=LIBRARY...
# OUT: the folder for the staging tree and the .nupkg; MANAGED: the folder
# holding Kovrand.dll and Kovrand.xml built for .NET Framework 4.5 and Mono;
# each RID=LIBRARY puts a C library under runtimes/RID/native/ (an ELF
# library stripped of its debugging sections), for example
#   linux-x64=build/native/src/libkovrandapi.so.1 win-x86=build/windows/src/KOVRANDAPI.dll
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
managed=$2
shift 2
[[ $# -gt 0 ]] || { echo "pack.sh: name at least one RID=LIBRARY" >&2; exit 2; }

stage=$out/package
rm -rf "$stage"
mkdir -p "$stage/lib/net45"
cp "$managed/Kovrand.dll" "$managed/Kovrand.xml" "$here/Kovrand.dll.config" "$stage/lib/net45/"
cp "$here/Kovrand.nuspec" "$stage/"
cp "$root/LICENSE" "$stage/LICENSE.txt"
wanted=(Kovrand.nuspec LICENSE.txt lib/net45/Kovrand.dll lib/net45/Kovrand.xml lib/net45/Kovrand.dll.config)
for pair in "$@"; do
  rid=${pair%%=*}
  library=${pair#*=}
  mkdir -p "$stage/runtimes/$rid/native"
  target=$stage/runtimes/$rid/native/$(basename "$library")
  if [[ $(head -c 4 "$library" | od -An -c | tr -d ' ') == 177ELF ]]; then
    strip --strip-unneeded -o "$target" "$library"
  else
    cp "$library" "$target"
  fi
  wanted+=("runtimes/$rid/native/$(basename "$library")")
done

rm -f "$out"/Kovrand.*.nupkg
(cd "$stage" && HOME="$out/home" nuget pack Kovrand.nuspec -NonInteractive -OutputDirectory "$out" >/dev/null)
python3 - "$out"/Kovrand.*.nupkg "${wanted[@]}" <<'PY'
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
missing = set(sys.argv[2:]) - names
if missing:
    sys.exit(f"FAIL: {sys.argv[1]} lacks {sorted(missing)}")
print(f"{sys.argv[1]}: the {len(sys.argv) - 2} entries expected are there")
PY
