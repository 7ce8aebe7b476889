# SPDX-License-Identifier: BSD-2-Clause
"""Provisioning end to end: a token set up for an application, then opened
again as the application would find it; and the example script doing the
same in a process of its own."""

import hmac
import json
import os
import subprocess
import sys

import kovrand
from conftest import IMAGES, PIN1, PIN2, PYTHON_FOLDER, REPOSITORY, fresh, run_python, serial_of

APP_GUID = "6B29FC40-CA47-1067-B31D-00DD010662DA"
HMAC_KEY = b"application hmac key, longer than one MD5 block of sixty-four bytes"
CIPHER_KEY = "Sixteen chars ok"


def test_provisioning_end_to_end() -> None:
    serial = serial_of("b")
    with kovrand.open(serial) as token:
        fresh(token)
        token.label = "app token"
        token.verify(2, PIN2)
        app = token.mkdir(name="app", guid=APP_GUID)
        app.create_file(1, 40, read_level=1, write_level=2).write(b"settings: 1")
        app.create_file(2, 280).write(bytes(range(256)) + bytes(24))
        app.cd()
        token.store_hmac_key(3, 4, HMAC_KEY)
        token.install_key(5, CIPHER_KEY)

    # Opened afresh, as the application finds it.
    with kovrand.open(serial) as token:
        assert token.label == "app token"
        app = token.cd(guid=APP_GUID)
        assert app == token.directory(name="app") and app.name == "app"
        assert [(f.id, type(f).__name__, f.size) for f in app.files()] == [
            (1, "File", 40), (2, "File", 280), (3, "KeyFile", 16), (4, "KeyFile", 16)]
        assert app.file(2).read() == bytes(range(256)) + bytes(24)
        try:
            app.file(1).read()
            raise AssertionError("a level-1 file was read at state 0")
        except kovrand.RefusedError:
            pass
        token.verify(1, PIN1)
        assert app.file(1).read(11) == b"settings: 1"
        for message in (b"", b"challenge", bytes(55)):
            assert token.hmac(3, 4, message) == hmac.new(HMAC_KEY, message, "md5").digest()
        plaintext = b"a secret the application keeps"
        ciphertext = token.tea(5, plaintext)
        assert ciphertext == kovrand.tea(CIPHER_KEY, plaintext)
        assert kovrand.tea(CIPHER_KEY, ciphertext, decrypt=True) == plaintext
        token.delete_key(5)


def run_example(*answers: str) -> subprocess.CompletedProcess:
    environment = {key: value for key, value in os.environ.items() if key != "KOVRAND_VIRTUAL_TOKENS"}
    environment["PYTHONPATH"] = str(PYTHON_FOLDER)
    return subprocess.run(
        [sys.executable, str(REPOSITORY / "examples" / "provision.py"), "--virtual", str(IMAGES["c"]),
         "--yes"], input="".join(line + "\n" for line in answers), env=environment,
        capture_output=True, text=True, timeout=120)


def test_the_example_provisions_and_provisions_again() -> None:
    serial = serial_of("c")  # the session's process has made the image a factory token
    first = run_example(PIN1, PIN2, "key one", CIPHER_KEY)
    assert first.returncode == 0, first.stderr
    report = json.loads(first.stdout)
    assert report["serial"] == serial and report["hmac_checked"] and report["cipher_checked"]
    # Again: the token initialised before takes its current level-2 PIN.
    again = run_example("5555", "66666666", PIN2, "key two", CIPHER_KEY)
    assert again.returncode == 0, again.stderr
    refused = run_example(PIN1, PIN2, "wrong", "k", CIPHER_KEY)
    assert refused.returncode == 1 and "level-2 PIN was refused" in refused.stderr

    # A process of its own finds the token as the application would.
    check = run_python(CHECK, report["guid"], images=[IMAGES["c"]])
    assert check.returncode == 0, check.stderr
    assert json.loads(check.stdout) == {
        "label": "provisioned", "settings": {"app": "demo", "version": 1},
        "hmac": hmac.new(b"key two", b"x", "md5").hexdigest()}


CHECK = """
import json, sys, kovrand
with kovrand.open() as token:
    app = token.cd(guid=sys.argv[1])
    token.verify(1, "5555")
    settings = app.file(1).read().rstrip(b"\\xff")
    print(json.dumps({"label": token.label, "settings": json.loads(settings),
                      "hmac": token.hmac(2, 3, b"x").hex()}))
"""
