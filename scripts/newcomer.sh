#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Writes docs/newcomer.md: what a newcomer met in kovr before the changes
# that followed a first try of the tool (the "before" column, as it was
# written down) and what kovr answers now (the "after" column, from the
# tool built here, run on fresh virtual tokens, and from the header). Rows
# of the packages and the set-up are kept by hand in ROWS_BY_HAND below.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/ensure-packages.sh build-essential cmake libcli11-dev libedit-dev
build=build/demo
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOVRAND_BUILD_TESTS=OFF -DKOVRAND_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target kovr -j "${KOVRAND_JOBS:-$(nproc)}" >/dev/null
kovr=$root/$build/tools/kovr/kovr

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A run's standard output and error, without the note of a new image;
# join makes lines one (" / " between them).
raw() { { "$kovr" "$@" 2>&1 </dev/null || true; } | sed '/did not exist: created a new factory token/d'; }
rawin() { local input=$1; shift; printf '%b' "$input" | { "$kovr" "$@" 2>&1 || true; } | sed '/did not exist: created/d'; }
join() { sed 's/  */ /g' | paste -sd'|' | sed 's/|/ \/ /g'; }
pick() { grep -E -e "$1" || true; }
# A code span for a table cell: spaces inside so that a backtick may end it,
# and its pipes escaped.
cell() { printf '`` %s ``' "$(sed 's/``/` `/g; s/|/\\|/g' <<<"$1")"; }
init() { printf '1111\n2222\n' | "$kovr" --virtual "$1" init --force >/dev/null 2>&1; }

init t.tok
"$kovr" --virtual t.tok mkdir 0x90 --name docs >/dev/null
"$kovr" --virtual t.tok create 3 --key >/dev/null
for _ in 1 2 3 4 5; do printf '9999\n' | "$kovr" --virtual t.tok verify --level 1 >/dev/null 2>&1 || true; done

factory_mkdir=$(raw --virtual f.tok mkdir --auto --name docs | join)
factory_info=$(raw --virtual f.tok info | pick '^label' | join)
init_first=$(rawin '9999\n3333\n4444\n' --virtual t.tok init --force | join)
blocked=$(rawin '1111\n' --virtual t.tok verify --level 1 | join)
ids=$(raw --virtual t.tok ls 90 | join)
id_help=$(raw rm --help | pick '^Ids and slots' | join)
help_retries=$(raw init --help | pick '^  --retries1' | join)
help_error=$(raw ls --frob | join)
bare_exit=0
"$kovr" >/dev/null 2>&1 || bare_exit=$?
bare="$(raw | sed -n '/^Commands:/,/^  list/p' | join) ... (exit $bare_exit)"
shell_help=$(rawin 'help\nls --frob\n' --virtual t.tok shell --keep-going | pick '^  cd |^  quit|line 2: ' | join)
json_error=$(raw --virtual t.tok --json stat 9 | pick '^\{' | join)
ls_dir=$(raw --virtual t.tok ls --dir name:docs | head -1 | join)
key_length=$(rawin 'short\n' --virtual t.tok key install 4 | join)
random_pipe="$("$kovr" --virtual t.tok random 4 | wc -c) raw bytes for random 4 into a pipe, as read gives"
cd_up=$(rawin 'cd 0x90\ncd .. --json\n' --virtual t.tok shell | join)
key_levels=$(raw --virtual t.tok ls | pick '^0x03|^Key files' | join)
version=$(raw --version | join)
property=$(sed -n '/ 6 PROP_VERSION/,/ 7 PROP_SERIAL/p' "$root/include/kovrandapi.h" | sed '$d' |
  sed 's/^ \*  *//' | paste -sd' ' | sed 's/  */ /g')
property_bytes=$(raw --virtual t.tok property get 6 | join)
change_dir=$(sed -n '/Makes a directory current/,/\*\//p' "$root/include/kovrandapi.h" |
  sed 's/^\/\* //; s/^ \*\/\? *//; s/ *\*\/$//' | paste -sd' ' | sed 's/  */ /g')

row() { printf '| %s | %s | %s |\n' "$1" "$2" "$3"; }
{
  echo "# What a newcomer met, before and after"
  echo
  echo "Tried as a new user would, with the README as the only guide: where that"
  echo "user got stuck or was misled, and what the tool answers now. The after"
  echo "column is written by \`bash scripts/newcomer.sh\` from the tool built from"
  echo "this tree on fresh virtual tokens; the rows of the packages and the"
  echo "set-up are kept by hand in that script."
  echo
  echo "| item | before | after |"
  echo "|---|---|---|"
  row "1 factory token: mkdir" "$(cell "kovr: mkdir: cannot create the directory: error 10: no such file in the current directory (KOVR_E_NO_FILE)")" "$(cell "$factory_mkdir")"
  row "1 factory token: info" "$(cell "label unavailable (error 10 ...)")" "$(cell "$factory_info")"
  row "2 init on a token initialised before" "four new-PIN entries, then: needs the level-2 PIN" "$(cell "$init_first") (the first line read is the level-2 PIN)"
  row "3 the right PIN on a blocked level" "$(cell "refused (a wrong PIN, a blocked level, or no PIN set)")" "$(cell "$blocked")"
  row "3 retry counts in info" "not shown" "not shown: the token reports no retry counts (its status holds the security state and four fixed bytes)"
  row "4 ids: ls 90" "$(cell "cannot enter directory 0x5A") while listings show 0x90" "$(cell "$ids")"
  row "4 ids: a command's --help" "not said" "$(cell "$id_help") (in every command that takes an id or a slot)"
  row "5 help of an option" "$(cell "--retries1 INT:INT in [1 - 15]=5")" "$(cell "$help_retries")"
  row "5 a parser error" "$(cell "The following argument was not expected: --frob (see --help)")" "$(cell "$help_error")"
  row "5 kovr alone" "$(cell "a command is needed (see --help)")" "$(cell "$bare")"
  row "5 help in the shell" "$(cell "Usage: [OPTIONS] SUBCOMMAND"), errors $(cell "(see --help)")" "$(cell "$shell_help")"
  row "6 an error with --json" "text on standard error only" "$(cell "$json_error") (and the line on standard error)"
  row "7 ls --dir" "refused" "$(cell "$ls_dir")"
  row "7 key install, key too short" "refused after it was typed twice" "$(cell "$key_length") (before the second entry)"
  row "7 random into a pipe" "hex, while read gives raw bytes" "$random_pipe; $(cell "--raw") and $(cell "--hex") choose"
  row "7 cd .. in the shell" "$(cell "not a number"); prompt $(cell "/0x90")" "$(cell "$cd_up"); prompt $(cell "kovr /0x90 docs>")"
  row "7 a key file's levels" "$(cell "never  never")" "$(cell "$key_levels")"
  row "8 kovr --version" "$(cell "kovr 1.2.0 (library 1.1.0.0)")" "$(cell "$version"), explained in kovr --help"
  row "8 the header's PROP_VERSION" "$(cell "major, minor, release, 0 (a USB release 0x0110 gives 1, 10, 16, 0)")" "$(cell "$property"); on a virtual token $(cell "kovr property get 6") gives $(cell "$property_bytes")"
  # ROWS_BY_HAND: the packages and the set-up (items 9 to 12).
  row "9 lintian on the Debian packages" "11 errors, 3 warnings" "0 errors, 0 warnings: packages built from $(cell "debian/") by $(cell "dpkg-buildpackage -us -uc -b"), checked by $(cell "tests/packaging/deb_test.sh") in the debian leg"
  row "10 the Windows zip" "26.7 MB, mostly .debug files (30.1 MB just before the change)" "5.0 MB, no .debug file (14 files, with a 64-bit kovr.exe now); the debug files in a zip of their own, 46.4 MB, unpacked in the same place"
  row "11 Windows and Python set-up written down" "commands missing; offline pip missing" "the README's Windows section gives the two cross-builds and $(cell "scripts/windows-zip.sh"); its Python section the offline $(cell "pip install --no-build-isolation --no-index ./python") and that $(cell "KOVRAND_LIBRARY") overrides $(cell "virtual=[...]")"
  row "12 kovr_ChangeDir by name without a match" "0, the target stays bDirId; not documented" "the header: $(cell "$change_dir")"
} >"$root/docs/newcomer.md"
echo "wrote docs/newcomer.md"
