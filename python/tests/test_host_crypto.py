# SPDX-License-Identifier: BSD-2-Clause
"""The host cryptography of the library against Python's own, and its
argument errors."""

import hashlib
import hmac

import pytest

import kovrand

MESSAGES = [b"", b"abc", bytes(range(256)) * 4]


@pytest.mark.parametrize("data", MESSAGES)
def test_md5_equals_hashlib(data: bytes) -> None:
    assert kovrand.md5(data) == hashlib.md5(data).digest()


@pytest.mark.parametrize("key", ["k", b"\x00" * 16, b"K" * 64, bytearray(b"long key " * 12)])
@pytest.mark.parametrize("message", MESSAGES)
def test_hmac_md5_equals_hmac_module(key, message: bytes) -> None:
    raw = key.encode() if isinstance(key, str) else bytes(key)
    assert kovrand.hmac_md5(key, message) == hmac.new(raw, message, "md5").digest()


@pytest.mark.parametrize("length", [1, 7, 8, 9, 100])
@pytest.mark.parametrize("key", ["k", "0123456789ABCDEF"])
def test_tea_round_trip_and_text_form(length: int, key: str) -> None:
    plaintext = bytes(65 + i % 26 for i in range(length))
    ciphertext = kovrand.tea(key, plaintext)
    # Whole blocks, padded up unless the length is a multiple of 8.
    assert len(ciphertext) == 2 * (length + -length % 8)
    assert ciphertext == ciphertext.upper() and all(c in b"0123456789ABCDEF" for c in ciphertext)
    assert kovrand.tea(key, ciphertext, decrypt=True) == plaintext
    # Ciphertext may come back as text, in either case.
    assert kovrand.tea(key, ciphertext.decode().lower(), decrypt=True) == plaintext


@pytest.mark.parametrize("key, data, decrypt, code", [
    ("key", b"", False, 17),                  # nothing to encrypt
    ("", b"x", False, 17),                    # no key
    ("0123456789ABCDEFG", b"x", False, 17),   # 17 characters
    ("a\0b", b"x", False, 17),                # a zero inside
    ("key", b"0123456789ABCDE", True, 17),    # not a multiple of 16 characters
    ("key", b"0123456789ABCDEX", True, 17),   # not hexadecimal
    ("key", "\u00e9" * 16, True, 17),          # not ASCII
    ("key", 12345, False, 17),                # not bytes
])
def test_tea_refuses_bad_arguments(key, data, decrypt: bool, code: int) -> None:
    with pytest.raises(kovrand.InvalidArgumentError) as raised:
        kovrand.tea(key, data, decrypt=decrypt)
    assert raised.value.code == code and raised.value.name == "KOVR_E_INVALID_ARG"


def test_padding_look_alike_comes_back_shorter() -> None:
    # The ciphertext carries no length (a format existing ciphertexts use).
    ciphertext = kovrand.tea("key", b"ABCDEFG\x01")
    assert kovrand.tea("key", ciphertext, decrypt=True) == b"ABCDEFG"


def test_library_version() -> None:
    assert kovrand.library_version() == 0x01010000
