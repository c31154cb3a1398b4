#!/usr/bin/env python3
"""Every message the programs can write is in their manual page and, for
the DOS programs, in the DOS manual.

Usage: docs_test.py SOURCE_DIR

The messages are taken from the sources, so a message added to a program
but not to its documents fails here.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import check, summary  # noqa: E402

SOURCE = os.path.abspath(sys.argv[1])
# The messages, as they stand in string literals of the sources.
PATTERN = re.compile(r'"((?:dirback|dirpush): [^"\n]+|Not enough memory|(?:BATRUN|DIRBACK|DIRPUSH)? ?needs [^"$\\\n]+)')
# Where each program's messages must be found.
DOCUMENTS = (
    ("batrun", "man/batrun.1"),
    ("dirback", "man/dirback.1"),
    ("dirpush", "man/dirpush.1"),
    ("batrun", "doc/batutils.txt"),
    ("dirback", "doc/batutils.txt"),
    ("dirpush", "doc/batutils.txt"),
)
# The DOS programs take no lock.  On a host the messages about a file name
# it and the reason ("dirpush: can't lock FILE: REASON"); the sources hold
# their first words.
HOST_ONLY = ("dirback: can't lock stack", "dirpush: can't lock stack", "dirback: can't lock", "dirpush: can't lock",
             "dirback: can't make", "dirpush: can't make")


def messages():
    """Each program's messages: those with its name, and the start-up's,
    which every DOS program shares."""
    found = set()
    for folder in ("launcher", "stack", "runtime", "platform"):
        for base, _, files in os.walk(os.path.join(SOURCE, folder)):
            for name in files:
                with open(os.path.join(base, name), encoding="latin-1") as f:
                    found.update(m.strip() for m in PATTERN.findall(f.read()))
    # The start-up's refusals put the program's name in front of the rest.
    for m in [m for m in found if m.startswith("needs ")]:
        found.remove(m)
        found.update("%s %s" % (name, m) for name in ("BATRUN", "DIRBACK", "DIRPUSH"))
    shared = {m for m in found if m == "Not enough memory"}
    return {program: shared | {m for m in found if m.lower().startswith(program)}
            for program in ("batrun", "dirback", "dirpush")}


def text_of(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        text = f.read()
    # The manual pages escape a backslash and a minus.
    return text.replace("\\e", "\\").replace("\\-", "-")


def main():
    found = messages()
    check("messages found in the sources", [] if len(found["dirback"]) > 4 and len(found["dirpush"]) > 4
          else ["too few: %r" % found])
    for program, path in DOCUMENTS:
        text = text_of(path)
        missing = [m for m in sorted(found[program])
                   if m not in text and not (path.startswith("doc/") and m in HOST_ONLY)]
        check("%s lists every message of %s" % (path, program), ["missing: %r" % m for m in missing])
    return summary()


sys.exit(main())
