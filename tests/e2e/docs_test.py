#!/usr/bin/env python3
"""Every message the programs can write is in their manual page, in
README.md's tables and, for the DOS programs, in the DOS manual; every
message those documents quote is one the programs write; and the shell
functions look for no text of the programs.

Usage: docs_test.py SOURCE_DIR

The messages are taken from the sources, whole: each message stands in one
string literal, with its program's name, and "%s" where a word goes (a
number, a directory, a file and the system's reason).  A message changed
in the source fails here, naming each document that still has the old
words.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import check, summary  # noqa: E402

SOURCE = os.path.abspath(sys.argv[1])
PROGRAMS = ("batrun", "dirback", "dirpush")
# A string literal of C++ (adjacent literals are joined first), and the
# strings of the DOS start-up in NASM, which put the program's name in
# front ("db PROGRAM_NAME, " needs DOS 2.0 or later"").
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
MESSAGE = re.compile(r"^(?:(?:batrun|dirback|dirpush): .+|Not enough memory|(?:BATRUN|DIRBACK|DIRPUSH)? ?needs .+)$")
# Where each program's messages must be found, and which of them.
DOCUMENTS = (
    ("man/batrun.1", "batrun", "all"),
    ("man/dirback.1", "dirback", "all"),
    ("man/dirpush.1", "dirpush", "all"),
    ("doc/batutils.txt", "batrun", "dos"),
    ("doc/batutils.txt", "dirback", "dos"),
    ("doc/batutils.txt", "dirpush", "dos"),
    ("README.md", "batrun", "named"),
    ("README.md", "dirback", "named"),
    ("README.md", "dirpush", "named"),
)
# Messages only a host writes, which the DOS manual does not list: those
# the sources mark HOST_TEXT("..."), and those about the lock, which the
# DOS programs do not take.
HOST_ONLY = {"dirback: can't lock %s", "dirpush: can't lock %s", "dirback: can't lock stack",
             "dirpush: can't lock stack"}
# The shell functions (fish's too), whose matches on the programs' texts are
# checked.
FUNCTIONS = "share"


def sources():
    for folder in ("launcher", "stack", "runtime", "platform"):
        for base, _, files in os.walk(os.path.join(SOURCE, folder)):
            for name in sorted(files):
                with open(os.path.join(base, name), encoding="latin-1") as f:
                    yield name, f.read()


def messages():
    """Each program's messages: those with its name, and the start-up's,
    which every DOS program shares."""
    found = set()
    for name, text in sources():
        # "a" "b" on two lines is one literal to the compiler.
        text = re.sub(r'"\s*\n\s*"', "", text)
        HOST_ONLY.update(re.findall(r'HOST_TEXT\("((?:[^"\\\n]|\\.)*)"\)', text))
        for literal in LITERAL.findall(text):
            literal = literal.replace("\\r", "").replace("\\n", "")
            if MESSAGE.match(literal.strip()):
                found.add(literal.strip() if literal.strip().startswith("needs") else literal)
    # The start-up's refusals put the program's name in front of the rest.
    for m in [m for m in found if m.startswith("needs ")]:
        found.remove(m)
        found.update("%s %s" % (name.upper(), m) for name in PROGRAMS)
    shared = {m for m in found if m == "Not enough memory"}
    return {program: shared | {m for m in found if m.lower().startswith(program)} for program in PROGRAMS}


def split_messages(found):
    """Messages whose tail is written apart from them: a literal that ends
    in a blank, which is the start of a message and not all of it."""
    return sorted(m for ms in found.values() for m in ms if m.endswith(" ") or m.endswith(":"))


def render_man(text):
    """A manual page as it reads: the font macros' words joined as troff
    joins them, the escapes for a backslash and a minus undone."""
    lines = []
    for line in text.splitlines():
        m = re.match(r"^\.(?:B|I|BI|IB|BR|RB|IR|RI)\s+(.*)$", line)
        if m:
            line = "".join(a[1:-1] if a.startswith('"') else a for a in re.findall(r'"[^"]*"|\S+', m.group(1)))
        lines.append(line)
    return "\n".join(lines).replace("\\e", "\\").replace("\\-", "-").replace("\\(aq", "'")


def text_of(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        text = f.read()
    return render_man(text) if path.startswith("man/") else text


# Where a quoted message ends in the documents: a closing quote or
# backtick, a point, a comma, a colon (the reason behind a file), the end
# of a line, or two blanks (the column of a table of messages).
END = r"(?=[`\"',.;:)]|[ \t]*$|[ \t]{2})"


def pattern_of(message):
    """A message as the documents write it: a blank may be a line end, and
    the word for "%s" is any word (N, DIR, FILE: REASON, 3, C:\\NOPE)."""
    parts = [r"\s+".join(re.escape(w) for w in part.split(" ")) for part in message.split("%s")]
    return re.compile(r"\S+?".join(parts) + END, re.M)


def quoted_messages(path, text):
    """The messages a document quotes: in README.md the code spans, in a
    manual page the lines set in bold, in the DOS manual the lines of its
    tables of messages and the double-quoted texts, that start with a
    program's name."""
    start = r"(?:batrun|dirback|dirpush): "
    if path == "README.md":
        found = re.findall(r"`(%s[^`]*)`" % start, text)
    elif path.startswith("man/"):
        found = re.findall(r"^(%s.*)$" % start, text, re.M)
        found = [re.sub(r"[\s,.;]+$", "", f) for f in found]
    else:
        found = [re.split(r"\s{2,}", m)[0] for m in re.findall(r"^\s+(%s.*)$" % start, text, re.M)]
        found += re.findall(r'"(%s[^"]*)"' % start, text)
    return [re.sub(r"\s+", " ", f).strip() for f in found]


def functions_texts():
    """The programs' texts that the shell functions look for: the quoted
    texts with a program's name on lines that write nothing themselves."""
    found = []
    for base, _, files in os.walk(os.path.join(SOURCE, FUNCTIONS)):
        for name in sorted(files):
            with open(os.path.join(base, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    if re.search(r"\b(?:printf|echo|print|_dirstack_put)\b", line) or line.lstrip().startswith("#"):
                        continue
                    for t in re.findall(r'"((?:batrun|dirback|dirpush): [^"]*)"', line) + \
                            re.findall(r"'((?:batrun|dirback|dirpush): [^']*)'", line):
                        found.append(("%s line %d" % (name, number), t))
    return found


def functions_own():
    """The messages the shell functions write themselves."""
    own = set()
    for base, _, files in os.walk(os.path.join(SOURCE, FUNCTIONS)):
        for name in files:
            with open(os.path.join(base, name), encoding="utf-8") as f:
                text = f.read()
                own.update(re.findall(r'"((?:batrun|dirback|dirpush): [^"$]*)"', text))
                own.update(re.findall(r"'((?:batrun|dirback|dirpush): [^'$]*)'", text))
    return own


def main():
    found = messages()
    check("messages found in the sources", [] if len(found["dirback"]) > 4 and len(found["dirpush"]) > 4
          else ["too few: %r" % found])
    check("each message stands whole in one literal",
          ["%r ends in a blank or a colon: put the rest in the same literal, %%s where a word goes" % m
           for m in split_messages(found)])
    every = set().union(*found.values())
    own = functions_own()
    for path, program, which in DOCUMENTS:
        text = text_of(path)
        wanted = sorted(found[program])
        if which == "dos":
            wanted = [m for m in wanted if m not in HOST_ONLY]
        if which == "named":
            wanted = [m for m in wanted if m.startswith(program + ": ")]
        missing = [m for m in wanted if not pattern_of(m).search(text)]
        check("%s quotes every message of %s" % (path, program),
              ["%r is not there (as the source has it now)" % m for m in missing])
    for path in sorted(set(d[0] for d in DOCUMENTS)):
        text = text_of(path)
        stale = [q for q in quoted_messages(path, text)
                 if not any(pattern_of(m).match(q + "  ") for m in every) and q not in own]
        check("%s quotes no message the programs do not write" % path,
              ["%r is no message of the programs (any more)" % q for q in stale])
    # The program decides where the shell goes and what to say: a
    # function that matched one of its messages would go wrong the day
    # the message changed.
    check("the shell functions look for no program text",
          ["%s: looks for %r" % (where, t) for where, t in functions_texts()])
    return summary()


sys.exit(main())
