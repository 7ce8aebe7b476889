# SPDX-License-Identifier: BSD-2-Clause
"""Where the library is looked for, what is refused when loading it, and the
declared exports against the C header and the Windows export list."""

import ctypes
import re
import sysconfig
from pathlib import Path

import pytest

import kovrand
from kovrand import _library
from conftest import REPOSITORY

HERE = Path("/pkg/kovrand")
FOLDERS = [Path("/opt/kovrand/lib"), Path("/usr/lib")]
WINDOWS_FOLDERS = [Path("/opt/kovrand/bin")]


@pytest.mark.parametrize("windows, virtual, expected", [
    (False, False, ["/pkg/kovrand/libkovrandapi.so.1", "/opt/kovrand/lib/libkovrandapi.so.1",
                    "/usr/lib/libkovrandapi.so.1", "libkovrandapi.so.1"]),
    (False, True, ["/pkg/kovrand/kovrand-virtual/libkovrandapi.so.1",
                   "/opt/kovrand/lib/kovrand-virtual/libkovrandapi.so.1",
                   "/usr/lib/kovrand-virtual/libkovrandapi.so.1"]),
    # PATH is searched through find_library, which ctypes' own loading skips.
    (True, False, ["/pkg/kovrand/KOVRANDAPI.dll", "C:/kovrand/bin/KOVRANDAPI.dll", "KOVRANDAPI.dll"]),
    # Installed, the DLL is in bin/ and the virtual edition in lib/.
    (True, True, ["/pkg/kovrand/kovrand-virtual/KOVRANDAPI.dll",
                  "/opt/kovrand/bin/kovrand-virtual/KOVRANDAPI.dll",
                  "/opt/kovrand/lib/kovrand-virtual/KOVRANDAPI.dll"]),
])
def test_where_the_library_is_looked_for(monkeypatch, windows: bool, virtual: bool, expected) -> None:
    monkeypatch.delenv("KOVRAND_LIBRARY")
    monkeypatch.setattr(ctypes.util, "find_library",
                        lambda name: "C:/kovrand/bin/KOVRANDAPI.dll" if name == "KOVRANDAPI" else None)
    found = _library.candidates(virtual, windows, HERE, WINDOWS_FOLDERS if windows else FOLDERS)
    assert [Path(path).as_posix() if "/" in path else path for path in found] == expected


def test_kovrand_library_overrides_the_search(monkeypatch) -> None:
    monkeypatch.setenv("KOVRAND_LIBRARY", "/somewhere/lib.so")
    for virtual in (False, True):
        assert _library.candidates(virtual, False, HERE, FOLDERS) == ["/somewhere/lib.so"]


def another_library() -> str:
    """A shared library that is not kovrand's: the C maths library."""
    return str(Path("/usr/lib") / sysconfig.get_config_var("MULTIARCH") / "libm.so.6")


@pytest.mark.parametrize("which, message", [
    ("missing", "which is not a file"),
    ("not a library", "cannot load the kovrand library"),
    ("another library", "does not export kovr_CreateContext"),
])
def test_a_library_that_cannot_be_used(monkeypatch, which: str, message: str) -> None:
    path = {"missing": "/nonexistent/libkovrandapi.so.1", "not a library": __file__,
            "another library": another_library()}[which]
    monkeypatch.setenv("KOVRAND_LIBRARY", path)
    monkeypatch.setattr(_library, "_loaded", {})
    with pytest.raises(kovrand.LibraryNotFoundError) as raised:
        kovrand.md5(b"")
    assert message in str(raised.value) and raised.value.code == 255


def header_functions() -> dict:
    """name -> number of arguments, from kovrandapi.h."""
    text = (REPOSITORY / "include" / "kovrandapi.h").read_text()
    found = {}
    for name, arguments in re.findall(r"KOVR_CALL\s+(\w+)\(([^)]*)\);", text):
        found[name] = 0 if arguments.strip() == "void" else arguments.count(",") + 1
    return found


def def_file_bytes() -> dict:
    """name -> bytes of arguments of its stdcall symbol, from the .def file."""
    text = (REPOSITORY / "src" / "api" / "kovrandapi.def").read_text()
    return {name: int(size) for name, size in re.findall(r"^\s+(\w+) = \w+@(\d+)$", text, re.M)}


def test_exports_match_the_header_and_the_stdcall_names() -> None:
    declared = {name: arguments for name, (_, arguments) in _library._EXPORTS.items()}
    assert {name: len(arguments) for name, arguments in declared.items()} == header_functions()
    # Every argument is 32 bits on 32-bit Windows: a pointer, or a 32-bit int;
    # the stdcall callee pops 4 bytes per argument, as the .def names say.
    four_bytes = (ctypes.c_uint32, ctypes.c_int32, ctypes.c_void_p, ctypes.c_char_p)
    for name, arguments in declared.items():
        assert all(issubclass(kind, four_bytes) or issubclass(kind, ctypes._Pointer)
                   for kind in arguments), name
    assert {name: 4 * len(arguments) for name, arguments in declared.items()} == def_file_bytes()


def test_record_layouts() -> None:
    assert ctypes.sizeof(_library.FILE_INFO) == 44
    assert _library.FILE_INFO.bFlags.offset == 26
    assert ctypes.sizeof(_library.TOKEN_INIT_PARAMS) == 2 * ctypes.sizeof(ctypes.c_void_p) + 8


def test_package_version_is_the_project_version() -> None:
    text = (REPOSITORY / "CMakeLists.txt").read_text()
    assert kovrand.__version__ == re.search(r"project\(kovrand VERSION ([\d.]+)", text).group(1)


INSTALLED = """
import ctypes, kovrand
from kovrand import _library
virtual = kovrand.tokens(virtual=[{image!r}])
real, edition = _library.load(False), _library.load(True)
print(len(virtual), sorted(library.path for library in _library._loaded.values()))
address = lambda library: ctypes.cast(library.kovr_OpenDevice, ctypes.c_void_p).value
assert address(real) != address(edition), "one edition answers for both"
"""


@pytest.mark.parametrize("where", ["loader path", "beside the package"])
def test_both_editions_found_in_an_installed_tree(tmp_path: Path, where: str) -> None:
    import os
    import shutil
    import subprocess
    import sys

    from conftest import BUILD, PYTHON_FOLDER

    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(prefix), "--component", "runtime"],
                   check=True, capture_output=True)
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("KOVRAND_LIBRARY", "KOVRAND_VIRTUAL_TOKENS", "LD_LIBRARY_PATH")}
    if where == "loader path":
        folder = prefix / "lib"
        environment.update(PYTHONPATH=str(PYTHON_FOLDER), LD_LIBRARY_PATH=str(folder))
    else:
        # A package that ships the libraries in its own folder.
        folder = tmp_path / "site" / "kovrand"
        shutil.copytree(PYTHON_FOLDER / "kovrand", folder)
        shutil.copytree(prefix / "lib", folder, dirs_exist_ok=True, symlinks=True)
        environment.update(PYTHONPATH=str(tmp_path / "site"))
    code = INSTALLED.format(image=str(tmp_path / "new.tok"))
    result = subprocess.run([sys.executable, "-c", code], env=environment, capture_output=True,
                            text=True, timeout=60, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    # Each edition its own file although they share the SONAME: the real one
    # was loaded after the virtual one.
    expected = sorted([str(folder / "kovrand-virtual" / "libkovrandapi.so.1"),
                       str(folder / "libkovrandapi.so.1")])
    assert result.stdout.strip() == f"1 {expected}"
