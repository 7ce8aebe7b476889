# SPDX-License-Identifier: BSD-2-Clause
"""PINs and keys handed to the library in ctypes buffers that are wiped after
the call.

A ``str`` is encoded as UTF-8 (Python keeps the text itself; it cannot be
wiped from here). A ``bytearray`` is copied straight into the buffer, so a
caller that wipes its own ``bytearray`` afterwards leaves no copy behind.
"""

from __future__ import annotations

import ctypes
from contextlib import contextmanager
from typing import Iterator, Union

from ._status import invalid

Secret = Union[str, bytes, bytearray, memoryview]


class SecretBuffer:
    """The bytes of a secret, zero-terminated, in memory that is wiped."""

    def __init__(self, length: int) -> None:
        self.length = length
        self.buffer = (ctypes.c_char * (length + 1))()

    @property
    def pointer(self) -> int:
        """The buffer's address, for a ``void *`` or ``char *`` argument."""
        return ctypes.addressof(self.buffer)

    def wipe(self) -> None:
        ctypes.memset(self.buffer, 0, self.length + 1)


def _copy_in(value: Secret, what: str, text: bool) -> SecretBuffer:
    if isinstance(value, str):
        data: Union[bytes, bytearray, memoryview] = value.encode("utf-8")
    elif isinstance(value, (bytes, bytearray, memoryview)):
        data = value
    else:
        raise invalid(f"{what} must be str or bytes, not {type(value).__name__}")
    view = memoryview(data).cast("B")
    if text and 0 in view:
        raise invalid(f"{what} cannot hold a zero byte")
    secret = SecretBuffer(len(view))
    if len(view):
        if view.readonly:
            source = data if isinstance(data, bytes) else view.tobytes()
            ctypes.memmove(secret.buffer, source, len(view))
        else:
            ctypes.memmove(secret.buffer, (ctypes.c_char * len(view)).from_buffer(view), len(view))
    view.release()
    return secret


@contextmanager
def secret_buffer(value: Secret, what: str, *, text: bool = False) -> Iterator[SecretBuffer]:
    """The secret in a wiped buffer for the duration of the ``with``.

    ``text``: the library takes it as zero-terminated text, so a zero byte
    inside is refused.
    """
    secret = _copy_in(value, what, text)
    try:
        yield secret
    finally:
        secret.wipe()
