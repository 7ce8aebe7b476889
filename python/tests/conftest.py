# SPDX-License-Identifier: BSD-2-Clause
"""The test rig: the virtual edition of the library built in this run, and
three virtual token images shared by the session.

A process's virtual edition shows the images named at its first use, so the
session names all of them up front: ``a`` for the ``token`` fixture (made
afresh for each test by initialising it), ``b`` for a second token and the
provisioning run, ``c`` for the example script run in its own process.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import Dict, Iterator, List

import pytest

PYTHON_FOLDER = Path(__file__).resolve().parents[1]
REPOSITORY = PYTHON_FOLDER.parent
BUILD = Path(os.environ.get("KOVRAND_BUILD", REPOSITORY / "build" / "native"))
VIRTUAL_LIBRARY = BUILD / "editions" / "virtual" / "libkovrandapi.so.1"

if not os.environ.get("KOVRAND_LIBRARY"):
    os.environ["KOVRAND_LIBRARY"] = str(VIRTUAL_LIBRARY)
if not Path(os.environ["KOVRAND_LIBRARY"]).is_file():
    raise pytest.UsageError(f"no virtual edition at {os.environ['KOVRAND_LIBRARY']}: build the "
                            "target kovrandapi_virtual (scripts/legs/15-python.sh does)")

_IMAGE_FOLDER = Path(tempfile.mkdtemp(prefix="kovrand-python-"))
IMAGES: Dict[str, Path] = {name: _IMAGE_FOLDER / f"{name}.tok" for name in ("a", "b", "c")}
os.environ["KOVRAND_VIRTUAL_TOKENS"] = os.pathsep.join(str(path) for path in IMAGES.values())

sys.path.insert(0, str(PYTHON_FOLDER))
import kovrand  # noqa: E402

PIN1, PIN2 = "1111", "22222222"


def pytest_sessionfinish(session: pytest.Session, exitstatus: int) -> None:
    shutil.rmtree(_IMAGE_FOLDER, ignore_errors=True)


def serial_of(image: str) -> str:
    """The serial of a session image's token."""
    return _serials()[image]


_serial_cache: Dict[str, str] = {}


def _serials() -> Dict[str, str]:
    if not _serial_cache:
        found = kovrand.tokens()
        assert len(found) == len(IMAGES)
        for name, info in zip(IMAGES, found):
            _serial_cache[name] = info.serial
    return _serial_cache


def fresh(token: kovrand.Token) -> kovrand.Token:
    """The token initialised with PIN1 and PIN2, its key slots empty and its
    security state 0."""
    try:
        token.initialise(PIN1, PIN2)
    except kovrand.RefusedError:
        token.verify(2, PIN2)
        token.initialise(PIN1, PIN2)
    token.verify(2, PIN2)
    for slot in range(24):
        try:
            token.delete_key(slot)
        except kovrand.KeySlotError:
            pass
    token.reset_security()
    return token


@pytest.fixture
def token() -> Iterator[kovrand.Token]:
    """Image ``a``'s token, initialised afresh and open."""
    with kovrand.open(serial_of("a")) as opened:
        yield fresh(opened)


def run_python(code: str, *arguments: str, images: List[Path]) -> subprocess.CompletedProcess:
    """Runs Python code in a process of its own that sees only these images."""
    environment = dict(os.environ)
    environment["KOVRAND_VIRTUAL_TOKENS"] = os.pathsep.join(str(path) for path in images)
    environment["PYTHONPATH"] = str(PYTHON_FOLDER)
    return subprocess.run([sys.executable, "-c", code, *arguments], env=environment,
                          capture_output=True, text=True, timeout=120)
