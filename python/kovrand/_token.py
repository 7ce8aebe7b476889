# SPDX-License-Identifier: BSD-2-Clause
"""What an open token offers: directories and files of the current
directory, PINs, randomness, keys and keyed hashing, properties and
initialisation."""

from __future__ import annotations

import ctypes
import uuid
from contextlib import contextmanager
from typing import Iterator, List, NamedTuple, Optional, Tuple, Union

from . import _library as lib
from ._files import (KEY_SIZE, Directory, File, FileInfo, FileRef, KeyFile,
                     as_bytes, check_id, directory_not_found, file_id, token_message)
from ._secret import Secret, SecretBuffer, secret_buffer
from ._crypto import TEA_DECRYPT, TEA_ENCRYPT, run_cipher
from ._status import Error, NotFoundError, RefusedError, invalid

GuidLike = Union[uuid.UUID, str]

_PROP_CAPACITY = 1
_PROP_TOKEN_STATUS = 3
_PROP_DIR_NAME = 4
_PROP_DIR_GUID = 5
_PROP_VERSION = 6
_PROP_SERIAL = 7
_PROP_FLAG_OFF = 8
_PROP_FLAG_ON = 9
_PROP_TOKEN_VALUE = 10
_PROP_LABEL = 11
_PROP_INITIALIZE = 13
_PROP_FREE_PROTECTED = 14
_PROP_FREE_OPEN = 15

_DIR_BY_GUID = 0x400
_DIR_AUTO_ID = 0x10000
_KEYMGR_INSTALL, _KEYMGR_CHANGE, _KEYMGR_DELETE = 1, 2, 3

#: The size of the label in bytes.
LABEL_SIZE = 32
#: Key slots of the token are numbered 0 to this.
LAST_KEY_SLOT = 23

class FreeSpace(NamedTuple):
    """Free bytes of the two pools: ``open`` (files with a level 0) and
    ``protected`` (files with both levels above 0)."""

    open: int
    protected: int

    @property
    def total(self) -> int:
        """Free bytes of both pools."""
        return self.open + self.protected


def _int32(data: bytes, offset: int = 0) -> int:
    return int.from_bytes(data[offset:offset + 4], "little", signed=True)


class Token:
    """An open token. Made by :func:`open`; closed by :meth:`close` or at
    the end of a ``with`` block.

    File operations of the token itself (:meth:`create_file`, :meth:`file`,
    ...) work in the current directory (see :meth:`cd`); those of a
    :class:`Directory` in that directory. A token is used by one thread at
    a time, as the library's contexts are.
    """

    def __init__(self, library: lib.Library, context: int, status: int) -> None:
        self._library = library
        self._context: Optional[int] = context
        self._file_system_loaded = status == 0
        self.serial = ""
        self.version = ""

    def _opened(self) -> None:
        self.serial = self._read_serial()
        self.version = self._read_version()

    # ------------------------------------------------------------ lifetime

    def __enter__(self) -> "Token":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:  # the interpreter may be going down
            pass

    def __repr__(self) -> str:
        state = "closed" if self._context is None else f"serial {self.serial}"
        return f"<kovrand.Token {state}>"

    def close(self) -> None:
        """Closes the token and frees its context; a second call does nothing."""
        context, self._context = self._context, None
        if context is not None:
            self._library.kovr_CloseDevice(context)
            self._library.kovr_DeleteContext(context)

    @property
    def closed(self) -> bool:
        """Whether the token has been closed."""
        return self._context is None

    @property
    def library_path(self) -> str:
        """The file of the C library this token was opened with."""
        return self._library.path

    @property
    def file_system_loaded(self) -> bool:
        """False for a token whose file system did not load (it needs
        :meth:`initialise`)."""
        return self._file_system_loaded

    def _call(self, name: str, *arguments: object, doing: str = "") -> None:
        if self._context is None:
            raise Error.for_status(8, f"{doing or name}: the token is closed")
        lib.check(getattr(self._library, name)(self._context, *arguments), doing)

    def _status(self, name: str, *arguments: object) -> int:
        if self._context is None:
            raise Error.for_status(8, f"{name}: the token is closed")
        status: int = getattr(self._library, name)(self._context, *arguments)
        return status

    # ----------------------------------------------------------- directories

    def _current_dir(self) -> int:
        current = ctypes.c_uint8(0)
        self._call("kovr_GetCurrentDir", 0, ctypes.byref(current), 0, 0,
                   doing="cannot read the current directory")
        return current.value

    def _change_dir(self, dir_id: int) -> None:
        self._call("kovr_ChangeDir", 0, dir_id, None,
                   doing="cannot enter the root" if dir_id == 0 else f"cannot enter directory 0x{dir_id:02X}")

    @contextmanager
    def _kept_dir(self) -> Iterator[None]:
        """Puts back the directory that was current (several operations of
        the library leave the root current)."""
        before = self._current_dir()
        try:
            yield
        finally:
            if self._context is not None:
                self._status("kovr_ChangeDir", 0, before, None)

    @contextmanager
    def _in_dir(self, dir_id: int) -> Iterator[None]:
        with self._kept_dir():
            self._change_dir(dir_id)
            yield

    def _close_file(self) -> None:
        self._status("kovr_CloseFile")

    def _file_info(self, number: int) -> FileInfo:
        record = lib.FILE_INFO()
        self._call("kovr_GetFileInfo", 0, number, 0, ctypes.byref(record), 0,
                   doing=f"cannot report file 0x{number:02X}")
        return FileInfo.from_record(record)

    def _listing(self) -> List[FileInfo]:
        entries = []
        for position in range(256):
            record = lib.FILE_INFO()
            status = self._status("kovr_Directory", 0, position, ctypes.byref(record), 0)
            if status == 10:
                break
            lib.check(status, "cannot list the directory")
            entries.append(FileInfo.from_record(record))
        return entries

    def _naming(self, dir_id: int) -> Tuple[Optional[str], Optional[uuid.UUID]]:
        """The name and GUID recorded for a directory."""
        if dir_id == 0:
            return None, None
        with self._kept_dir():
            self._change_dir(dir_id)
            buffer = (ctypes.c_uint8 * 129)()
            status = self._status("kovr_GetProperty", _PROP_DIR_NAME, 0, buffer, 128)
            if status == 24:
                return None, None
            lib.check(status, f"cannot read the name of directory 0x{dir_id:02X}")
            raw = bytes(buffer).split(b"\0", 1)[0]
            name = raw.decode("utf-8", "replace") if raw else None
            self._change_dir(dir_id)
            guid_bytes = (ctypes.c_uint8 * 16)()
            self._call("kovr_GetProperty", _PROP_DIR_GUID, 0, guid_bytes, 16,
                       doing=f"cannot read the GUID of directory 0x{dir_id:02X}")
            # Without a GUID record the property reports the directory's name
            # record; only a GUID record is found by a GUID lookup.
            self._change_dir(0)
            self._status("kovr_ChangeDir", _DIR_BY_GUID, 0, bytes(guid_bytes))
            guid = uuid.UUID(bytes_le=bytes(guid_bytes)) if self._current_dir() == dir_id else None
        return name, guid

    @property
    def root(self) -> Directory:
        """The root directory (id 0)."""
        return Directory(self, 0)

    @property
    def cwd(self) -> Directory:
        """The current directory."""
        return Directory(self, self._current_dir())

    def directory(self, *, id: Optional[int] = None, name: Optional[str] = None,
                  guid: Optional[GuidLike] = None) -> Directory:
        """The directory with this id, name (matched whole) or GUID; the
        current directory does not change. NotFoundError (code 9) when there
        is none."""
        chosen = [key for key in (id, name, guid) if key is not None]
        if len(chosen) != 1:
            raise invalid("name a directory by one of id, name or guid")
        if id is not None:
            check_id(id, "directory id")
            with self._kept_dir():
                self._call("kovr_ChangeDir", 0, id, None, doing=f"cannot find directory 0x{id:02X}")
            return Directory(self, id)
        wanted_guid = _as_guid(guid) if guid is not None else None
        if name is not None and (not isinstance(name, str) or not name):
            raise invalid("a directory name is non-empty text")
        for directory in self.root.directories():
            found_name, found_guid = self._naming(directory.id)
            if (name is not None and found_name == name) or (
                    wanted_guid is not None and found_guid == wanted_guid):
                return directory
        raise directory_not_found(f"named {name!r}" if name is not None else f"with GUID {wanted_guid}")

    def cd(self, *, id: Optional[int] = None, name: Optional[str] = None,
           guid: Optional[GuidLike] = None) -> Directory:
        """Makes the directory with this id, name or GUID current (``id=0``
        is the root) and returns it."""
        return self.directory(id=id, name=name, guid=guid).cd()

    def mkdir(self, id: Optional[int] = None, *, name: Optional[str] = None,
              guid: Optional[GuidLike] = None) -> Directory:
        """A new directory under the root, with this id (1 to 255) or one the
        library picks, and a name and/or GUID recorded for it. The current
        directory does not change."""
        record = lib.FILE_INFO()
        flags = 0
        if id is None:
            flags |= _DIR_AUTO_ID
        else:
            record.bId = check_id(id, "directory id", 1, 255)
        name_bytes: Optional[bytes] = None
        if name is not None:
            if not isinstance(name, str) or not name or "\0" in name:
                raise invalid("a directory name is non-empty text without zero characters")
            name_bytes = name.encode("utf-8")
        guid_bytes: Optional[bytes] = None
        if guid is not None:
            guid_bytes = _as_guid(guid).bytes_le
            flags |= _DIR_BY_GUID
        with self._kept_dir():
            self._change_dir(0)
            self._call("kovr_CreateDir", flags, name_bytes, guid_bytes, ctypes.byref(record),
                       ctypes.sizeof(record), doing="cannot create the directory")
        return Directory(self, record.bId)

    def _delete_dir(self, dir_id: int) -> None:
        before = self._current_dir()
        self._call("kovr_DeleteDir", 0, dir_id, None, doing=f"cannot delete directory 0x{dir_id:02X}")
        # Deletion leaves the root current; the directory that was current
        # stays so unless it was the one deleted.
        if before != dir_id:
            self._status("kovr_ChangeDir", 0, before, None)

    # ------------------------------------------- files of the current directory

    def entries(self) -> List[Union[Directory, File]]:
        """The entries of the current directory (see Directory.entries)."""
        return self.cwd.entries()

    def file(self, ref: FileRef) -> File:
        """The file with this id in the current directory."""
        return self.cwd.file(ref)

    def create_file(self, id: int, size: int, *, read_level: int = 0,
                    write_level: int = 0) -> File:
        """A new data file in the current directory (see
        Directory.create_file)."""
        return self.cwd.create_file(id, size, read_level=read_level, write_level=write_level)

    def create_key_file(self, id: int) -> KeyFile:
        """A new key file in the current directory."""
        return self.cwd.create_key_file(id)

    def delete_file(self, ref: FileRef) -> None:
        """Deletes a file of the current directory."""
        self.cwd.delete_file(ref)

    # -------------------------------------------------------------- security

    def verify(self, level: int, pin: Secret) -> None:
        """Presents the PIN of level 1 or 2. RefusedError when the token
        refuses it (a wrong PIN, a blocked level, or no PIN set)."""
        check_id(level, "level", 1, 2)
        with secret_buffer(pin, "a PIN") as buffer:
            status = self._status("kovr_Verify", level - 1, buffer.pointer, buffer.length)
        if status == 4:
            raise RefusedError(4, f"the level-{level} PIN was refused (a wrong PIN, a blocked "
                                  "level, or no PIN set)")
        lib.check(status, f"cannot present the level-{level} PIN")

    def change_pin(self, level: int, new_pin: Secret, *, current: Optional[Secret] = None,
                   using_level2: bool = False) -> None:
        """Sets the PIN of level 1 or 2.

        The token takes a new PIN while the security state is that level:
        give ``current`` to present the level's PIN first, or verify it
        before. ``using_level2`` sets a forgotten or blocked level-1 PIN with
        the level-2 PIN (``current`` is then the level-2 PIN).
        """
        check_id(level, "level", 1, 2)
        if using_level2 and level != 1:
            raise invalid("using_level2 sets the level-1 PIN")
        if current is not None:
            self.verify(2 if using_level2 else level, current)
        kind = 2 if level == 2 else (1 if using_level2 else 0)
        with secret_buffer(new_pin, "a PIN") as buffer:
            self._call("kovr_ChangeCode", kind, buffer.pointer, buffer.length,
                       doing=f"the token refused the new level-{level} PIN")

    def reset_security(self) -> None:
        """Resets the token's security state to 0."""
        self._call("kovr_ResetSecurityState", 0, doing="cannot reset the security state")

    @property
    def security_state(self) -> int:
        """The token's security state: 0, or the level of the PIN presented."""
        return self.get_property(_PROP_TOKEN_STATUS, 15)[4]

    # ------------------------------------------------- randomness and keys

    def random(self, count: int) -> bytes:
        """``count`` random bytes from the token."""
        check_id(count, "count", 0, 1 << 24)
        buffer = (ctypes.c_uint8 * max(count, 1))()
        if count:
            # The token's bytes are mixed into the buffer, which starts as zeros.
            self._call("kovr_GenRandom", 0, buffer, count, doing="cannot get random bytes from the token")
        return bytes(buffer[:count])

    def install_key(self, slot: int, key: Secret, *, attr1: int = 0, attr2: int = 0) -> None:
        """Installs a key of 16 characters in a free token key slot (0..23)."""
        check_id(slot, "key slot", 0, LAST_KEY_SLOT)
        check_id(attr1, "attr1", 0, 3)
        check_id(attr2, "attr2", 0, 3)
        with secret_buffer(key, "a key", text=True) as buffer:
            if buffer.length != KEY_SIZE:
                raise invalid(f"a key to install is exactly {KEY_SIZE} characters")
            self._call("kovr_TEA_KeyMgr", _KEYMGR_INSTALL, attr1, attr2, slot, buffer.pointer,
                       doing=f"cannot install a key in slot {slot}")

    def change_key(self, slot: int, key: Union[bytes, bytearray, memoryview]) -> None:
        """Replaces the key of a used slot with 16 bytes."""
        check_id(slot, "key slot", 0, LAST_KEY_SLOT)
        if isinstance(key, str):
            raise invalid(f"a replacement key is {KEY_SIZE} bytes, not str")
        with secret_buffer(key, "a key") as buffer:
            if buffer.length != KEY_SIZE:
                raise invalid(f"a replacement key is exactly {KEY_SIZE} bytes")
            self._call("kovr_TEA_KeyMgr", _KEYMGR_CHANGE, 0, 0, slot, buffer.pointer,
                       doing=f"cannot change the key in slot {slot}")

    def delete_key(self, slot: int) -> None:
        """Deletes the key of a used slot."""
        check_id(slot, "key slot", 0, LAST_KEY_SLOT)
        self._call("kovr_TEA_KeyMgr", _KEYMGR_DELETE, 0, 0, slot, None,
                   doing=f"cannot delete the key in slot {slot}")

    def hmac(self, first: FileRef, second: FileRef, message: Union[bytes, bytearray, memoryview]) -> bytes:
        """The token's HMAC-MD5 of ``message`` (at most 55 bytes) with the key
        whose inner and outer states key files ``first`` and ``second`` of
        the current directory hold (see :meth:`store_hmac_key`)."""
        data = token_message(message)
        first_id, second_id = file_id(first), file_id(second)
        digest = (ctypes.c_uint8 * 16)()
        self._call("kovr_MD5_HMAC", first_id, second_id, data, len(data), digest,
                   doing=f"the token cannot compute the HMAC with key files 0x{first_id:02X} "
                         f"and 0x{second_id:02X}")
        self._close_file()
        return bytes(digest)

    def store_hmac_key(self, first: int, second: int, key: Secret) -> Tuple[KeyFile, KeyFile]:
        """Stores an HMAC key as its inner and outer MD5 states in two key
        files of the current directory (made when missing), so that
        :meth:`hmac` computes that key's HMAC-MD5. The key itself never
        reaches the token; the states are wiped from memory afterwards."""
        check_id(first, "first key file id")
        check_id(second, "second key file id")
        if first == second:
            raise invalid("the inner and outer states need two different key files")
        here = self.cwd
        files = []
        for number in (first, second):
            try:
                found = here.file(number)
            except NotFoundError:
                found = here.create_key_file(number)
            if not isinstance(found, KeyFile):
                raise invalid(f"file 0x{number:02X} is not a key file")
            files.append(found)
        inner, outer = SecretBuffer(KEY_SIZE), SecretBuffer(KEY_SIZE)
        digest = (ctypes.c_uint8 * 16)()
        try:
            with secret_buffer(key, "an HMAC key") as buffer:
                self._library.MD5_HMAC(b"", 0, buffer.pointer, buffer.length, inner.pointer,
                                       outer.pointer, digest)
            files[0].store_key(inner)
            files[1].store_key(outer)
        finally:
            inner.wipe()
            outer.wipe()
        return files[0], files[1]

    def tea(self, slot: int, data: Union[bytes, bytearray, memoryview, str], *,
            decrypt: bool = False) -> bytes:
        """The cipher with the token's key in ``slot``: encrypting gives the
        uppercase hexadecimal ciphertext (as bytes), decrypting takes it
        back. Needs a security state of at least 1; the host never sees the
        key."""
        check_id(slot, "key slot", 0, LAST_KEY_SLOT)
        direction = TEA_DECRYPT if decrypt else TEA_ENCRYPT

        def call(source: bytes, length: object, out: object, out_length: object) -> int:
            return self._status("kovr_TEA", direction, slot, source, length, out, out_length)

        return run_cipher(call, data, decrypt)

    # ------------------------------------------------------------ properties

    def get_property(self, number: int, size: int) -> bytes:
        """The raw bytes of property ``number`` read into ``size`` bytes (the
        current directory is kept)."""
        check_id(number, "property number", 0, 0x7FFFFFFF)
        check_id(size, "size", 1, 4096)
        buffer = (ctypes.c_uint8 * size)()
        with self._kept_dir():
            self._call("kovr_GetProperty", number, 0, buffer, size, doing=f"cannot read property {number}")
        return bytes(buffer)

    def _set_property(self, number: int, data: Optional[bytes], doing: str) -> None:
        with self._kept_dir():
            self._call("kovr_SetProperty", number, 0, data, len(data) if data is not None else 0,
                       doing=doing)

    def _read_serial(self) -> str:
        buffer = (ctypes.c_uint8 * 8)()
        with self._kept_dir():
            status = self._status("kovr_GetProperty", _PROP_SERIAL, 0, buffer, 8)
        # The serial is stored before the move to the root, which fails on a
        # token whose directory did not load; the serial is good then.
        if status != 0 and not (status == 9 and any(buffer)):
            lib.check(status, "cannot read the serial number")
        raw = bytes(buffer)
        low = int.from_bytes(raw[:4], "little")
        high = int.from_bytes(raw[4:], "little") ^ low
        return f"{high:08X}{low:08X}"

    def _read_version(self) -> str:
        version = self.get_property(_PROP_VERSION, 4)
        return f"{version[0]}.{version[1]:02}"

    def _label_or_none(self) -> Optional[str]:
        if not self._file_system_loaded:
            return None
        try:
            return self.label
        except NotFoundError:  # a token without a label file
            return None

    @property
    def label(self) -> str:
        """The token's label (at most 32 bytes of UTF-8); settable."""
        raw = self.get_property(_PROP_LABEL, LABEL_SIZE)
        return raw.split(b"\0", 1)[0].decode("utf-8", "replace")

    @label.setter
    def label(self, text: Union[str, bytes]) -> None:
        raw = text.encode("utf-8") if isinstance(text, str) else as_bytes(text, "the label")
        if len(raw) > LABEL_SIZE:
            raise invalid(f"the label {text!r} is longer than {LABEL_SIZE} bytes")
        if b"\0" in raw:
            raise invalid("a label cannot hold a zero byte")
        # The label file is written whole: the rest of the 32 bytes is zeros.
        self._set_property(_PROP_LABEL, raw.ljust(LABEL_SIZE, b"\0"), "cannot write the label")

    @property
    def capacity(self) -> int:
        """The capacity figure of the token's file system, in bytes."""
        return _int32(self.get_property(_PROP_CAPACITY, 4))

    @property
    def free_space(self) -> FreeSpace:
        """Free bytes of the open and the protected pool."""
        return FreeSpace(_int32(self.get_property(_PROP_FREE_OPEN, 4)),
                         _int32(self.get_property(_PROP_FREE_PROTECTED, 4)))

    def set_flag(self, on: bool) -> None:
        """Sets the token's flag setting on or off."""
        number = _PROP_FLAG_ON if on else _PROP_FLAG_OFF
        self._set_property(number, None, "cannot set the token's flag")

    def set_value(self, value: Union[bytes, bytearray, memoryview]) -> None:
        """Sets the token's 8-byte value setting."""
        data = as_bytes(value, "the value")
        if len(data) != 8:
            raise invalid("the token's value is exactly 8 bytes")
        self._set_property(_PROP_TOKEN_VALUE, data, "cannot set the token's value")

    def initialise(self, pin1: Secret, pin2: Secret, *, retries1: int = 5, retries2: int = 5) -> None:
        """Initialises the token: new PINs for levels 1 and 2 with their retry
        counts (1 to 15), an empty file system and the default label. Every
        file, directory and key file is erased, with the key slots of the
        key files; keys installed with :meth:`install_key` stay in their
        slots.
        A token initialised before needs its level-2 PIN verified first.
        The root is current afterwards."""
        check_id(retries1, "retries1", 1, 15)
        check_id(retries2, "retries2", 1, 15)
        with secret_buffer(pin1, "the level-1 PIN", text=True) as code1, \
                secret_buffer(pin2, "the level-2 PIN", text=True) as code2:
            params = lib.TOKEN_INIT_PARAMS(ctypes.c_char_p(code1.pointer), ctypes.c_char_p(code2.pointer),
                                           retries1, retries2)
            status = self._status("kovr_SetProperty", _PROP_INITIALIZE, 0, ctypes.byref(params),
                                  ctypes.sizeof(params))
        if status == 4:
            raise RefusedError(4, "cannot initialise the token (one that was initialised before "
                                  "needs its level-2 PIN verified first)")
        lib.check(status, "cannot initialise the token")
        self._file_system_loaded = True


def _as_guid(value: GuidLike) -> uuid.UUID:
    if isinstance(value, uuid.UUID):
        return value
    if isinstance(value, str):
        try:
            return uuid.UUID(value)
        except ValueError:
            raise invalid(f"{value!r} is not a GUID") from None
    raise invalid(f"a GUID is a uuid.UUID or text, not {type(value).__name__}")
