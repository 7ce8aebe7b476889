#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# .NET: the Kovrand library, its NUnit tests, the example and the second
# process they start, built with Debian's Mono compiler; the tests run on
# Mono against the virtual edition of the library, built here into the
# native leg's build folder. Last the NuGet package, packed with Debian's
# nuget from a laid-out folder, and its contents checked.
set -euo pipefail
cd "$KOVRAND_ROOT"
bash scripts/ensure-packages.sh build-essential cmake python3 binutils mono-mcs mono-runtime \
  nunit-console libnunit-framework2.6.3-cil nuget

build=build/native
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kovrandapi kovrandapi_virtual -j "$KOVRAND_JOBS"
virtual=$KOVRAND_ROOT/$build/editions/virtual/libkovrandapi.so.1
native=$KOVRAND_ROOT/$build/src/libkovrandapi.so.1

source=bindings/dotnet
out=$build/dotnet
rm -rf "$out"
mkdir -p "$out/test" "$out/managed"
nunit=/usr/lib/cli/nunit.framework-2.6.3/nunit.framework.dll
mcs_flags=(-nologo -warnaserror+ -unsafe)

# The tests run on the build with the Span<byte> overloads (Mono's corlib
# has Span); the package carries the build for .NET Framework 4.5 and Mono.
mcs "${mcs_flags[@]}" -define:KOVRAND_SPAN -target:library -doc:"$out/test/Kovrand.xml" \
  -out:"$out/test/Kovrand.dll" -recurse:"$source/src/*.cs"
mcs "${mcs_flags[@]}" -target:library -doc:"$out/managed/Kovrand.xml" \
  -out:"$out/managed/Kovrand.dll" -recurse:"$source/src/*.cs"
cp "$source/Kovrand.dll.config" "$out/test/"
mcs "${mcs_flags[@]}" -target:exe -r:"$out/test/Kovrand.dll" -out:"$out/test/Provision.exe" \
  "$source/examples/Provision.cs"
mcs "${mcs_flags[@]}" -target:exe -r:"$out/test/Kovrand.dll" -out:"$out/test/SecondOpener.exe" \
  "$source/tests/SecondOpener.cs"
mcs "${mcs_flags[@]}" -define:KOVRAND_SPAN -target:library -r:"$out/test/Kovrand.dll" -r:"$nunit" \
  -out:"$out/test/Kovrand.Tests.dll" "$source"/tests/Rig.cs "$source"/tests/*Tests.cs

status=0
(cd "$out/test" && KOVRAND_LIBRARY="$virtual" nunit-console -nologo -noshadow \
  -xml="$KOVRAND_ROOT/$out/TestResult.xml" Kovrand.Tests.dll) || status=$?
# NUnit 2's closing line in the plain form.
python3 - "$out/TestResult.xml" <<'PY' || status=1
import sys, xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
cases = root.iter("test-case")
ran = [case for case in cases if case.get("executed") == "True"]
failed = [case for case in ran if case.get("success") != "True"]
if not ran:
    print("FAIL: NUnit ran no test")
    sys.exit(1)
print(f"dotnet: {len(ran) - len(failed)} passed, {len(failed)} failed")
sys.exit(1 if failed else 0)
PY
[[ $status -eq 0 ]] || exit "$status"

# The package, with the C library of this runtime (the Windows leg packs it
# again with its DLLs beside it: win-x86=..., win-x64=...).
bash "$source/pack.sh" "$out" "$out/managed" linux-x64="$native"
