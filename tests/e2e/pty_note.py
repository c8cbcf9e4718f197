#!/usr/bin/env python3
"""pty_note.py: a session on a pseudo-terminal that gets a note from the
background while a line is half typed. Types FIRST at the prompt, runs
COMMAND (which makes the host write a note), waits for the text NOTE, types
REST and a carriage return, then :quit. Prints the transcript.

Usage: pty_note.py FIRST COMMAND NOTE REST PROGRAM [ARG...]"""
import os
import pty
import select
import subprocess
import sys
import time


def main():
    first, command, note, rest = (a.encode() for a in sys.argv[1:5])
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(sys.argv[5], sys.argv[5:])
    transcript = b""
    deadline = time.time() + 30

    def read_until(text):
        nonlocal transcript
        while time.time() < deadline:
            if text in transcript:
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

    steps = [(b"qern> ", first), (b"qern> " + first, None), (note, rest + b"\r"),
             (b"ok", b":quit\r")]
    for wanted, keys in steps:
        if not read_until(wanted):
            break
        if keys is None:
            subprocess.run(command.decode(), shell=True, check=False)
        else:
            os.write(fd, keys)
    read_until(b"\x00never")
    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(transcript)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
