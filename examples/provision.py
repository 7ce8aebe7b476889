#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Provisions a token for an application: new PINs, a directory for the
application with its settings file, an HMAC key held by the token, and a
cipher key in a key slot; then checks the token's results against Python's
own HMAC-MD5 and the library's host cipher.

    python3 examples/provision.py [--serial HEX] [--virtual IMAGE] [--yes]

PINs and keys are never taken from the command line: they are asked for
without echo on a terminal, and otherwise read from standard input, one a
line, in this order: the new level-1 PIN, the new level-2 PIN, for a token
that was initialised before its current level-2 PIN, the HMAC key and the
cipher key (16 characters).

Initialising erases every file, directory and key file of the token.
"""

from __future__ import annotations

import argparse
import getpass
import hmac
import json
import sys
import uuid
from typing import Dict, List, Optional

import kovrand

APPLICATION = uuid.UUID("6B29FC40-CA47-1067-B31D-00DD010662DA")
SETTINGS_FILE, INNER_KEY_FILE, OUTER_KEY_FILE = 1, 2, 3
CIPHER_SLOT = 0
CHALLENGE = b"provisioning check"


def ask(prompt: str) -> str:
    """A secret from the terminal (no echo) or the next line of input."""
    if sys.stdin.isatty():
        return getpass.getpass(prompt + ": ")
    line = sys.stdin.readline()
    if not line:
        raise SystemExit(f"provision: standard input ended before the {prompt}")
    return line.rstrip("\r\n")


def confirmed(token: kovrand.Token, assume_yes: bool) -> bool:
    if assume_yes:
        return True
    if not sys.stdin.isatty():
        raise SystemExit("provision: give --yes to initialise a token without a terminal")
    answer = input(f"Initialise token {token.serial}? Everything on it is erased. [y/N] ")
    return answer.strip().lower() in ("y", "yes")


def provision(token: kovrand.Token) -> Dict[str, object]:
    pin1, pin2 = ask("new level-1 PIN"), ask("new level-2 PIN")
    try:
        token.initialise(pin1, pin2, retries1=5, retries2=3)
    except kovrand.RefusedError:
        # A token initialised before takes it only at level 2.
        token.verify(2, ask("current level-2 PIN"))
        token.initialise(pin1, pin2, retries1=5, retries2=3)
    token.label = "provisioned"

    # Everything below is kept at level 2.
    token.verify(2, pin2)
    app = token.mkdir(name="app", guid=APPLICATION)
    settings = app.create_file(SETTINGS_FILE, 64, read_level=1, write_level=2)
    settings.write(json.dumps({"app": "demo", "version": 1}).encode())

    app.cd()
    hmac_key = ask("HMAC key").encode()
    token.store_hmac_key(INNER_KEY_FILE, OUTER_KEY_FILE, hmac_key)
    token_digest = token.hmac(INNER_KEY_FILE, OUTER_KEY_FILE, CHALLENGE)
    if token_digest != hmac.new(hmac_key, CHALLENGE, "md5").digest():
        raise SystemExit("provision: the token's HMAC-MD5 differs from Python's")

    cipher_key = ask("cipher key (16 characters)")
    # Initialisation leaves the key slots as they were.
    try:
        token.delete_key(CIPHER_SLOT)
    except kovrand.KeySlotError:
        pass
    token.install_key(CIPHER_SLOT, cipher_key)
    ciphertext = token.tea(CIPHER_SLOT, CHALLENGE)
    if ciphertext != kovrand.tea(cipher_key, CHALLENGE):
        raise SystemExit("provision: the token's cipher differs from the host's")
    token.reset_security()

    return {
        "serial": token.serial,
        "label": token.label,
        "directory": app.id,
        "guid": str(app.guid),
        "files": [entry.id for entry in app.files()],
        "hmac_checked": True,
        "cipher_checked": True,
    }


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description="Provision a kovrand token.")
    parser.add_argument("--serial", help="the token's serial number (default: the first token)")
    parser.add_argument("--virtual", action="append", metavar="IMAGE",
                        help="use a virtual token image (repeatable)")
    parser.add_argument("--yes", action="store_true", help="do not ask before initialising")
    options = parser.parse_args(argv)
    try:
        with kovrand.open(options.serial, virtual=options.virtual) as token:
            if not confirmed(token, options.yes):
                print("Not confirmed; the token was not changed.", file=sys.stderr)
                return 1
            print(json.dumps(provision(token)))
    except kovrand.Error as error:
        print(f"provision: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
