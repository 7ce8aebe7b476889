# SPDX-License-Identifier: BSD-2-Clause
"""Host cryptography of the C library: MD5, HMAC-MD5 and the TEA-family
cipher, which need no token."""

from __future__ import annotations

import ctypes
from typing import Callable, Tuple, Union

from . import _library as lib
from ._files import as_bytes
from ._secret import Secret, secret_buffer
from ._status import Error, invalid

TEA_ENCRYPT, TEA_DECRYPT = 1, 2
_KEY_TEXT_SIZE = 16
# The cipher's lengths are 32-bit and its text twice the input.
_MAX_CIPHER_INPUT = 0x3FFFFFF0

Bytes = Union[bytes, bytearray, memoryview]
#: A cipher export bound to its key: (input, length, output, output length).
CipherCall = Callable[[bytes, object, object, object], int]


def _host() -> lib.Library:
    return lib.load(lib.wants_virtual(None))


def md5(data: Bytes) -> bytes:
    """The MD5 digest (16 bytes) of ``data``."""
    source = as_bytes(data, "data")
    digest = (ctypes.c_uint8 * 16)()
    if _host().MD5_Hash(source, len(source), digest) is None:
        raise Error(17, "MD5_Hash refused its arguments")
    return bytes(digest)


def hmac_md5(key: Secret, message: Bytes) -> bytes:
    """The HMAC-MD5 (16 bytes) of ``message`` under ``key``."""
    return hmac_md5_states(key, message)[0]


def hmac_md5_states(key: Secret, message: Bytes = b"") -> Tuple[bytes, bytes, bytes]:
    """The HMAC-MD5 of ``message`` and the key's inner and outer MD5 states
    (what two key files hold for the token's keyed hash)."""
    text = as_bytes(message, "message")
    inner, outer, digest = (ctypes.c_uint8 * 16)(), (ctypes.c_uint8 * 16)(), (ctypes.c_uint8 * 16)()
    with secret_buffer(key, "an HMAC key") as buffer:
        done = _host().MD5_HMAC(text, len(text), buffer.pointer, buffer.length, inner, outer, digest)
    if done is None:
        raise Error(17, "MD5_HMAC refused its arguments")
    return bytes(digest), bytes(inner), bytes(outer)


def cipher_input(data: Union[Bytes, str], decrypt: bool) -> bytes:
    """The cipher's input; ciphertext may also be text, in either case."""
    if decrypt and isinstance(data, str):
        if not data.isascii():
            raise invalid("the ciphertext is hexadecimal text")
        data = data.encode("ascii")
    source = as_bytes(data, "the ciphertext" if decrypt else "the plaintext")  # type: ignore[arg-type]
    if len(source) > _MAX_CIPHER_INPUT:
        raise invalid("the input is too long for the cipher")
    return source.upper() if decrypt else source


def run_cipher(call: CipherCall, data: Union[Bytes, str], decrypt: bool) -> bytes:
    """Asks a cipher export for the output size, then runs it."""
    source = cipher_input(data, decrypt)
    doing = "cannot decrypt" if decrypt else "cannot encrypt"
    length = ctypes.c_int32(len(source))
    size = ctypes.c_uint32(0)
    lib.check(call(source, ctypes.byref(length), None, ctypes.byref(size)), doing)
    # Encryption writes a terminating zero after the text.
    out = (ctypes.c_uint8 * (size.value + 1))()
    try:
        lib.check(call(source, ctypes.byref(length), out, ctypes.byref(size)), doing)
        return bytes(out[:size.value])
    finally:
        ctypes.memset(out, 0, ctypes.sizeof(out))


def tea(key: Secret, data: Union[Bytes, str], *, decrypt: bool = False) -> bytes:
    """The host cipher (ECB, count padding) with a key of 1 to 16
    characters: encrypting gives the uppercase hexadecimal ciphertext as
    bytes, decrypting takes it back to the plaintext.

    The ciphertext carries no length: a plaintext whose length is a multiple
    of 8 and that ends like padding (v bytes of value v, 1 to 7) comes back
    shorter.
    """
    with secret_buffer(key, "a cipher key", text=True) as given:
        if not 1 <= given.length <= _KEY_TEXT_SIZE:
            raise invalid(f"a cipher key is 1 to {_KEY_TEXT_SIZE} characters")
        # The library takes 16 key bytes; the key text ends at its first zero.
        with secret_buffer(bytes(_KEY_TEXT_SIZE), "a cipher key") as padded:
            ctypes.memmove(padded.pointer, given.pointer, given.length)
            direction = TEA_DECRYPT if decrypt else TEA_ENCRYPT
            library = _host()

            def call(source: bytes, length: object, out: object, out_length: object) -> int:
                status: int = library.TEA(direction, padded.pointer, _KEY_TEXT_SIZE, source, length, out,
                                          out_length)
                return status

            return run_cipher(call, data, decrypt)


def library_version() -> int:
    """The C library's version number (0x01010000 is 1.1.0.0)."""
    version: int = _host().kovr_GetLibVersion()
    return version


__all__ = ["md5", "hmac_md5", "hmac_md5_states", "tea", "library_version"]
