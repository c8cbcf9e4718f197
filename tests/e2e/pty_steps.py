#!/usr/bin/env python3
"""pty_steps.py: runs a program on a pseudo-terminal through a list of steps
and prints everything it wrote (the terminal's transcript).

Usage: pty_steps.py STEP... -- PROGRAM [ARG...]
A STEP is "=TEXT" (wait until TEXT appears after what the last wait saw),
">KEYS" (type KEYS; escapes as in Python strings: \\r Enter) or
"!COMMAND" (run COMMAND with the shell, as from another terminal). A step
that waits more than 10 seconds ends the steps. Exits with the program's
status, or 124 when it has not ended 10 seconds after the last step."""
import codecs
import os
import pty
import select
import subprocess
import sys
import time


def main():
    cut = sys.argv.index("--")
    steps, program = sys.argv[1:cut], sys.argv[cut + 1:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(program[0], program)
    transcript = b""
    seen = 0  # where the last wait's text ended

    def read(until=None, seconds=10.0):
        nonlocal transcript, seen
        end = time.time() + seconds
        while time.time() < end:
            at = transcript.find(until, seen) if until is not None else -1
            if at >= 0:
                seen = at + len(until)
                return True
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    data = os.read(fd, 4096)
                except OSError:
                    return False
                if not data:
                    return False
                transcript += data
        return False

    for step in steps:
        kind, text = step[0], step[1:]
        if kind == "=":
            if not read(text.encode()):
                break
        elif kind == ">":
            os.write(fd, codecs.decode(text, "unicode_escape").encode("latin-1"))
        elif kind == "!":
            subprocess.run(text, shell=True, check=False)
    # The program's last words, and its end: a loaded machine may take a
    # while to shut it down.
    end = time.time() + 10.0
    done, status = os.waitpid(pid, os.WNOHANG)
    while done == 0 and time.time() < end:
        read(None, 0.1)  # at once when the terminal has closed
        time.sleep(0.02)
        done, status = os.waitpid(pid, os.WNOHANG)
    read(None, 0.2)
    if done == 0:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        sys.stdout.buffer.write(transcript)
        return 124
    sys.stdout.buffer.write(transcript)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
