# SPDX-License-Identifier: BSD-2-Clause
"""Directories and files of an open token, as objects.

Each object remembers the directory it lives in: its operations enter that
directory for the call and put the directory that was current back
afterwards, so objects stay usable whatever ``Token.cd`` does in between.
"""

from __future__ import annotations

import ctypes
import enum
import uuid
from dataclasses import dataclass
from typing import TYPE_CHECKING, Callable, Iterator, List, Optional, Union

from . import _library as lib
from ._secret import SecretBuffer, secret_buffer
from ._status import Error, NotFoundError, RefusedError, invalid

if TYPE_CHECKING:
    from ._token import Token

#: The access level that no security state reaches.
NEVER = 7

KEY_SIZE = 16

_OPEN_READ_ONLY = 0x10
_OPEN_WRITE_ONLY = 0x20
_UNIT_SIZE = 16
_UNITS_PER_RUN = 4

#: ``progress(done, total)``, called as a long transfer goes on.
Progress = Callable[[int, int], None]
FileRef = Union[int, "File"]


class FileType(enum.IntEnum):
    """What a listing entry or file is."""

    ROOT = 0
    DIRECTORY = 1
    DATA = 2
    KEY = 4


@dataclass(frozen=True)
class FileInfo:
    """What the token reports about a file (the C ``FILE_INFO`` record).

    ``size`` is the data size (16 for a key file). Levels are 0, 1, 2 or
    :data:`NEVER`; a key file reports :data:`NEVER` for both.
    """

    id: int
    type: FileType
    size: int
    read_level: int
    write_level: int

    @property
    def is_key(self) -> bool:
        """Whether this is a key file."""
        return self.type == FileType.KEY

    @staticmethod
    def from_record(record: lib.FILE_INFO) -> "FileInfo":
        """The information of a C ``FILE_INFO`` record."""
        try:
            kind = FileType(record.bType)
        except ValueError:
            raise Error(4, f"the token reports file 0x{record.bId:02X} with unknown type {record.bType}") from None
        return FileInfo(record.bId, kind, record.wSize, record.bReadLevel, record.bWriteLevel)


def check_id(value: int, what: str, low: int = 0, high: int = 255) -> int:
    """An id or number in range, or InvalidArgumentError."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise invalid(f"{what} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise invalid(f"{what} {value} is not in {low}..{high}")
    return value


def check_level(value: int, what: str) -> int:
    """An access level for a new file: 0, 1 or 2."""
    return check_id(value, what, 0, 2)


def as_bytes(data: Union[bytes, bytearray, memoryview], what: str) -> bytes:
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise invalid(f"{what} must be bytes, not {type(data).__name__}")
    return bytes(data)


def _run_end(start: int, end: int) -> int:
    # Runs end on a unit boundary of the file's chain (its data begin 2 bytes
    # into the first unit), so no unit is rewritten twice.
    position = start + 2 + _UNITS_PER_RUN * _UNIT_SIZE
    return min(position - position % _UNIT_SIZE - 2, end)


class File:
    """A data file of a directory: ``read``, ``write``, ``info``, ``delete``."""

    def __init__(self, token: "Token", dir_id: int, info: FileInfo) -> None:
        self._token = token
        self.dir_id = dir_id
        self.id = info.id
        self._info = info

    def __repr__(self) -> str:
        return f"<kovrand.{type(self).__name__} 0x{self.id:02X} in directory 0x{self.dir_id:02X}, {self._info.size} bytes>"

    def __eq__(self, other: object) -> bool:
        return (isinstance(other, File) and other._token is self._token and
                (other.dir_id, other.id) == (self.dir_id, self.id))

    def __hash__(self) -> int:
        return hash((id(self._token), self.dir_id, self.id))

    @property
    def info(self) -> FileInfo:
        """The file's information, read afresh from the token."""
        with self._token._in_dir(self.dir_id):
            self._info = self._token._file_info(self.id)
            self._token._close_file()
        return self._info

    @property
    def size(self) -> int:
        """The file's data size in bytes (fixed at creation)."""
        return self._info.size

    def _open(self, flags: int) -> FileInfo:
        record = lib.FILE_INFO()
        self._token._call("kovr_OpenFile", flags, self.id, ctypes.byref(record), ctypes.sizeof(record),
                          doing=f"cannot open file 0x{self.id:02X}")
        self._info = FileInfo.from_record(record)
        return self._info

    def read(self, length: Optional[int] = None, offset: int = 0) -> bytes:
        """``length`` bytes at ``offset`` (to the end of the file by default).

        Reading beyond the end raises InvalidArgumentError (code 19); a file
        whose read level is above the security state raises RefusedError.
        """
        check_id(offset, "offset", 0, 0xFFFF)
        doing = f"cannot read file 0x{self.id:02X}"
        with self._token._in_dir(self.dir_id):
            info = self._open(_OPEN_READ_ONLY)
            try:
                if length is None:
                    if offset > info.size:
                        raise Error.for_status(19, doing)
                    length = info.size - offset
                check_id(length, "length", 0, 0xFFFF)
                buffer = (ctypes.c_uint8 * max(length, 1))()
                done = ctypes.c_uint16(0)
                if length:
                    self._token._call("kovr_Read", 0, offset, buffer, length, ctypes.byref(done),
                                      doing=doing + _level_hint("read", info.read_level))
                return bytes(buffer[:length])
            finally:
                self._token._close_file()

    def write(self, data: Union[bytes, bytearray, memoryview], offset: int = 0, *,
              progress: Optional[Progress] = None) -> None:
        """Writes ``data`` at ``offset``; the file's size does not change.

        The data go in one call of the library, which rewrites each memory
        area of the token once. With ``progress``, they go in pieces of a
        few units instead, and ``progress(done, total)`` is called after
        each piece (more rewrites, and a failure can leave the pieces
        before it written).
        """
        payload = as_bytes(data, "data")
        check_id(offset, "offset", 0, 0xFFFF)
        doing = f"cannot write file 0x{self.id:02X}"
        with self._token._in_dir(self.dir_id):
            info = self._open(_OPEN_WRITE_ONLY)
            try:
                if offset + len(payload) > info.size:
                    raise invalid(f"{doing}: {len(payload)} bytes at offset {offset} do not fit in "
                                  f"its {info.size} bytes")
                doing += _level_hint("write", info.write_level)
                if progress is None:
                    if payload:
                        self._write_piece(offset, payload, doing)
                    return
                done = 0
                while done < len(payload):
                    end = _run_end(offset + done, offset + len(payload)) - offset
                    self._write_piece(offset + done, payload[done:end], doing)
                    done = end
                    if progress is not None:
                        progress(done, len(payload))
            finally:
                self._token._close_file()

    def _write_piece(self, offset: int, piece: bytes, doing: str) -> None:
        written = ctypes.c_uint16(0)
        self._token._call("kovr_Write", 0, offset, piece, len(piece), ctypes.byref(written), doing=doing)

    def delete(self) -> None:
        """Deletes the file (a key file's key goes with it)."""
        with self._token._in_dir(self.dir_id):
            self._token._call("kovr_DeleteFile", 0, self.id, doing=f"cannot delete file 0x{self.id:02X}")


class KeyFile(File):
    """A key file: 16 key bytes held in a token key slot, never read back.

    Two key files holding a key's inner and outer HMAC states let the token
    compute that key's HMAC-MD5 (see ``Token.store_hmac_key``).
    """

    def read(self, length: Optional[int] = None, offset: int = 0) -> bytes:
        """Always refused: a key file's key never leaves the token."""
        raise RefusedError(4, f"cannot read key file 0x{self.id:02X}: its key never leaves the token")

    def write(self, data: Union[bytes, bytearray, memoryview], offset: int = 0, *,
              progress: Optional[Progress] = None) -> None:
        """Stores a 16-byte key (the buffer is wiped after the call)."""
        if offset != 0:
            raise invalid(f"key file 0x{self.id:02X} takes its 16 key bytes at offset 0")
        if isinstance(data, str):
            raise invalid(f"key file 0x{self.id:02X} takes {KEY_SIZE} key bytes, not str")
        with secret_buffer(data, "a key") as key:
            if key.length != KEY_SIZE:
                raise invalid(f"key file 0x{self.id:02X} takes exactly {KEY_SIZE} key bytes")
            self.store_key(key)
        if progress is not None:
            progress(KEY_SIZE, KEY_SIZE)

    def store_key(self, key: SecretBuffer) -> None:
        """Stores the 16 key bytes of a secret buffer (see write)."""
        with self._token._in_dir(self.dir_id):
            self._open(_OPEN_WRITE_ONLY)
            try:
                written = ctypes.c_uint16(0)
                self._token._call("kovr_Write", 0, 0, key.pointer, KEY_SIZE, ctypes.byref(written),
                                  doing=f"cannot write key file 0x{self.id:02X}")
            finally:
                self._token._close_file()

    def hmac(self, second: FileRef, message: Union[bytes, bytearray, memoryview]) -> bytes:
        """The token's HMAC-MD5 of ``message`` with this key file (the inner
        state) open and ``second`` (the outer state) named; both in this
        file's directory."""
        message_bytes = token_message(message)
        second_id = file_id(second)
        digest = (ctypes.c_uint8 * 16)()
        length = ctypes.c_uint32(0)
        with self._token._in_dir(self.dir_id):
            self._open(0)
            try:
                self._token._call("kovr_HashToken", 1, second_id, message_bytes, len(message_bytes),
                                  digest, 0, ctypes.byref(length),
                                  doing=f"the token cannot compute the HMAC with key files "
                                        f"0x{self.id:02X} and 0x{second_id:02X}")
            finally:
                self._token._close_file()
        return bytes(digest)


#: The most a token keyed-hash command carries.
MAX_TOKEN_MESSAGE = 55


def token_message(message: Union[bytes, bytearray, memoryview]) -> bytes:
    """A message for the token's keyed hash, checked for length."""
    data = as_bytes(message, "message")
    if len(data) > MAX_TOKEN_MESSAGE:
        raise invalid(f"the token hashes messages of at most {MAX_TOKEN_MESSAGE} bytes (this one has {len(data)})")
    return data


def file_id(ref: FileRef) -> int:
    """The id of a file given as an id or as a File."""
    if isinstance(ref, File):
        return ref.id
    return check_id(ref, "file id")


def _level_hint(which: str, level: int) -> str:
    if level in (1, 2):
        return f" (its {which} level is {level}: verify the level-{level} PIN first)"
    return ""


class Directory:
    """A directory of the token: the root (id 0) or one under it.

    ``name`` and ``guid`` are what the root's name file records for it (a
    directory carries one of them, or none).
    """

    def __init__(self, token: "Token", dir_id: int) -> None:
        self._token = token
        self.id = dir_id

    def __repr__(self) -> str:
        return "<kovrand.Directory root>" if self.id == 0 else f"<kovrand.Directory 0x{self.id:02X}>"

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Directory) and other._token is self._token and other.id == self.id

    def __hash__(self) -> int:
        return hash((id(self._token), self.id))

    @property
    def is_root(self) -> bool:
        """Whether this is the root directory."""
        return self.id == 0

    @property
    def name(self) -> Optional[str]:
        """The recorded name, or None."""
        name, _ = self._token._naming(self.id)
        return name

    @property
    def guid(self) -> Optional[uuid.UUID]:
        """The recorded GUID, or None."""
        _, guid = self._token._naming(self.id)
        return guid

    def cd(self) -> "Directory":
        """Makes this the token's current directory."""
        self._token._change_dir(self.id)
        return self

    def entries(self) -> List[Union["Directory", File]]:
        """The directory's entries: in the root its directories, then its
        files (the two system files, the name file 0xFF and the label file
        0xFE, included); in a directory its files."""
        result: List[Union[Directory, File]] = []
        with self._token._in_dir(self.id):
            for info in self._token._listing():
                if info.type == FileType.ROOT:
                    continue
                if info.type == FileType.DIRECTORY:
                    result.append(Directory(self._token, info.id))
                else:
                    result.append(make_file(self._token, self.id, info))
        return result

    def __iter__(self) -> Iterator[Union["Directory", File]]:
        return iter(self.entries())

    def files(self) -> List[File]:
        """The directory's files (data and key files)."""
        return [entry for entry in self.entries() if isinstance(entry, File)]

    def directories(self) -> List["Directory"]:
        """The directories under the root (empty for any other directory)."""
        return [entry for entry in self.entries() if isinstance(entry, Directory)]

    def file(self, ref: FileRef) -> File:
        """The file with this id; NotFoundError (code 10) when there is none."""
        number = file_id(ref)
        with self._token._in_dir(self.id):
            info = self._token._file_info(number)
            self._token._close_file()
        return make_file(self._token, self.id, info)

    def create_file(self, id: int, size: int, *, read_level: int = 0, write_level: int = 0) -> File:
        """A new data file of ``size`` bytes (filled with 0xFF).

        Levels are 0 (always), 1 or 2 (that PIN verified); creating a file
        needs a security state of at least its higher level. A file with a
        level above 0 for both reading and writing lives in the protected
        pool, any other in the open pool.
        """
        check_id(id, "file id")
        check_id(size, "size", 1, 0xFFFF)
        record = lib.FILE_INFO()
        record.bId, record.wSize, record.bType = id, size, FileType.DATA
        record.bReadLevel = check_level(read_level, "read level")
        record.bWriteLevel = check_level(write_level, "write level")
        return self._create(record)

    def create_key_file(self, id: int) -> KeyFile:
        """A new key file (a zero key in a free token key slot)."""
        check_id(id, "file id")
        record = lib.FILE_INFO()
        record.bId, record.wSize, record.bType = id, KEY_SIZE, FileType.KEY
        created = self._create(record)
        assert isinstance(created, KeyFile)
        return created

    def _create(self, record: lib.FILE_INFO) -> File:
        with self._token._in_dir(self.id):
            self._token._call("kovr_CreateFile", 0, ctypes.byref(record), ctypes.sizeof(record),
                              doing=f"cannot create file 0x{record.bId:02X}")
            self._token._close_file()
            info = self._token._file_info(record.bId)
            self._token._close_file()
        return make_file(self._token, self.id, info)

    def delete_file(self, ref: FileRef) -> None:
        """Deletes a file of this directory."""
        number = file_id(ref)
        with self._token._in_dir(self.id):
            self._token._call("kovr_DeleteFile", 0, number, doing=f"cannot delete file 0x{number:02X}")

    def delete(self) -> None:
        """Deletes this directory with its files; the root cannot be deleted."""
        if self.id == 0:
            raise invalid("the root cannot be deleted")
        self._token._delete_dir(self.id)


def make_file(token: "Token", dir_id: int, info: FileInfo) -> File:
    """A File or KeyFile for a listing or lookup entry."""
    return KeyFile(token, dir_id, info) if info.is_key else File(token, dir_id, info)


def directory_not_found(what: str) -> NotFoundError:
    """The error of a directory lookup without a match."""
    return NotFoundError(9, f"cannot find the directory {what}")
