#!/usr/bin/env python3
"""pty_run.py: runs a program on a pseudo-terminal, types keys into it and
prints everything it wrote (the terminal's transcript) on standard output.

Usage: pty_run.py KEYS PROGRAM [ARG...]
KEYS is typed line by line: each piece up to and including a carriage return
is sent once the prompt "qern> " has appeared one more time (so completion
and line editing see what a person would type); escapes as in Python
strings (\\t Tab, \\r Enter, \\x04 Ctrl-D, \\x1b[A the up arrow). Exits with
the program's status, or 124 when it has not ended within 30 seconds."""
import codecs
import os
import pty
import select
import sys
import time

PROMPT = b"qern> "


def main():
    keys = codecs.decode(sys.argv[1], "unicode_escape").encode("latin-1")
    pieces = []
    while keys:
        cut = keys.find(b"\r")
        cut = len(keys) if cut < 0 else cut + 1
        pieces.append(keys[:cut])
        keys = keys[cut:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(sys.argv[2], sys.argv[2:])
    transcript = b""
    deadline = time.time() + 30
    sent = 0
    status = None
    while time.time() < deadline:
        if sent < len(pieces) and transcript.count(PROMPT) > sent:
            os.write(fd, pieces[sent])
            sent += 1
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                data = b""
            if not data:
                break
            transcript += data
        else:
            done, st = os.waitpid(pid, os.WNOHANG)
            if done:
                status = st
                break
    if status is None:
        try:
            _, status = os.waitpid(pid, os.WNOHANG if time.time() >= deadline else 0)
        except ChildProcessError:
            status = 0
    sys.stdout.buffer.write(transcript)
    sys.stdout.flush()
    if time.time() >= deadline:
        os.kill(pid, 9)
        sys.exit(124)
    sys.exit(os.waitstatus_to_exitcode(status) if status is not None else 0)


main()
