# SPDX-License-Identifier: BSD-2-Clause
"""The status table equals the C header's status-text helper, and each code
raises its family."""

import re
import subprocess

import pytest

import kovrand
from conftest import REPOSITORY

# Prints the helper's table and what its two functions say for each code.
PROGRAM = r"""
#include <stdio.h>
#include "kovrandapi_status.h"
#define ROW(code, meaning) \
    printf("%lu\t%s\t%s\t%s\t%s\n", (unsigned long)(code), #code, meaning, KOVR_StatusName(code), \
           KOVR_StatusMeaning(code));
int main(void)
{
    KOVR_STATUS_TABLE(ROW)
    return KOVR_StatusName(12345u) == NULL && KOVR_StatusMeaning(12345u) == NULL ? 0 : 1;
}
"""


def header_codes() -> dict:
    """Every status code that kovrandapi.h defines, by name."""
    text = (REPOSITORY / "include" / "kovrandapi.h").read_text()
    return {name: int(value, 0) for name, value in
            re.findall(r"#define ((?:KOVR_OK|KOVR_E_\w+|TOKEN_E_\w+))\s+(\w+?)u?\b", text)}


@pytest.fixture(scope="module")
def c_table(tmp_path_factory) -> dict:
    """code -> (name, meaning), as the compiled header helper gives them."""
    folder = tmp_path_factory.mktemp("status")
    (folder / "table.c").write_text(PROGRAM)
    subprocess.run(["cc", "-std=c99", "-Wall", "-Werror", "-I", str(REPOSITORY / "include"),
                    "-o", str(folder / "table"), str(folder / "table.c")], check=True)
    output = subprocess.run([str(folder / "table")], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in output.splitlines():
        code, name, meaning, named, means = line.split("\t")
        assert (named, means) == (name, meaning)
        table[int(code)] = (name, meaning)
    return table


def test_table_equals_the_header_helper(c_table: dict) -> None:
    assert len(c_table) == len(header_codes()) == len(kovrand.STATUSES)
    assert {row.code: (row.name, row.meaning) for row in kovrand.STATUSES} == c_table


@pytest.mark.parametrize("code, family", [
    (3, kovrand.InvalidArgumentError), (17, kovrand.InvalidArgumentError),
    (19, kovrand.InvalidArgumentError),
    (4, kovrand.RefusedError), (0xA0100022, kovrand.RefusedError), (99, kovrand.RefusedError),
    (6, kovrand.NotFoundError), (9, kovrand.NotFoundError), (10, kovrand.NotFoundError),
    (24, kovrand.NotFoundError),
    (15, kovrand.ExistsError), (16, kovrand.NoRoomError),
    (20, kovrand.KeySlotError), (32, kovrand.KeySlotError), (33, kovrand.KeySlotError),
    (21, kovrand.InUseError),
    (8, kovrand.DeviceError), (25, kovrand.DeviceError), (255, kovrand.DeviceError),
    (0xA0100008, kovrand.DeviceError), (0xA0100021, kovrand.DeviceError),
    (12345, kovrand.Error),
])
def test_each_code_raises_its_family(code: int, family: type) -> None:
    error = kovrand.Error.for_status(code, "doing it")
    assert type(error) is family
    row = kovrand.status_of(code)
    assert (error.code, error.name, error.meaning) == (code, row.name, row.meaning)
    text = f"0x{code:08X}" if code > 0xFFFF else str(code)
    assert str(error) == f"doing it: error {text}: {row.meaning} ({row.name})"
