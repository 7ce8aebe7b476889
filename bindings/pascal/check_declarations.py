#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The declarations of kovrandapi.pas against kovrandapi.h and the .def file:
the 31 functions with their names, argument counts and widths, each with the
calling convention per system and bound to its own symbol; and every number
of the header with the same value in the unit.

    python3 bindings/pascal/check_declarations.py [REPOSITORY]
"""

import re
import sys
from pathlib import Path

ROOT = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]
HEADER = (ROOT / "include" / "kovrandapi.h").read_text()
DEF = (ROOT / "src" / "api" / "kovrandapi.def").read_text()
UNIT = (ROOT / "bindings" / "pascal" / "kovrandapi.pas").read_text()
CONVENTION = "{$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}"


def c_kind(text: str) -> str:
    text = text.strip()
    if "*" in text or text == "KOVR_CONTEXT":
        return "ptr"
    return {"KOVR_STATUS": "u32", "uint32_t": "u32", "int32_t": "i32"}[text]


def pascal_kind(text: str) -> str:
    text = text.strip()
    if text in ("Int32",):
        return "i32"
    if text in ("UInt32", "KOVR_STATUS"):
        return "u32"
    if text in ("Pointer", "KOVR_CONTEXT", "PAnsiChar") or re.fullmatch(r"P\w+", text):
        return "ptr"
    raise SystemExit(f"FAIL: a Pascal type of no known width: {text}")


header = {}
for match in re.finditer(r"^KOVR_API ([^\n]+?)\s*KOVR_CALL\s+(\w+)\s*\(([^)]*)\);", HEADER, re.M):
    arguments = " ".join(match.group(3).split())
    kinds = [c_kind(match.group(1))]
    if arguments != "void":
        kinds += [c_kind(re.sub(r"\w+$", "", argument)) for argument in arguments.split(",")]
    header[match.group(2)] = kinds

unit = {}
failures = []
pattern = re.compile(r"^function (\w+)(?:\(([^)]*)\))?: (\w+);\n  (.+?); external KovrandLibrary name '(\w+)';", re.M)
for match in pattern.finditer(UNIT):
    name, arguments, result, convention, symbol = match.groups()
    kinds = [pascal_kind(result)]
    for group in (arguments or "").split(";"):
        if group.strip():
            names, kind = group.rsplit(":", 1)
            kinds += [pascal_kind(kind)] * len(names.split(","))
    unit[name] = kinds
    if convention != CONVENTION:
        failures.append(f"{name}: calling convention {convention}")
    if symbol != name:
        failures.append(f"{name}: bound to {symbol}")

defined = {m.group(1): int(m.group(3)) for m in re.finditer(r"^\s+(\w+) = (\w+)@(\d+)\s*$", DEF, re.M)}
if len(header) != 31:
    failures.append(f"the header declares {len(header)} functions, not 31")
if set(unit) != set(header):
    failures.append(f"functions differ: unit only {sorted(set(unit) - set(header))}, "
                    f"header only {sorted(set(header) - set(unit))}")
if set(defined) != set(header):
    failures.append(f"the .def lists other functions: {sorted(set(defined) ^ set(header))}")
for name, kinds in header.items():
    if name in unit and unit[name] != kinds:
        failures.append(f"{name}: unit {unit[name]}, header {kinds}")
    if name in defined and defined[name] != 4 * (len(kinds) - 1):
        failures.append(f"{name}: .def {defined[name]} bytes for {len(kinds) - 1} arguments")

numbers = {m.group(1): int(m.group(2), 0)
           for m in re.finditer(r"^#define (\w+) (0x[0-9A-Fa-f]+|\d+)u?\b", HEADER, re.M)}
constants = {}
for m in re.finditer(r"^  (\w+) = (?:KOVR_STATUS\()?(\$[0-9A-F]+|\d+)\)?;", UNIT, re.M):
    constants[m.group(1)] = int(m.group(2).replace("$", "0x"), 0)
for name, value in numbers.items():
    if constants.get(name) != value:
        failures.append(f"{name}: unit {constants.get(name)}, header {value}")

for failure in failures:
    print("FAIL:", failure)
print(f"pascal declarations: {len(unit)} functions and {len(numbers)} numbers checked against the header "
      f"and the .def, {len(failures)} differences")
sys.exit(1 if failures else 0)
