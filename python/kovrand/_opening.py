# SPDX-License-Identifier: BSD-2-Clause
"""Finding tokens and opening one."""

from __future__ import annotations

import ctypes
import os
from contextlib import contextmanager
from dataclasses import dataclass
from typing import Iterator, List, Optional, Sequence, Tuple, Union

from . import _library as lib
from ._files import check_id
from ._status import InUseError, NotFoundError, invalid
from ._token import Token

PathLike = Union[str, "os.PathLike[str]"]

# Open results with which the token is open: 16 and 255 mean that its file
# system did not load (a token to be initialised).
_OPEN_STATUSES = (0, 16, 255)


@dataclass(frozen=True)
class TokenInfo:
    """A token found by :func:`tokens`: its position, serial number (16
    hexadecimal digits), version (``"1.00"``) and label (None when it has
    none)."""

    index: int
    serial: str
    version: str
    label: Optional[str]


# The virtual edition reads its list of images once, at the first look for
# tokens in the process: the list it was given then (None: not yet used).
_shown_images: Optional[str] = None


@contextmanager
def _virtual_images(virtual: Optional[Sequence[PathLike]]) -> Iterator[None]:
    """``KOVRAND_VIRTUAL_TOKENS`` set to the images for the duration."""
    global _shown_images
    if virtual is None:
        if _shown_images is None and os.environ.get(lib.VIRTUAL_TOKENS_VARIABLE):
            _shown_images = os.environ[lib.VIRTUAL_TOKENS_VARIABLE]
        yield
        return
    if isinstance(virtual, (str, bytes)) or not hasattr(virtual, "__iter__"):
        raise invalid("virtual must be a list of image paths")
    paths = [os.fspath(path) for path in virtual]
    if not paths:
        raise invalid("virtual names no image")
    for path in paths:
        if not isinstance(path, str) or not path or os.pathsep in path:
            raise invalid(f"virtual: {path!r} is not an image path")
    wanted = os.pathsep.join(os.path.abspath(path) for path in paths)
    if _shown_images is not None and _shown_images != wanted:
        raise invalid(f"the virtual edition of this process shows the images {_shown_images}; "
                      f"a process uses the images named at its first use (here {wanted})")
    before = os.environ.get(lib.VIRTUAL_TOKENS_VARIABLE)
    os.environ[lib.VIRTUAL_TOKENS_VARIABLE] = wanted
    try:
        yield
    finally:
        _shown_images = wanted
        if before is None:
            del os.environ[lib.VIRTUAL_TOKENS_VARIABLE]
        else:
            os.environ[lib.VIRTUAL_TOKENS_VARIABLE] = before


def _new_context(library: lib.Library) -> int:
    context = ctypes.c_void_p()
    lib.check(library.kovr_CreateContext(ctypes.byref(context), 0, 0), "cannot create a context")
    assert context.value is not None
    return context.value


def _scan(library: lib.Library, context: int) -> Iterator[Tuple[int, int]]:
    """Opens each token in turn into the context: yields (index, open status)."""
    status = library.kovr_OpenDevice(context, 1, 0)
    index = 0
    while status in _OPEN_STATUSES:
        yield index, status
        index += 1
        status = library.kovr_OpenDevice(context, 0, 0)
    if status == 21:
        raise InUseError(21, f"the token at index {index} is held by another program")
    if status != 6:
        lib.check(status, "cannot look for tokens")


def tokens(*, virtual: Optional[Sequence[PathLike]] = None) -> List[TokenInfo]:
    """The tokens present, in the library's order.

    ``virtual``: image files of the virtual edition to list instead of real
    tokens (a missing file is a new factory token).
    """
    with _virtual_images(virtual):
        library = lib.load(lib.wants_virtual(virtual))
        context = _new_context(library)
        token = Token(library, context, 0)
        try:
            found = []
            for index, status in _scan(library, context):
                token._file_system_loaded = status == 0
                found.append(TokenInfo(index, token._read_serial(), token._read_version(),
                                       token._label_or_none()))
            return found
        finally:
            token.close()


def open(serial: Optional[str] = None, *, index: Optional[int] = None,
         virtual: Optional[Sequence[PathLike]] = None) -> "Token":
    """Opens a token: the one with this serial number, the one at this
    index, or the first one. Use it in a ``with`` block, which always closes
    the token::

        with kovrand.open(serial="0123456789ABCDEF") as token:
            token.verify(1, "1111")

    ``virtual``: image files of the virtual edition to use in place of real
    tokens (a missing file is a new factory token). Without it, the virtual
    edition is used when ``KOVRAND_VIRTUAL_TOKENS`` is set.

    Raises NotFoundError (code 6) when there is no such token, InUseError
    (code 21) when a token is held elsewhere: the library looks at every
    token to find one, and a token held open (by another program or by
    another :class:`Token` of this one) stops that look.
    """
    if serial is not None and index is not None:
        raise invalid("give a serial or an index, not both")
    wanted = _normal_serial(serial) if serial is not None else None
    if index is not None:
        check_id(index, "index", 0, 31)
    with _virtual_images(virtual):
        library = lib.load(lib.wants_virtual(virtual))
        context = _new_context(library)
        token = Token(library, context, 0)
        try:
            for position, status in _scan(library, context):
                token._file_system_loaded = status == 0
                if index is not None and position != index:
                    continue
                if wanted is not None and token._read_serial() != wanted:
                    continue
                token._opened()
                return token
        except BaseException:
            token.close()
            raise
    token.close()
    what = (f"no token with serial {wanted}" if wanted is not None else
            f"no token at index {index}" if index is not None else "no token found")
    raise NotFoundError(6, what)


def _normal_serial(serial: str) -> str:
    if not isinstance(serial, str):
        raise invalid(f"a serial is text, not {type(serial).__name__}")
    text = serial.upper()
    if len(text) != 16 or any(c not in "0123456789ABCDEF" for c in text):
        raise invalid(f"{serial!r} is not a serial number of 16 hexadecimal digits")
    return text
