# SPDX-License-Identifier: BSD-2-Clause
"""kovrand for Python: the kovrand token library through ctypes.

Find tokens, open one, and work with its PINs, directories, files, keys and
properties; or use the host cryptography alone::

    import kovrand

    for found in kovrand.tokens():
        print(found.serial, found.version, found.label)

    with kovrand.open(serial="0123456789ABCDEF") as token:
        token.verify(1, "1111")
        notes = token.cd(name="notes")
        print(notes.file(5).read())

Bytes go in and come out; PINs and keys may be ``str`` or bytes and are
wiped from the binding's buffers after each call. Every failure raises
:class:`Error` (or a subclass per family of status codes) with the
library's status ``code``, its ``name`` and its ``meaning``.

The C library is found through ``KOVRAND_LIBRARY``, beside the package or
on the loader path; ``open(virtual=[...])`` or ``KOVRAND_VIRTUAL_TOKENS``
selects its virtual edition, whose tokens are image files.
"""

from ._crypto import hmac_md5, hmac_md5_states, library_version, md5, tea
from ._files import NEVER, Directory, File, FileInfo, FileType, KeyFile, Progress
from ._status import (STATUSES, DeviceError, Error, ExistsError, InUseError, InvalidArgumentError,
                      KeySlotError, LibraryNotFoundError, NoRoomError, NotFoundError, RefusedError,
                      Status, status_of)
from ._opening import TokenInfo, open, tokens
from ._token import FreeSpace, Token
from ._version import __version__

__all__ = [
    "tokens", "open", "Token", "TokenInfo", "FreeSpace",
    "Directory", "File", "KeyFile", "FileInfo", "FileType", "NEVER", "Progress",
    "md5", "hmac_md5", "hmac_md5_states", "tea", "library_version",
    "Error", "RefusedError", "NotFoundError", "ExistsError", "NoRoomError",
    "InvalidArgumentError", "KeySlotError", "InUseError", "DeviceError", "LibraryNotFoundError",
    "Status", "STATUSES", "status_of", "__version__",
]
