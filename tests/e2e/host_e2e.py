#!/usr/bin/env python3
"""End-to-end tests of the host programs, each case in a temporary directory.

Usage: host_e2e.py BATRUN DIRBACK
"""
import os
import pty
import stat
import subprocess
import sys
import tempfile
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import dirback_cases  # noqa: E402

BATRUN, DIRBACK = (os.path.abspath(p) for p in sys.argv[1:3])
PROMPT = b"\r\n No batch file specified; <file_name><CR> = "
passed = failed = 0


def check(name, problems):
    global passed, failed
    if problems:
        failed += 1
        print("FAIL %s" % name)
        for p in problems:
            print("    " + p)
    else:
        passed += 1
        print("ok   %s" % name)


def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def compare(problems, what, want, got):
    if want != got:
        problems.append("%s: want %r, got %r" % (what, want, got))


def run_dirback_case(row):
    with tempfile.TemporaryDirectory() as root:
        for d in ("SUB", "SUB2", "T"):
            os.mkdir(os.path.join(root, d))
        stack = os.path.join(root, "T", "dirstack.$$$")
        scratch = os.path.join(root, "T", "dirstack.$0$")
        if row["before"] is not None:
            with open(stack, "wb") as f:
                f.write(row["before"])
        env = dict(os.environ, TMPDIR=os.path.join(root, "T"))
        args = [DIRBACK] + row["args"].split()
        p = subprocess.run(args, cwd=root, env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=20)
        problems = []
        compare(problems, "exit code", row["exit"], p.returncode)
        compare(problems, "stdout", row["stdout"], p.stdout)
        compare(problems, "stderr", row["stderr"], p.stderr)
        compare(problems, "stack file", row["after"], read_or_none(stack))
        compare(problems, "scratch file", row["scratch"], read_or_none(scratch))
        check("dirback " + row["name"], problems)


def dirback_extra_cases():
    # Without TMPDIR the stack lies in the root directory, which a test may
    # not write to: only the message for an absent stack is checked there
    # when the root holds none.
    with tempfile.TemporaryDirectory() as root:
        os.mkdir(os.path.join(root, "SUB"))
        with open(os.path.join(root, "dirstack.$$$"), "wb") as f:
            f.write(b"SUB Q")
        # TMPDIR without a separator gets "/" appended; with one keeps it.
        for value in (root, root + "/", root + "//"):
            env = dict(os.environ, TMPDIR=value)
            p = subprocess.run([DIRBACK], cwd=root, env=env, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=20)
            problems = []
            compare(problems, "exit code", 0, p.returncode)
            compare(problems, "stdout", b"SUB Q", p.stdout)
            compare(problems, "stack", b"Q", read_or_none(os.path.join(root, "dirstack.$$$")))
            check("dirback TMPDIR=%s" % value.replace(root, "<dir>"), problems)
            with open(os.path.join(root, "dirstack.$$$"), "wb") as f:
                f.write(b"SUB Q")

    # A scratch file that cannot be created: the stack is kept.
    with tempfile.TemporaryDirectory() as root:
        os.mkdir(os.path.join(root, "SUB"))
        stack = os.path.join(root, "dirstack.$$$")
        with open(stack, "wb") as f:
            f.write(b"SUB Q R")
        os.mkdir(os.path.join(root, "dirstack.$0$"))
        env = dict(os.environ, TMPDIR=root)
        p = subprocess.run([DIRBACK], cwd=root, env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=20)
        problems = []
        compare(problems, "exit code", 1, p.returncode)
        compare(problems, "stdout", b"", p.stdout)
        compare(problems, "stderr", b"dirback: can't rewrite stack", p.stderr)
        compare(problems, "stack", b"SUB Q R", read_or_none(stack))
        check("dirback scratch file cannot be created", problems)


COMSPEC_SCRIPT = """#!/bin/sh
# Records what it was started with, one argument per line.
out="$BATRUN_RECORD"
printf '%s\\n' "$#" > "$out"
for a in "$@"; do printf '[%s]\\n' "$a" >> "$out"; done
printf 'MARK=%s\\n' "$BATRUN_MARK" >> "$out"
printf 'child output'
"""


def run_batrun(root, args, stdin=b"", comspec=None, stdout_file=False):
    record = os.path.join(root, "record.txt")
    if os.path.exists(record):
        os.remove(record)
    env = dict(os.environ, BATRUN_RECORD=record, BATRUN_MARK="inherited")
    env.pop("COMSPEC", None)
    if comspec is not None:
        env["COMSPEC"] = comspec
    out_path = os.path.join(root, "out.txt")
    with open(out_path, "wb") as out:
        p = subprocess.run([BATRUN] + args, cwd=root, env=env, input=stdin,
                           stdout=out if stdout_file else subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=20)
    stdout = read_or_none(out_path) if stdout_file else p.stdout
    return p.returncode, stdout, p.stderr, read_or_none(record)


def batrun_cases():
    with tempfile.TemporaryDirectory() as root:
        script = os.path.join(root, "comspec.sh")
        with open(script, "w") as f:
            f.write(COMSPEC_SCRIPT)
        os.chmod(script, stat.S_IRWXU)
        plain = os.path.join(root, "plain.txt")
        with open(plain, "w") as f:
            f.write("not a program")

        def rec(*args):
            return ("%d\n" % len(args) + "".join("[%s]\n" % a for a in args) + "MARK=inherited\n").encode()

        long_word = "w" * 122
        table = [
            # name, args, stdin, comspec, stdout, record
            ("batch file and two arguments", ["X.BAT", "A", "B"], b"", script, b"child output", rec("-c", "X.BAT A B ")),
            ("a word with a blank becomes two", ["X.BAT", "A B"], b"", script, b"child output", rec("-c", "X.BAT A B ")),
            ("text of 123 bytes runs", ["w" * 121], b"", script, b"child output", rec("-c", "w" * 121 + " ")),
            ("text of 124 bytes is refused", [long_word], b"", script, b"", None),
            ("prompt, CR LF line", [], b"JOB.BAT\r\nNEXT\r\n", script, b"child output" + PROMPT, rec("-c", "JOB.BAT")),
            ("prompt, empty input", [], b"", script, b"child output" + PROMPT, rec("-c", "")),
            ("prompt, long line cut at 71", [], b"L" * 100 + b"\n", script, b"child output" + PROMPT, rec("-c", "L" * 71)),
            ("COMSPEC not set", ["X.BAT"], b"", None, b"", None),
            ("COMSPEC names no file", ["X.BAT"], b"", os.path.join(root, "none"), b"", None),
            ("COMSPEC not executable", ["X.BAT"], b"", plain, b"", None),
            ("COMSPEC is a directory", ["X.BAT"], b"", root, b"", None),
        ]
        for name, args, stdin, comspec, want_out, want_record in table:
            code, out, err, record = run_batrun(root, args, stdin, comspec)
            problems = []
            compare(problems, "exit code", 0, code)
            compare(problems, "stdout", want_out, out)
            compare(problems, "stderr", b"", err)
            compare(problems, "what the command processor got", want_record, record)
            check("batrun " + name, problems)

        # Redirected to a file, the prompt is held until the end: it follows
        # what the child wrote.
        code, out, err, record = run_batrun(root, [], b"JOB\n", script, stdout_file=True)
        problems = []
        compare(problems, "stdout", b"child output" + PROMPT, out)
        check("batrun redirected prompt follows the child", problems)

        # On a terminal every byte goes out at once: the prompt comes first.
        master, slave = pty.openpty()
        tty.setraw(slave)
        env = dict(os.environ, COMSPEC=script, BATRUN_RECORD=os.path.join(root, "record.txt"))
        p = subprocess.Popen([BATRUN], cwd=root, env=env, stdin=subprocess.PIPE,
                             stdout=slave, stderr=subprocess.PIPE)
        os.close(slave)
        p.communicate(b"JOB\n", timeout=20)
        out = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        os.close(master)
        check("batrun prompt on a terminal comes first",
              [] if out == PROMPT + b"child output" else ["stdout: got %r" % out])


for row in dirback_cases("host"):
    run_dirback_case(row)
dirback_extra_cases()
batrun_cases()
print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
