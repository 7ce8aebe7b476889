# SPDX-License-Identifier: BSD-2-Clause
"""Finding and loading the kovrand C library, with every export declared.

The library is looked for, in this order:

1. the file named by the environment variable ``KOVRAND_LIBRARY``;
2. beside this package (a copy shipped inside the package folder);
3. on the system loader's path (``libkovrandapi.so.1`` on Linux,
   ``KOVRANDAPI.dll`` on Windows, where ``PATH`` is searched as well); the
   folders of ``LD_LIBRARY_PATH`` and the usual library folders are tried
   by full path first.

The virtual edition (the same exports, with virtual tokens held in image
files) is chosen with ``kovrand.open(virtual=[...])`` or by setting
``KOVRAND_VIRTUAL_TOKENS``; it is looked for in a ``kovrand-virtual`` folder
beside the package and then beside each folder of the loader path, the
layout in which it is installed (on Windows also in ``..\\lib\\kovrand-virtual``
beside a folder of ``PATH``, as the DLL is installed in ``bin``).
``KOVRAND_LIBRARY`` overrides both.

On Windows the exports use the standard calling convention, so the DLL is
loaded with :class:`ctypes.WinDLL` (which is stdcall on 32-bit Windows and
the one convention of 64-bit Windows); on Linux with :class:`ctypes.CDLL`.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import sysconfig
import threading
from pathlib import Path
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

from ._status import Error, LibraryNotFoundError

LIBRARY_VARIABLE = "KOVRAND_LIBRARY"
VIRTUAL_TOKENS_VARIABLE = "KOVRAND_VIRTUAL_TOKENS"
VIRTUAL_FOLDER = "kovrand-virtual"

_IS_WINDOWS = sys.platform == "win32"


class FILE_INFO(ctypes.Structure):
    """The 44-byte file-information record of the C API."""

    _pack_ = 1
    _fields_ = [
        ("bId", ctypes.c_uint8),
        ("abReserved1", ctypes.c_uint8 * 7),
        ("wSize", ctypes.c_uint16),
        ("bType", ctypes.c_uint8),
        ("bReadLevel", ctypes.c_uint8),
        ("bWriteLevel", ctypes.c_uint8),
        ("abReserved2", ctypes.c_uint8 * 13),
        ("bFlags", ctypes.c_uint8),
        ("abReserved3", ctypes.c_uint8 * 17),
    ]


class TOKEN_INIT_PARAMS(ctypes.Structure):
    """The record of the initialisation property: two PIN texts, two counts."""

    _fields_ = [
        ("szCode1", ctypes.c_char_p),
        ("szCode2", ctypes.c_char_p),
        ("iCount1", ctypes.c_int32),
        ("iCount2", ctypes.c_int32),
    ]


assert ctypes.sizeof(FILE_INFO) == 44

_u32 = ctypes.c_uint32
_i32 = ctypes.c_int32
_ptr = ctypes.c_void_p
_ctx = ctypes.c_void_p

# name: (result type, argument types), as kovrandapi.h declares them.
_EXPORTS: Dict[str, Tuple[Any, List[Any]]] = {
    "kovr_CreateContext": (_u32, [ctypes.POINTER(_ctx), _i32, _i32]),
    "kovr_DeleteContext": (_u32, [_ctx]),
    "kovr_OpenDevice": (_u32, [_ctx, _i32, _i32]),
    "kovr_CloseDevice": (_u32, [_ctx]),
    "kovr_Cleanup": (_u32, [_ctx, _i32]),
    "kovr_GetLibVersion": (_u32, []),
    "kovr_CreateDir": (_u32, [_ctx, _u32, ctypes.c_char_p, _ptr, ctypes.POINTER(FILE_INFO), _u32]),
    "kovr_DeleteDir": (_u32, [_ctx, _u32, _u32, _ptr]),
    "kovr_ChangeDir": (_u32, [_ctx, _u32, _u32, _ptr]),
    "kovr_Directory": (_u32, [_ctx, _i32, _u32, ctypes.POINTER(FILE_INFO), _u32]),
    "kovr_GetCurrentDir": (_u32, [_ctx, _i32, ctypes.POINTER(ctypes.c_uint8), _u32, _u32]),
    "kovr_CreateFile": (_u32, [_ctx, _i32, ctypes.POINTER(FILE_INFO), _u32]),
    "kovr_DeleteFile": (_u32, [_ctx, _i32, _u32]),
    "kovr_GetFileInfo": (_u32, [_ctx, _i32, _u32, _u32, ctypes.POINTER(FILE_INFO), _u32]),
    "kovr_OpenFile": (_u32, [_ctx, _u32, _u32, ctypes.POINTER(FILE_INFO), _u32]),
    "kovr_Read": (_u32, [_ctx, _i32, _u32, _ptr, _u32, ctypes.POINTER(ctypes.c_uint16)]),
    "kovr_Write": (_u32, [_ctx, _i32, _u32, _ptr, _u32, ctypes.POINTER(ctypes.c_uint16)]),
    "kovr_CloseFile": (_u32, [_ctx]),
    "kovr_Verify": (_u32, [_ctx, _i32, _ptr, _i32]),
    "kovr_ChangeCode": (_u32, [_ctx, _i32, _ptr, _i32]),
    "kovr_ResetSecurityState": (_u32, [_ctx, _i32]),
    "kovr_GenRandom": (_u32, [_ctx, _i32, _ptr, _u32]),
    "kovr_HashToken": (_u32, [_ctx, _i32, _u32, _ptr, _u32, _ptr, _i32, ctypes.POINTER(_u32)]),
    "kovr_MD5_HMAC": (_u32, [_ctx, _u32, _u32, _ptr, _u32, _ptr]),
    "kovr_TEA_KeyMgr": (_u32, [_ctx, _i32, _u32, _u32, _u32, _ptr]),
    "MD5_Hash": (_ptr, [_ptr, _u32, _ptr]),
    "MD5_HMAC": (_ptr, [_ptr, _u32, _ptr, _u32, _ptr, _ptr, _ptr]),
    "TEA": (_u32, [_i32, _ptr, _u32, _ptr, ctypes.POINTER(_i32), _ptr, ctypes.POINTER(_u32)]),
    "kovr_TEA": (_u32, [_ctx, _i32, _u32, _ptr, ctypes.POINTER(_i32), _ptr, ctypes.POINTER(_u32)]),
    "kovr_GetProperty": (_u32, [_ctx, _i32, _i32, _ptr, _u32]),
    "kovr_SetProperty": (_u32, [_ctx, _i32, _i32, _ptr, _u32]),
}

assert len(_EXPORTS) == 31


def library_file_name(windows: bool = _IS_WINDOWS) -> str:
    """The file name of the library on this (or the other) system."""
    return "KOVRANDAPI.dll" if windows else "libkovrandapi.so.1"


class Library:
    """One loaded edition of the C library, its exports typed.

    Each export is an attribute of the same name, for example
    ``library.kovr_OpenDevice(context, 1, 0)``.
    """

    def __init__(self, path: str, loader: Callable[[str], Any]) -> None:
        self.path = path
        try:
            self._dll = loader(path)
        except OSError as error:
            raise LibraryNotFoundError(doing=f"cannot load the kovrand library {path}: {error}") from None
        for name, (result, arguments) in _EXPORTS.items():
            try:
                function = getattr(self._dll, name)
            except AttributeError:
                raise LibraryNotFoundError(doing=f"{path} does not export {name}: not a kovrand library") from None
            function.restype = result
            function.argtypes = arguments
            setattr(self, name, function)

    def __getattr__(self, name: str) -> Any:
        # Only reached for names that are not exports (the exports are set
        # in __init__); keeps type checkers content with library.kovr_X.
        raise AttributeError(name)


def _loader(windows: bool) -> Callable[[str], Any]:
    if windows:
        return ctypes.WinDLL  # type: ignore[attr-defined, no-any-return]
    return ctypes.CDLL


def _loader_path_folders() -> List[Path]:
    """The folders a system loader searches, as far as they can be known."""
    variable = "PATH" if _IS_WINDOWS else "LD_LIBRARY_PATH"
    folders = [Path(part) for part in os.environ.get(variable, "").split(os.pathsep) if part]
    if not _IS_WINDOWS:
        prefixes = [Path(sys.prefix), Path("/usr/local"), Path("/usr")]
        multiarch = sysconfig.get_config_var("MULTIARCH")
        for prefix in prefixes:
            if multiarch:
                folders.append(prefix / "lib" / str(multiarch))
            folders.extend([prefix / "lib64", prefix / "lib"])
    return folders


def candidates(virtual: bool, windows: bool = _IS_WINDOWS,
               package_folder: Optional[Path] = None,
               folders: Optional[Sequence[Path]] = None) -> List[str]:
    """Where the library is looked for, first to last (see the module text).

    A bare file name at the end means "ask the system loader".
    """
    name = library_file_name(windows)
    explicit = os.environ.get(LIBRARY_VARIABLE)
    if explicit:
        return [explicit]
    here = package_folder if package_folder is not None else Path(__file__).resolve().parent
    search = list(folders) if folders is not None else _loader_path_folders()
    if virtual:
        found = [here / VIRTUAL_FOLDER / name]
        for folder in search:
            found.append(folder / VIRTUAL_FOLDER / name)
            if windows:
                # Installed, the DLL is in bin/ and the virtual edition in lib/.
                found.append(folder.parent / "lib" / VIRTUAL_FOLDER / name)
        return [str(path) for path in found]
    # Full paths first: a bare name would be answered by an edition already
    # loaded under the same SONAME (or module name), the virtual one too.
    result = [str(here / name)]
    if not windows:
        result.extend(str(folder / name) for folder in search)
    if windows:
        # ctypes does not search PATH for a bare DLL name; find_library does.
        located = ctypes.util.find_library("KOVRANDAPI")
        if located:
            result.append(located)
    result.append(name)
    return result


_lock = threading.Lock()
_loaded: Dict[bool, Library] = {}


def wants_virtual(virtual: Optional[Sequence[Any]]) -> bool:
    """Whether a call asks for the virtual edition."""
    return virtual is not None or bool(os.environ.get(VIRTUAL_TOKENS_VARIABLE))


def load(virtual: bool = False) -> Library:
    """The edition of the library asked for, loaded once per process."""
    with _lock:
        # KOVRAND_LIBRARY names one file for both questions.
        key = virtual and not os.environ.get(LIBRARY_VARIABLE)
        if key in _loaded:
            return _loaded[key]
        tried = candidates(virtual)
        explicit = os.environ.get(LIBRARY_VARIABLE)
        if explicit and not Path(explicit).is_file():
            raise LibraryNotFoundError(doing=f"{LIBRARY_VARIABLE} names {explicit}, which is not a file")
        loader = _loader(_IS_WINDOWS)
        for path in tried:
            bare = os.sep not in path and "/" not in path
            if not bare and not Path(path).is_file():
                continue
            try:
                library = Library(path, loader)
            except LibraryNotFoundError:
                # A file that is there but does not load is reported as it
                # is; a bare name that the loader does not know is not there.
                if not bare:
                    raise
                continue
            _loaded[key] = library
            return library
        what = "the virtual edition of the kovrand library" if virtual else "the kovrand library"
        raise LibraryNotFoundError(
            doing=f"cannot find {what}; looked for: {', '.join(tried)} "
            f"(set {LIBRARY_VARIABLE} to the library's path)")


def check(status: int, doing: str = "") -> None:
    """Raises the error of a status other than 0."""
    if status != 0:
        raise Error.for_status(status, doing)
