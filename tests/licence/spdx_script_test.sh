#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# scripts/spdx.sh on a small checkout: each kind of file gets the line its
# language takes, a script keeps its '#!' line first, files that have the
# line, untracked files and files of other kinds stay as they are, and a
# second run changes nothing.
#   spdx_script_test.sh SPDX_SH WORK_DIR
set -euo pipefail
spdx=$1 work=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tag="SPDX-License-Identifier: BSD-2-Clause"

rm -rf "$work"
mkdir -p "$work/src" "$work/include" "$work/tools" "$work/docs"
cd "$work"
git init -q .
printf 'int main(void) { return 0; }\n' >src/main.c
printf '#pragma once\n' >src/room.h
printf 'int x;\n' >src/room.cpp
printf '#pragma once\n' >include/api.h
printf 'add_library(x x.cpp)\n' >CMakeLists.txt
printf 'set(A 1)\n' >tools/rules.cmake
printf '#!/usr/bin/env bash\necho hi\n' >tools/run.sh
printf '#!/usr/bin/env python3\nprint(1)\n' >tools/tool.py
printf 'import os\n' >tools/module.py
printf '#!/bin/sh\nexit 0\n' >tools/plain-script
printf '{ global: f; local: *; };\n' >src/exports.map
printf 'GOTO=end\n' >tools/70-x.rules
printf 'complete -F _x x\n' >tools/x.bash
printf '// %s\nint y;\n' "$tag" >src/done.cpp
printf '# Title\n' >docs/page.md
printf 'binary\n' >tools/data
chmod +x tools/run.sh
git add .
printf 'int z;\n' >src/untracked.cpp

# path | expected first line | expected second line ("-": not checked)
expected="src/main.c|/* $tag */|int main(void) { return 0; }
src/room.h|// $tag|#pragma once
src/room.cpp|// $tag|int x;
include/api.h|/* $tag */|#pragma once
CMakeLists.txt|# $tag|add_library(x x.cpp)
tools/rules.cmake|# $tag|set(A 1)
tools/run.sh|#!/usr/bin/env bash|# $tag
tools/tool.py|#!/usr/bin/env python3|# $tag
tools/module.py|# $tag|import os
tools/plain-script|#!/bin/sh|# $tag
src/exports.map|/* $tag */|{ global: f; local: *; };
tools/70-x.rules|# $tag|GOTO=end
tools/x.bash|# $tag|complete -F _x x
src/done.cpp|// $tag|int y;
docs/page.md|# Title|-
tools/data|binary|-
src/untracked.cpp|int z;|-"

bash "$spdx" --check "$work" >/dev/null && fail "--check passes on files without the line"
out=$(bash "$spdx" "$work")
[[ $out == "SPDX line added to 13 file(s)" ]] || fail "first run: $out"
while IFS='|' read -r path first second; do
  [[ $(sed -n 1p "$path") == "$first" ]] || fail "$path line 1: $(sed -n 1p "$path")"
  [[ $second == - || $(sed -n 2p "$path") == "$second" ]] || fail "$path line 2: $(sed -n 2p "$path")"
done <<<"$expected"
[[ -x tools/run.sh ]] || fail "run.sh lost its mode"
[[ $(wc -l <tools/run.sh) -eq 3 ]] || fail "run.sh has $(wc -l <tools/run.sh) lines"

out=$(bash "$spdx" "$work")
[[ $out == "SPDX line added to 0 file(s)" ]] || fail "second run: $out"
bash "$spdx" --check "$work" >/dev/null || fail "--check fails after the sweep"

[[ $failures -eq 0 ]] || exit 1
echo "spdx.sh: $(wc -l <<<"$expected") cases"
