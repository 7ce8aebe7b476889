# SPDX-License-Identifier: BSD-2-Clause
"""Status codes of the C library, their names and meanings, and the errors
that carry them.

The table is the one of the C header's status-text helper (a test holds the
two equal). Every failure of this package raises :class:`Error` or one of
its subclasses, one per family of codes.
"""

from __future__ import annotations

from typing import Any, Dict, NamedTuple, Type


class Status(NamedTuple):
    """One status code with its name in the C header and its meaning."""

    code: int
    name: str
    meaning: str


STATUSES = (
    Status(0, "KOVR_OK", "success"),
    Status(3, "KOVR_E_NOT_SUPPORTED", "not supported in this state or with this selector"),
    Status(4, "KOVR_E_REFUSED",
           "refused by the token, the security state, the access mode or a transfer"),
    Status(6, "KOVR_E_NO_TOKEN", "no token at the chosen position"),
    Status(8, "KOVR_E_BAD_CONTEXT", "no open token, or the token does not answer"),
    Status(9, "KOVR_E_NO_DIRECTORY", "no directory with that id, name or GUID"),
    Status(10, "KOVR_E_NO_FILE", "no such file in the current directory"),
    Status(15, "KOVR_E_EXISTS", "the file or directory already exists"),
    Status(16, "KOVR_E_NO_ROOM",
           "no room, a failed write of file-system data, or a refused key operation"),
    Status(17, "KOVR_E_INVALID_ARG", "invalid argument"),
    Status(19, "KOVR_E_BEYOND_END", "read beyond the end of the file"),
    Status(20, "KOVR_E_NO_KEY_SLOT", "the open key file has no key slot"),
    Status(21, "KOVR_E_IN_USE", "the token is held by another program"),
    Status(24, "KOVR_E_NO_NAME_RECORD", "the current directory has no name or GUID"),
    Status(25, "KOVR_E_DEVICE_TABLE",
           "the device table cannot be made, or the token refused the flag"),
    Status(32, "KOVR_E_SLOT_IN_USE", "the key slot is already in use"),
    Status(33, "KOVR_E_SLOT_EMPTY", "the key slot holds no key"),
    Status(255, "KOVR_E_CONTEXT", "no context, or the token's directory could not be loaded"),
    Status(0xA0100001, "TOKEN_E_NOT_FOUND", "the token was not found"),
    Status(0xA0100002, "TOKEN_E_NOT_OPEN", "the token is not open"),
    Status(0xA0100007, "TOKEN_E_OPEN_FAILED", "the token could not be opened"),
    Status(0xA0100008, "TOKEN_E_GET_FEATURE", "the token's reply could not be read"),
    Status(0xA0100009, "TOKEN_E_SET_FEATURE", "the request could not be sent to the token"),
    Status(0xA010000A, "TOKEN_E_INTERFACE_DETAIL", "a HID interface path could not be read"),
    Status(0xA010000C, "TOKEN_E_PREPARSED_DATA", "a HID interface description could not be read"),
    Status(0xA010000D, "TOKEN_E_CAPS", "a HID interface's capabilities could not be read"),
    Status(0xA010000E, "TOKEN_E_FREE_PREPARSED",
           "a HID interface description could not be released"),
    Status(0xA010000F, "TOKEN_E_FLUSH", "the token's input queue could not be flushed"),
    Status(0xA0100010, "TOKEN_E_DEVICE_LIST", "the list of HID interfaces could not be read"),
    Status(0xA0100011, "TOKEN_E_SERIAL_STRING", "a serial number could not be read"),
    Status(0xA0100012, "TOKEN_E_PRODUCT_STRING", "a product string could not be read"),
    Status(0xA0100013, "TOKEN_E_DETAIL_TOO_LONG", "a HID interface path is too long"),
    Status(0xA0100020, "TOKEN_E_NOT_TOKEN", "the device is not a token"),
    Status(0xA0100021, "TOKEN_E_STATUS_62", "the token rejected the request as malformed"),
    Status(0xA0100022, "TOKEN_E_STATUS_61", "the token refused the command"),
    Status(0xA010FFFF, "TOKEN_E_STATUS_UNKNOWN", "the token answered with an unknown status"),
    Status(99, "TOKEN_E_STATUS_63", "the token's PIN level is blocked"),
)

_BY_CODE: Dict[int, Status] = {status.code: status for status in STATUSES}


def status_of(code: int) -> Status:
    """The row of a code; an unknown code gets the name ``"unknown"``."""
    return _BY_CODE.get(code, Status(code, "unknown", "unknown status"))


def code_text(code: int) -> str:
    """A code as the tool writes it: transport codes in hexadecimal."""
    return f"0x{code:08X}" if code > 0xFFFF else str(code)


class Error(Exception):
    """A failure of the kovrand library or of this binding.

    ``code`` is the library's status code, ``name`` its name in the C header
    (``KOVR_E_NO_FILE``), ``meaning`` what it means, and ``doing`` what was
    being done when it happened (may be empty).
    """

    code: int
    name: str
    meaning: str
    doing: str

    def __init__(self, code: int, doing: str = "") -> None:
        row = status_of(code)
        self.code, self.name, self.meaning, self.doing = row.code, row.name, row.meaning, doing
        text = f"error {code_text(code)}: {row.meaning} ({row.name})"
        super().__init__(f"{doing}: {text}" if doing else text)

    def __reduce__(self) -> Any:
        # Errors cross process boundaries (multiprocessing) with their code.
        return (type(self), (self.code, self.doing))

    @staticmethod
    def for_status(code: int, doing: str = "") -> "Error":
        """The error of the family that ``code`` belongs to."""
        return _FAMILY.get(code, DeviceError if code > 0xFFFF else Error)(code, doing)


class RefusedError(Error, PermissionError):
    """The token refused: a security state too low, a wrong or blocked PIN,
    an access mode that forbids the transfer."""


class NotFoundError(Error, LookupError):
    """No such token, directory, file or name record."""


class ExistsError(Error):
    """The file or directory already exists."""


class NoRoomError(Error):
    """No room on the token, or a key operation of a key file refused."""


class InvalidArgumentError(Error, ValueError):
    """An argument the library or this binding does not take."""

    def __init__(self, code: int = 17, doing: str = "") -> None:
        super().__init__(code, doing)


class KeySlotError(Error):
    """A key slot that is missing, in use or empty."""


class InUseError(Error):
    """The token is held by another program."""


class DeviceError(Error):
    """The token or its context cannot be reached: no open token, a token that
    does not answer, a transfer that failed, a directory that did not load."""


class LibraryNotFoundError(DeviceError, OSError):
    """The C library cannot be found or loaded; no status code of its own
    exists, so it carries 255 (no context can be made)."""

    def __init__(self, code: int = 255, doing: str = "") -> None:
        super().__init__(code, doing)
        # The message is the search, not the meaning of 255.
        self.args = (doing,)

    def __str__(self) -> str:
        return self.doing


_FAMILY: Dict[int, Type[Error]] = {
    3: InvalidArgumentError, 17: InvalidArgumentError, 19: InvalidArgumentError,
    4: RefusedError, 0xA0100022: RefusedError, 99: RefusedError,
    6: NotFoundError, 9: NotFoundError, 10: NotFoundError, 24: NotFoundError,
    15: ExistsError,
    16: NoRoomError,
    20: KeySlotError, 32: KeySlotError, 33: KeySlotError,
    21: InUseError,
    8: DeviceError, 25: DeviceError, 255: DeviceError,
}


def invalid(doing: str) -> InvalidArgumentError:
    """An argument error found before the library was called."""
    return InvalidArgumentError(17, doing)
