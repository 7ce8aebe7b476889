# SPDX-License-Identifier: BSD-2-Clause
"""An open token end to end on the virtual edition: finding and opening,
PINs, directories, files, keys, randomness and properties."""

import uuid

import pytest

import kovrand
from conftest import IMAGES, PIN1, PIN2, run_python, serial_of

GUID = "6B29FC40-CA47-1067-B31D-00DD010662DA"


# ------------------------------------------------------ finding and opening

def test_tokens_lists_every_image() -> None:
    found = kovrand.tokens()
    assert [info.index for info in found] == [0, 1, 2]
    assert len({info.serial for info in found}) == 3
    assert all(len(info.serial) == 16 and info.version == "1.00" for info in found)


@pytest.mark.parametrize("how", ["serial", "lower-case serial", "index"])
def test_open_chooses_the_token(how: str) -> None:
    wanted = serial_of("b")
    arguments = {"serial": {"serial": wanted}, "lower-case serial": {"serial": wanted.lower()},
                 "index": {"index": 1}}[how]
    with kovrand.open(**arguments) as token:
        assert token.serial == wanted
    assert token.closed


@pytest.mark.parametrize("arguments, error, code", [
    ({"serial": "00000000FFFFFFFF"}, kovrand.NotFoundError, 6),
    ({"index": 3}, kovrand.NotFoundError, 6),
    ({"serial": "12345"}, kovrand.InvalidArgumentError, 17),
    ({"serial": "0123456789ABCDEG"}, kovrand.InvalidArgumentError, 17),
    ({"serial": "0123456789ABCDEF", "index": 0}, kovrand.InvalidArgumentError, 17),
    ({"virtual": [str(IMAGES["a"])]}, kovrand.InvalidArgumentError, 17),  # other images than the session's
])
def test_open_errors(arguments: dict, error: type, code: int) -> None:
    with pytest.raises(error) as raised:
        kovrand.open(**arguments)
    assert raised.value.code == code


def test_a_closed_token_refuses_calls(token: kovrand.Token) -> None:
    token.close()
    token.close()  # a second close does nothing
    with pytest.raises(kovrand.DeviceError) as raised:
        token.random(4)
    assert raised.value.code == 8


SECOND_OPENER = """
import sys, kovrand
try:
    with kovrand.open(sys.argv[1]) as token:
        print("opened", token.serial)
except kovrand.Error as error:
    print("error", error.code, error.name)
"""


@pytest.mark.parametrize("held, expected", [
    (True, "error 21 KOVR_E_IN_USE"),
    (False, "opened"),
])
def test_a_second_process_meets_a_held_token(held: bool, expected: str) -> None:
    serial = serial_of("b")
    token = kovrand.open(serial)
    if not held:
        token.close()
    try:
        result = run_python(SECOND_OPENER, serial, images=[IMAGES["b"]])
    finally:
        token.close()
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith(expected)


def test_the_same_process_cannot_open_a_held_token_twice(token: kovrand.Token) -> None:
    with pytest.raises(kovrand.InUseError) as raised:
        kovrand.open(token.serial)
    assert raised.value.code == 21


# -------------------------------------------------------------------- PINs

@pytest.mark.parametrize("level, pin, state", [
    (1, PIN1, 1),
    (2, PIN2, 2),
    (1, PIN1.encode(), 1),
    (1, bytearray(PIN1.encode()), 1),
    (2, memoryview(PIN2.encode()), 2),
])
def test_verify_raises_the_security_state(token: kovrand.Token, level: int, pin, state: int) -> None:
    token.verify(level, pin)
    assert token.security_state == state
    token.reset_security()
    assert token.security_state == 0


@pytest.mark.parametrize("level, pin, error", [
    (1, "9999", kovrand.RefusedError),
    (2, PIN1, kovrand.RefusedError),
    (3, PIN1, kovrand.InvalidArgumentError),
    (1, 1111, kovrand.InvalidArgumentError),
])
def test_verify_errors(token: kovrand.Token, level: int, pin, error: type) -> None:
    with pytest.raises(error):
        token.verify(level, pin)
    assert token.security_state == 0


@pytest.mark.parametrize("level, current, using_level2", [
    (1, PIN1, False),
    (2, PIN2, False),
    (1, PIN2, True),  # a forgotten level-1 PIN, set with the level-2 PIN
])
def test_change_pin(token: kovrand.Token, level: int, current: str, using_level2: bool) -> None:
    token.change_pin(level, "4321", current=current, using_level2=using_level2)
    token.reset_security()
    with pytest.raises(kovrand.RefusedError):
        token.verify(level, PIN1 if level == 1 else PIN2)
    token.verify(level, "4321")
    if level == 2:
        token.change_pin(2, PIN2)  # the session's PIN back, for the next fixture


def test_change_pin_needs_the_level(token: kovrand.Token) -> None:
    with pytest.raises(kovrand.RefusedError):
        token.change_pin(1, "4321")
    token.verify(1, PIN1)


# ------------------------------------------------------------- directories

@pytest.mark.parametrize("arguments, name, guid", [
    ({"id": 5}, None, None),
    ({}, None, None),
    ({"name": "docs"}, "docs", None),
    ({"guid": GUID}, None, uuid.UUID(GUID)),
    ({"name": "both", "guid": uuid.UUID(GUID)}, "both", uuid.UUID(GUID)),
])
def test_mkdir_and_find_again(token: kovrand.Token, arguments: dict, name, guid) -> None:
    made = token.mkdir(**arguments)
    assert token.cwd == token.root  # making a directory does not enter it
    assert made.id == arguments.get("id", 0x90)
    assert (made.name, made.guid) == (name, guid)
    assert token.root.directories() == [made]
    for key, value in (("id", made.id), ("name", name), ("guid", guid)):
        if value is not None:
            assert token.directory(**{key: value}) == made
            assert token.cwd == token.root
    assert token.cd(id=made.id) == made and token.cwd == made


def test_names_match_whole(token: kovrand.Token) -> None:
    docs = token.mkdir(name="docs")
    token.mkdir(name="do")  # a stored name that begins the new one is refused below
    with pytest.raises(kovrand.NotFoundError) as raised:
        token.cd(name="doc")
    assert raised.value.code == 9
    assert token.cd(name="docs") == docs


@pytest.mark.parametrize("arguments, error, code", [
    ({"id": 5}, kovrand.ExistsError, 15),           # the id is taken
    ({"name": "docs"}, kovrand.ExistsError, 15),    # the name is taken
    ({"name": "docs2"}, kovrand.ExistsError, 15),   # a stored name begins it
    ({"id": 0}, kovrand.InvalidArgumentError, 17),
    ({"name": ""}, kovrand.InvalidArgumentError, 17),
    ({"guid": "not a guid"}, kovrand.InvalidArgumentError, 17),
])
def test_mkdir_errors(token: kovrand.Token, arguments: dict, error: type, code: int) -> None:
    token.mkdir(5, name="docs")
    with pytest.raises(error) as raised:
        token.mkdir(**arguments)
    assert raised.value.code == code


@pytest.mark.parametrize("arguments", [{"id": 7}, {"name": "nothing"}, {"guid": GUID}])
def test_cd_to_a_missing_directory(token: kovrand.Token, arguments: dict) -> None:
    here = token.mkdir(5).cd()
    with pytest.raises(kovrand.NotFoundError) as raised:
        token.cd(**arguments)
    assert raised.value.code == 9 and token.cwd == here


def test_delete_a_directory_with_its_files(token: kovrand.Token) -> None:
    docs = token.mkdir(name="docs")
    docs.create_file(1, 40).write(b"x" * 40)
    docs.create_key_file(2)
    before = token.free_space
    docs.delete()
    assert token.root.directories() == []
    assert token.free_space.total > before.total
    with pytest.raises(kovrand.NotFoundError):
        token.directory(name="docs")
    with pytest.raises(kovrand.InvalidArgumentError):
        token.root.delete()


def test_listing_as_objects(token: kovrand.Token) -> None:
    docs = token.mkdir(0x20, name="docs")
    token.verify(2, PIN2)
    token.create_file(3, 10, read_level=1, write_level=2)
    token.create_key_file(4)
    entries = token.root.entries()
    assert [type(entry) for entry in entries] == [kovrand.Directory, kovrand.File, kovrand.KeyFile,
                                                  kovrand.File, kovrand.File]
    assert entries[0] == docs
    assert [entry.id for entry in entries[1:]] == [3, 4, 0xFE, 0xFF]
    assert entries[1].info == kovrand.FileInfo(3, kovrand.FileType.DATA, 10, 1, 2)
    assert entries[2].info.is_key and entries[2].size == 16
    assert docs.entries() == [] and list(token.cwd) == entries


# ------------------------------------------------------------------- files

@pytest.mark.parametrize("data, offset, length, expected", [
    (b"hello", 0, None, b"hello" + b"\xff" * 95),
    (b"hello", 95, None, b"\xff" * 95 + b"hello"),
    (bytes(range(100)), 0, 10, bytes(range(10))),
    (bytes(range(100)), 0, 0, b""),
    (bytearray(b"abc"), 50, 3, b"abc"),
])
def test_write_and_read(token: kovrand.Token, data: bytes, offset: int, length, expected: bytes) -> None:
    file = token.create_file(1, 100)
    file.write(data, offset)
    start = offset if length is not None else 0
    assert file.read(length, start) == expected


@pytest.mark.parametrize("operation, error, code", [
    (lambda f: f.read(1, 100), kovrand.InvalidArgumentError, 19),
    (lambda f: f.read(None, 101), kovrand.InvalidArgumentError, 19),
    (lambda f: f.write(b"x" * 101), kovrand.InvalidArgumentError, 17),
    (lambda f: f.write(b"x", 100), kovrand.InvalidArgumentError, 17),
    (lambda f: f.write("text"), kovrand.InvalidArgumentError, 17),
])
def test_transfers_outside_the_file(token: kovrand.Token, operation, error: type, code: int) -> None:
    file = token.create_file(1, 100)
    with pytest.raises(error) as raised:
        operation(file)
    assert raised.value.code == code
    assert file.read() == b"\xff" * 100


@pytest.mark.parametrize("read_level, write_level, pin_level, can_read, can_write", [
    (0, 0, 0, True, True),
    (1, 1, 0, False, False),
    (1, 1, 1, True, True),
    (0, 2, 1, True, False),
    (2, 0, 0, False, True),
    (2, 2, 2, True, True),
])
def test_access_levels(token: kovrand.Token, read_level: int, write_level: int, pin_level: int,
                       can_read: bool, can_write: bool) -> None:
    creator = max(read_level, write_level)
    if creator:
        with pytest.raises(kovrand.RefusedError):  # creation needs the higher level
            token.create_file(1, 16, read_level=read_level, write_level=write_level)
        token.verify(creator, PIN1 if creator == 1 else PIN2)
    file = token.create_file(1, 16, read_level=read_level, write_level=write_level)
    token.reset_security()
    if pin_level:
        token.verify(pin_level, PIN1 if pin_level == 1 else PIN2)
    for allowed, operation in ((can_read, lambda: file.read()), (can_write, lambda: file.write(b"data"))):
        if allowed:
            operation()
        else:
            with pytest.raises(kovrand.RefusedError):
                operation()


def test_files_keep_their_directory(token: kovrand.Token) -> None:
    docs = token.mkdir(name="docs")
    in_docs = docs.create_file(1, 8)
    in_root = token.create_file(1, 8)
    in_docs.write(b"in docs.")
    docs.cd()
    in_root.write(b"in root.")
    assert token.cwd == docs
    assert (in_docs.read(), in_root.read()) == (b"in docs.", b"in root.")
    assert token.file(1) == in_docs


def test_file_errors(token: kovrand.Token) -> None:
    file = token.create_file(1, 8)
    with pytest.raises(kovrand.ExistsError):
        token.create_file(1, 8)
    for size in (0, 0x10000):
        with pytest.raises(kovrand.InvalidArgumentError):
            token.create_file(2, size)
    for level in (3, kovrand.NEVER):
        with pytest.raises(kovrand.InvalidArgumentError):
            token.create_file(2, 8, read_level=level)
    file.delete()
    with pytest.raises(kovrand.NotFoundError) as raised:
        token.file(1)
    assert raised.value.code == 10
    with pytest.raises(kovrand.NotFoundError):
        token.delete_file(1)


def test_no_room(token: kovrand.Token) -> None:
    free = token.free_space.open
    token.create_file(1, free // 2)
    with pytest.raises(kovrand.NoRoomError) as raised:
        token.create_file(2, free)
    assert raised.value.code == 16


def test_a_long_write_reports_progress(token: kovrand.Token) -> None:
    file = token.create_file(1, 200)
    seen = []
    file.write(bytes(200), progress=lambda done, total: seen.append((done, total)))
    assert len(seen) > 1 and seen[-1] == (200, 200)
    assert [done for done, _ in seen] == sorted(set(done for done, _ in seen))
    assert file.read() == bytes(200)


# ----------------------------------------------------- keys and keyed hashing

@pytest.mark.parametrize("message", [b"", b"m", bytes(range(55))])
def test_token_hmac_equals_hmac_module(token: kovrand.Token, message: bytes) -> None:
    import hmac

    key = b"provisioning key"
    inner, outer = token.store_hmac_key(1, 2, key)
    expected = hmac.new(key, message, "md5").digest()
    assert token.hmac(1, 2, message) == expected
    assert inner.hmac(outer, message) == expected  # with the first key file open


def test_keyed_hash_errors(token: kovrand.Token) -> None:
    token.store_hmac_key(1, 2, "key")
    token.create_file(3, 16)
    with pytest.raises(kovrand.InvalidArgumentError):
        token.hmac(1, 2, bytes(56))
    with pytest.raises(kovrand.InvalidArgumentError):
        token.store_hmac_key(3, 4, "key")  # file 3 is a data file
    with pytest.raises(kovrand.InvalidArgumentError):
        token.store_hmac_key(1, 1, "key")
    with pytest.raises(kovrand.RefusedError):
        token.file(1).read()  # a key never leaves the token
    with pytest.raises(kovrand.InvalidArgumentError):
        token.file(1).write(b"short")


def test_key_slots_and_token_tea(token: kovrand.Token) -> None:
    key = "0123456789abcdef"
    token.verify(1, PIN1)
    token.install_key(3, key)
    ciphertext = token.tea(3, b"provisioned secret")
    assert ciphertext == kovrand.tea(key, b"provisioned secret")  # the host's cipher, the same key
    assert token.tea(3, ciphertext, decrypt=True) == b"provisioned secret"
    token.change_key(3, bytes(range(16)))
    assert token.tea(3, b"provisioned secret") != ciphertext
    token.delete_key(3)
    with pytest.raises(kovrand.KeySlotError) as raised:
        token.tea(3, b"x")
    assert raised.value.code == 33


@pytest.mark.parametrize("operation, error, code", [
    (lambda t: t.install_key(0, "0123456789abcdef"), kovrand.KeySlotError, 32),  # in use
    (lambda t: t.delete_key(1), kovrand.KeySlotError, 33),                         # empty
    (lambda t: t.change_key(1, bytes(16)), kovrand.KeySlotError, 33),
    (lambda t: t.install_key(1, "short"), kovrand.InvalidArgumentError, 17),
    (lambda t: t.install_key(24, "0123456789abcdef"), kovrand.InvalidArgumentError, 17),
    (lambda t: t.change_key(0, "0123456789abcdef"), kovrand.InvalidArgumentError, 17),
])
def test_key_slot_errors(token: kovrand.Token, operation, error: type, code: int) -> None:
    token.verify(1, PIN1)
    token.install_key(0, "0123456789abcdef")
    with pytest.raises(error) as raised:
        operation(token)
    assert raised.value.code == code


def test_token_tea_needs_a_pin(token: kovrand.Token) -> None:
    token.verify(1, PIN1)
    token.install_key(0, "0123456789abcdef")
    token.reset_security()
    with pytest.raises(kovrand.RefusedError):
        token.tea(0, b"x")


@pytest.mark.parametrize("count", [0, 1, 8, 9, 100])
def test_random(token: kovrand.Token, count: int) -> None:
    first, second = token.random(count), token.random(count)
    assert len(first) == len(second) == count
    if count >= 8:
        assert first != second


# -------------------------------------------------------------- properties

def test_properties_after_initialisation(token: kovrand.Token) -> None:
    assert token.label == "Kovra ND"
    assert token.capacity == 1488
    assert token.free_space == kovrand.FreeSpace(open=288, protected=976)
    assert token.get_property(0, 4) == (3).to_bytes(4, "little")
    assert token.root.files()[-2:] == [token.file(0xFE), token.file(0xFF)]


@pytest.mark.parametrize("label", ["", "mine", "x" * 32, "\u00e9t\u00e9"])
def test_label(token: kovrand.Token, label: str) -> None:
    docs = token.mkdir(name="docs").cd()
    token.label = label
    assert token.label == label
    assert token.cwd == docs  # the directory that was current is kept


@pytest.mark.parametrize("label", ["x" * 33, "a\0b", 5])
def test_bad_labels(token: kovrand.Token, label) -> None:
    with pytest.raises(kovrand.InvalidArgumentError):
        token.label = label
    assert token.label == "Kovra ND"


def test_settings(token: kovrand.Token) -> None:
    token.set_flag(True)
    token.set_flag(False)
    token.set_value(bytes(range(8)))
    with pytest.raises(kovrand.InvalidArgumentError):
        token.set_value(bytes(7))
    with pytest.raises(kovrand.InvalidArgumentError) as raised:
        token.get_property(2, 4)  # no such property
    assert raised.value.code == 17


def test_initialise_erases_and_needs_level_2(token: kovrand.Token) -> None:
    token.mkdir(name="docs")
    token.create_file(1, 8)
    token.create_key_file(2)  # takes the highest free slot
    token.install_key(0, "0123456789abcdef")
    for slot in (0, 23):
        with pytest.raises(kovrand.KeySlotError):
            token.install_key(slot, "0123456789abcdef")
    with pytest.raises(kovrand.RefusedError):
        token.initialise("a", "b")  # initialised before: level 2 first
    for retries in (0, 16):
        with pytest.raises(kovrand.InvalidArgumentError):
            token.initialise(PIN1, PIN2, retries1=retries)
    token.verify(2, PIN2)
    token.initialise(PIN1, PIN2, retries1=3, retries2=15)
    assert [entry.id for entry in token.root.entries()] == [0xFE, 0xFF]
    # The key file's slot went with it; the key installed directly stays.
    token.install_key(23, "0123456789abcdef")
    with pytest.raises(kovrand.KeySlotError):
        token.install_key(0, "0123456789abcdef")


@pytest.mark.parametrize("operation", [
    lambda t: t.verify(1, PIN1),
    lambda t: t.verify(2, bytearray(PIN2.encode())),
    lambda t: t.change_pin(1, PIN1, current=PIN1),
    lambda t: (t.verify(2, PIN2), t.initialise(PIN1, PIN2)),
    lambda t: t.install_key(2, "0123456789abcdef"),
    lambda t: t.store_hmac_key(1, 2, b"hmac key"),
    lambda t: t.create_key_file(3).write(bytes(range(16))),
    lambda t: kovrand.tea("host key", b"data"),
    lambda t: kovrand.hmac_md5("host key", b"data"),
])
def test_secrets_are_wiped_after_the_call(token: kovrand.Token, monkeypatch, operation) -> None:
    from kovrand import _secret

    made = []
    make = _secret.SecretBuffer.__init__

    def tracked(self, length: int) -> None:
        make(self, length)
        made.append(self)  # kept alive, so its memory can be looked at afterwards

    monkeypatch.setattr(_secret.SecretBuffer, "__init__", tracked)
    operation(token)
    assert made
    assert all(bytes(secret.buffer) == bytes(len(secret.buffer)) for secret in made)
