# SPDX-License-Identifier: BSD-2-Clause
"""The status table equals the C side's, and each code raises its family."""

import re

import pytest

import kovrand
from conftest import REPOSITORY


def header_codes() -> dict:
    """Every status code that kovrandapi.h defines, by name."""
    text = (REPOSITORY / "include" / "kovrandapi.h").read_text()
    return {name: int(value, 0) for name, value in
            re.findall(r"#define ((?:KOVR_OK|KOVR_E_\w+|TOKEN_E_\w+))\s+(\w+?)u?\b", text)}


def c_table() -> dict:
    """The status names and meanings of the C side: code -> (name, meaning)."""
    text = (REPOSITORY / "tools" / "kovr" / "status_names.cpp").read_text()
    rows = re.findall(r'KOVR_STATUS_ROW\((\w+),\s*"((?:[^"]|"\s*")*)"\)', text, re.S)
    codes = header_codes()
    return {codes[name]: (name, re.sub(r'"\s*"', "", meaning)) for name, meaning in rows}


def test_table_equals_the_c_table() -> None:
    table = c_table()
    assert len(table) == len(header_codes()) == len(kovrand.STATUSES)
    assert {row.code: (row.name, row.meaning) for row in kovrand.STATUSES} == table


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
