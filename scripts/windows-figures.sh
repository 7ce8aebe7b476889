#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Writes the section of docs/reliability.md on the Windows device path: the
# tests that run through the stand-in hid.dll and setupapi.dll (CTest label
# standins), how many of each group, what the group covers, and how they
# fared under wine in the last run of the Windows leg, for the 32-bit and
# the 64-bit build (the leg keeps each suite's results in
# BUILD/ctest-junit.xml).
#   windows-figures.sh [BUILD32 BUILD64]    (default build/windows build/windows64)
set -euo pipefail
cd "$(dirname "$0")/.."
build32=${1:-build/windows} build64=${2:-build/windows64}
for tree in "$build32" "$build64"; do
  [ -f "$tree/ctest-junit.xml" ] ||
    { echo "windows-figures.sh: no $tree/ctest-junit.xml: run scripts/legs/30-windows.sh first" >&2; exit 1; }
  ctest --test-dir "$tree" -L standins --show-only=json-v1 >"$tree/standins.json"
done
python3 - "$build32" "$build64" docs/reliability.md <<'PYTHON'
import json, os, re, sys, time
import xml.etree.ElementTree as ElementTree

build32, build64, page = sys.argv[1:4]

# What each group of tests covers when it runs through the stand-ins.
GROUPS = [
    ("test_windows_standins", None, "the device path itself",
     "the scan among interfaces that are not tokens (another vendor, 64-byte reports, another "
     "product, a keyboard the system holds), the identity strings as UTF-16 within their size "
     "rules, every command's exchange byte for byte as on the virtual platform, slots and open "
     "modes, a held token giving 21 only to its selector while two contexts work on two tokens "
     "at once, a second exclusive open refused beside an examination, a token pulled in the "
     "middle of a write and plugged in again, replies and calls outside the contract"),
    ("test_admin", None, "the admin room",
     "initialisation, properties and their errors, directory properties"),
    ("test_fs", None, "the file-system room",
     "files and directories created, written, read, deleted; name records, formatting, the "
     "cache's load and the commit traces of each operation"),
    ("test_security", None, "the security room",
     "PINs, tries and blocked levels, key slots, keyed hashes, random numbers, every argument "
     "check, a token failing at each command of a random number or a reset"),
    ("test_reliability", {"BadInput", "UnusableContext"}, "bad input",
     "every export with null pointers, bad lengths and numbers out of range, and on a null "
     "context, one never opened, a closed one and one whose token was pulled: the documented status, nothing written, "
     "nothing sent"),
    ("test_reliability", {"FaultSweep"}, "the fault sweep",
     "six scenarios, each exchange failed in each of five ways (the token pulled out among "
     "them): all or nothing, the token opens again, the call can be made again"),
    ("test_reliability", {"MalformedData"}, "damaged token data",
     "looping and crossing chains, bad sizes, broken headers and name records, opened and used"),
    ("test_scenario", None, "the whole API",
     "one token through every export in the order an application calls them, then a new session"),
    ("test_crypto", None, "the token cipher",
     "kovr_TEA against the token: the host's text for the same key, refusals in their order, "
     "token failures, the engine's ECB through the token's block command"),
    ("kovr", None, "kovr.exe", "list, the demo and info on a token the stand-ins host from an image"),
]


def group_of(program, name):
    suite = name.split(".")[1] if name.startswith("standins.") else name.split(".")[0]
    suite = suite.split("/")[-1]
    for index, (group_program, suites, _, _) in enumerate(GROUPS):
        if group_program == program and (suites is None or suite in suites):
            return index
    raise SystemExit(f"windows-figures.sh: no group for {name} ({program})")


def program_of(command):
    for word in command:
        base = os.path.basename(word)
        if base.endswith(".exe"):
            return base[:-4]
    return os.path.basename(command[0])


def results(tree):
    counts = [[0, 0, 0.0] for _ in GROUPS]  # tests, passed, seconds
    listed = json.load(open(os.path.join(tree, "standins.json")))
    groups = {test["name"]: group_of(program_of(test["command"]), test["name"])
              for test in listed["tests"]}
    junit = ElementTree.parse(os.path.join(tree, "ctest-junit.xml")).getroot()
    for case in junit.iter("testcase"):
        name = case.get("name")
        if name not in groups:
            continue
        count = counts[groups[name]]
        count[0] += 1
        count[1] += case.get("status") == "run" and case.find("failure") is None
        count[2] += float(case.get("time", "0"))
    missing = len(groups) - sum(count[0] for count in counts)
    if missing:
        raise SystemExit(f"windows-figures.sh: {missing} tests of {tree} have no result")
    return counts, os.path.getmtime(os.path.join(tree, "ctest-junit.xml"))


(counts32, when32), (counts64, when64) = results(build32), results(build64)


def cell(count):
    return f"{count[1]:,} of {count[0]:,} passed, {count[2]:,.0f} s" if count[0] else "-"


lines = [
    "<!-- written by scripts/windows-figures.sh -->",
    "## The Windows device path through the stand-ins",
    "",
    "The library's own Windows HID services (`CWindowsHidServices`: the device-setup",
    "scan, the HID identity calls, `CreateFileA` with its sharing, the feature",
    "reports) run under wine on virtual tokens behind test-only stand-ins of",
    "`hid.dll` and `setupapi.dll`, which fail the test at any call outside the HID",
    "contract (`docs/architecture.md`, Tests and legs). These are the tests that",
    "go through them (CTest label `standins`), in the Windows leg's last run of",
    f"each build (32-bit {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime(when32))}, "
    f"64-bit {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime(when64))}); the seconds",
    "add up each test's own time (the tests run side by side).",
    "",
    "| tests | count | what they cover | wine, 32-bit | wine, 64-bit |",
    "|---|---|---|---|---|",
]
for index, (_, _, title, covers) in enumerate(GROUPS):
    if counts32[index][0] != counts64[index][0]:
        raise SystemExit(f"windows-figures.sh: the builds differ in their tests of {title}")
    lines.append(f"| {title} | {counts32[index][0]:,} | {covers} | {cell(counts32[index])} | "
                 f"{cell(counts64[index])} |")
total32 = [sum(count[i] for count in counts32) for i in range(3)]
total64 = [sum(count[i] for count in counts64) for i in range(3)]
lines.append(f"| all | {total32[0]:,} | | {cell(total32)} | {cell(total64)} |")
lines += ["", "Regenerate after the leg with `bash scripts/windows-figures.sh`.",
          "<!-- end of scripts/windows-figures.sh -->"]
section = "\n".join(lines) + "\n"

text = open(page).read()
pattern = re.compile(r"<!-- written by scripts/windows-figures.sh -->\n.*?"
                     r"<!-- end of scripts/windows-figures.sh -->\n", re.S)
if pattern.search(text):
    text = pattern.sub(lambda _: section, text)
else:
    at = text.index("## Damaged token data")
    text = text[:at] + section + "\n" + text[at:]
open(page, "w").write(text)
print(f"wrote {page}: {total32[0]} tests through the stand-ins")
PYTHON
