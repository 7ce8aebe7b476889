#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
# kovr.exe asking for PINs in the console, as a user at a terminal meets it
# under wine: the console is wine's, drawn on a pseudo-terminal. A PIN is
# typed without echo, a confirmation with it; a PIN with a non-ASCII letter
# typed in the console is the same PIN as its UTF-8 bytes piped in later.
#   console_pins_test.py KOVR_EXE WORKDIR RUNNER...
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import termios
import time

kovr, work, runner = sys.argv[1], sys.argv[2], sys.argv[3:]
PIN1, PIN2 = "pïn-1", "pin-2"


def shown(raw):
    """The text the console shows: cursor steps right are spaces, other
    control sequences dropped."""
    text = raw.decode("utf-8", "replace")
    text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), text)
    return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text).replace("\r", "")


def on_console(args, dialogue):
    """kovr ARGS on a pseudo-terminal; each (question, answer) of dialogue is
    typed once its question shows and the console has gone quiet (wine
    takes the terminal over only when the program first reads it), without
    a line end when the answer is a control character. The exit code is
    None when kovr had to be killed."""
    pid, fd = pty.fork()
    if pid == 0:
        # Wide enough that no message is wrapped.
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 250, 0, 0))
        os.chdir(work)
        os.environ["LANG"] = "C.UTF-8"
        os.execvp(runner[0], runner + [kovr] + args)
    raw, step, deadline = b"", 0, time.time() + 20
    while time.time() < deadline:
        if select.select([fd], [], [], 0.5)[0]:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            raw += chunk
            continue
        if step < len(dialogue) and shown(raw).count(dialogue[step][0]) > \
                [q for q, _ in dialogue[:step]].count(dialogue[step][0]):
            answer = dialogue[step][1]
            os.write(fd, (answer if answer < " " else answer + "\r").encode())
            step += 1
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        return None, shown(raw)
    os.close(fd)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), shown(raw)


def piped(args, data):
    run = subprocess.run(runner + [kovr] + args, cwd=work, input=data.encode(),
                         capture_output=True, start_new_session=True)
    return run.returncode, run.stdout.decode("utf-8", "replace") + run.stderr.decode("utf-8", "replace")


failures = []


def check(condition, what, text):
    if not condition:
        failures.append(f"{what}:\n{text}")


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
image = ["--virtual", "console.tok"]

code, text = on_console(image + ["init", "--force"], [
    ("New level-1 PIN: ", PIN1), ("Repeat the new level-1 PIN: ", PIN1),
    ("New level-2 PIN: ", PIN2), ("Repeat the new level-2 PIN: ", PIN2)])
check(code == 0, f"init exited {code}", text)
check("initialised" in text, "init did not report", text)
check(PIN1 not in text and PIN2 not in text, "a PIN was shown", text)

code, text = piped(image + ["verify", "--level", "1"], PIN1 + "\n")
check(code == 0, "the console's PIN, piped as UTF-8, was refused", text)

# Differing entries change nothing; a declined confirmation keeps the token.
code, text = on_console(image + ["change-pin", "--level", "1"], [
    ("Current level-1 PIN: ", PIN1), ("New level-1 PIN: ", "new-one"),
    ("Repeat the new level-1 PIN: ", "new-two")])
check(code == 2 and "differ; nothing was changed" in text, f"change-pin exited {code}", text)
check("new-one" not in text and "new-two" not in text, "a new PIN was shown", text)
code, text = on_console(image + ["init", "--level", "2"], [("Level-2 PIN: ", PIN2), ("[y/N] ", "no")])
check(code != 0 and "[y/N] no" in text, f"a declined init exited {code}", text)
code, text = piped(image + ["verify", "--level", "1"], PIN1 + "\n")
check(code == 0, "the level-1 PIN changed", text)

# Ctrl+C at a hidden question ends kovr (the echo is put back on the way).
code, text = on_console(image + ["verify", "--level", "1"], [("Level-1 PIN: ", "\x03")])
check(code is not None and "accepted" not in text, f"Ctrl+C at the PIN left kovr {code}", text)

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
