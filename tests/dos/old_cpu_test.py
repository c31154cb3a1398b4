#!/usr/bin/env python3
"""The DOS programs on a CPU older than the 386.

Usage: old_cpu_test.py emulate DOS_BUILD_DIR TOOLS_DIR EMU2_DIR

The programs run under emu2, a DOS emulator with an 8086-class
CPU, in its two variants (to the FLAGS test one is an 80286, the other an
8086), built by TOOLS_DIR/build-emu2.sh into EMU2_DIR once.  A build for
the 386 (its directory holds .elf files) must refuse: each program prints
its refusal, ends with exit code 255 and leaves its directory as it was.
The 8086 build must run its end-to-end cases: the shared dirback table,
a pop to another drive, push and pop, and BATRUN with RECORD.COM
(tests/dos/record.asm) as the command processor.  Each program is one emu2
process on a fresh directory that is drive C (another is drive D), its
standard input, output and error files on the host.  emu2 starts every
EXEC child in a process of its own, so a pop runs under INPLACE.COM
(tests/dos/inplace.asm), which runs it in its own process and then writes
down the current drive and directories.  Cases that emu2's DOS cannot
play as DOS would are skipped with the reason.  Without TOOLS_DIR (a clone
of the repository alone) the test is skipped: exit code 77.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from cases import check, compare, dirback_cases, read_or_none, summary  # noqa: E402
from dosbox import PROMPT, assemble, find, read, record, tail_for, write  # noqa: E402

PROGRAMS = ("BATRUN", "DIRBACK", "DIRPUSH")


def emu2(emulator, root, program, tail="", env=(), cwd="C:\\", stdin=b""):
    """Runs root/program under emulator with root as drive C and root/d as
    drive D, standard input and output redirected to files as DOS would;
    returns (exit code, stdout, stderr).  emu2 takes the command tail as
    one argument and the DOS environment after "--"."""
    host_env = {k: v for k, v in os.environ.items() if not k.startswith("EMU2_")}
    host_env.update(EMU2_DRIVE_C=root, EMU2_DRIVE_D=os.path.join(root, "d"), EMU2_DEFAULT_DRIVE="C",
                    EMU2_CWD=cwd)
    with tempfile.TemporaryDirectory() as io:
        paths = [os.path.join(io, name) for name in ("in", "out", "err")]
        write(paths[0], stdin)
        with open(paths[0], "rb") as i, open(paths[1], "wb") as o, open(paths[2], "wb") as e:
            r = subprocess.run(["setsid", "timeout", "120", emulator, os.path.join(root, program), tail, "--"]
                               + list(env), cwd=root, env=host_env, stdin=i, stdout=o, stderr=e)
        return r.returncode, read_or_none(paths[1]), read_or_none(paths[2])


def machine(root, dos_build):
    """Drive C with the programs, the helpers, SUB and SUB2, and drive D
    with WORK."""
    for name in ("SUB", "SUB2", os.path.join("d", "WORK")):
        os.makedirs(os.path.join(root, name))
    for name in PROGRAMS:
        shutil.copy(os.path.join(dos_build, name + ".COM"), root)
    for helper in ("inplace", "record"):
        assemble(helper + ".asm", os.path.join(root, helper.upper() + ".COM"))


def run_in_place(emulator, root, program, tail="", env=(), cwd="C:\\"):
    """Runs program through INPLACE.COM, so that the directories it leaves
    can be read; returns (exit code, stdout, stderr, where), where being
    what INPLACE.COM wrote: the program's exit code, the current drive and
    the directories of C and D."""
    code, out, err = emu2(emulator, root, "INPLACE.COM", " C:\\WHERE.TXT C:\\%s%s" % (program, tail), env, cwd)
    where = read(root, "WHERE.TXT")
    if where is not None:
        os.remove(find(root, "WHERE.TXT"))
    return code, out, err, where


def refusals(emulator, dos_build):
    """The 386 build: each program refuses and touches nothing."""
    for name in PROGRAMS:
        with tempfile.TemporaryDirectory() as d:
            shutil.copy(os.path.join(dos_build, name + ".COM"), d)
            write(os.path.join(d, "DIRSTACK.$$$"), b"C:\\ C:\\")
            before = sorted(os.listdir(d))
            code, out, err = emu2(emulator, d, name + ".COM", " X",
                                  ["TMPDIR=C:\\", "COMSPEC=C:\\" + name + ".COM"])
            problems = []
            compare(problems, "stdout", name.encode() + b" needs an 80386 or later\r\n", out)
            compare(problems, "exit code", 255, code)
            compare(problems, "directory", before, sorted(os.listdir(d)))
            compare(problems, "stack file", b"C:\\ C:\\", read(d, "DIRSTACK.$$$"))
            compare(problems, "stderr", b"", err)
            check("%s refuses under %s" % (name, os.path.basename(emulator)), problems)


def dirback_table(emulator, dos_build, tag):
    """The shared dirback cases, each on a fresh drive C: the stack in
    C:\\S, the pop started in C:\\."""
    for row in dirback_cases("dos"):
        if row["before"] is not None and row["before"].split(b" ")[0] == b"":
            print("skip DIRBACK %s %s: emu2's CHDIR (INT 21h 3Bh) takes an empty path for the current "
                  "directory, where DOS refuses it" % (row["name"], tag))
            continue
        with tempfile.TemporaryDirectory() as root:
            machine(root, dos_build)
            os.mkdir(os.path.join(root, "S"))
            if row["before"] is not None:
                write(os.path.join(root, "S", "DIRSTACK.$$$"), row["before"])
            args = (" " + row["args"]) if row["args"] else ""
            code, out, err, where = run_in_place(emulator, root, "DIRBACK.COM", args, ["TMPDIR=C:\\S"])
            problems = []
            compare(problems, "stdout", row["stdout"], out)
            compare(problems, "stderr", row["stderr"], err)
            compare(problems, "stack file", row["after"], read(os.path.join(root, "S"), "DIRSTACK.$$$"))
            compare(problems, "scratch file", row["scratch"], read(os.path.join(root, "S"), "DIRSTACK.$0$"))
            cwd = "" if row["cwd"] == "." else row["cwd"]
            compare(problems, "exit code, current drive and directories after",
                    ("%d C: C:\\%s D:\\" % (row["exit"], cwd)).encode(), where)
            compare(problems, "emu2's exit code", 0, code)
            check("DIRBACK %s %s" % (row["name"], tag), problems)


def push_and_pop(emulator, dos_build, tag):
    with tempfile.TemporaryDirectory() as root:
        machine(root, dos_build)
        env = ["TMPDIR=C:\\"]
        problems = []
        # An entry on drive D while C is current: the pop changes D's
        # directory and leaves the current drive and its directory alone.
        write(os.path.join(root, "DIRSTACK.$$$"), b"D:\\WORK SUB")
        compare(problems, "pop", (0, b"D:\\WORK SUB", b"", b"0 C: C:\\ D:\\WORK"),
                run_in_place(emulator, root, "DIRBACK.COM", env=env))
        compare(problems, "stack", b"SUB", read(root, "DIRSTACK.$$$"))
        check("DIRBACK entry on another drive keeps the current drive " + tag, problems)

        problems = []
        os.remove(find(root, "DIRSTACK.$$$"))
        for where in ("C:\\SUB", "C:\\SUB2"):
            compare(problems, "push in " + where, (0, b"", b""), emu2(emulator, root, "DIRPUSH.COM", env=env, cwd=where))
        compare(problems, "stack after two pushes", b"C:\\SUB2 C:\\SUB ", read(root, "DIRSTACK.$$$"))
        compare(problems, "first pop", (0, b"C:\\SUB2 C:\\SUB ", b"", b"0 C: C:\\SUB2 D:\\"),
                run_in_place(emulator, root, "DIRBACK.COM", env=env))
        compare(problems, "second pop", (0, b"C:\\SUB ", b"", b"0 C: C:\\SUB D:\\"),
                run_in_place(emulator, root, "DIRBACK.COM", env=env))
        compare(problems, "stack at the end", None, read(root, "DIRSTACK.$$$"))
        compare(problems, "pop of the empty stack", (0, b"", b"dirback: Directory stack empty", b"1 C: C:\\ D:\\"),
                run_in_place(emulator, root, "DIRBACK.COM", env=env))
        check("DIRPUSH and DIRBACK round trip " + tag, problems)


def batrun(emulator, dos_build, tag):
    """BATRUN with RECORD.COM as the command processor, which emu2's EXEC
    starts in an emulator of its own."""
    w121, w122 = b"W" * 121, b"W" * 122
    cases = [
        # name, tail, standard input, COMSPEC, the record's tail, stdout,
        # and when nothing runs, the message (exit code 1)
        ("argument path tail and environment", " X.BAT A  B", b"", "C:\\RECORD.COM",
         tail_for(b"X.BAT A B \r"), b"", b""),
        ("prompt with standard input from a file", "", b"X.BAT P Q\r\nECHO NOT RUN\r\n", "C:\\RECORD.COM",
         tail_for(b"X.BAT P Q"), PROMPT, b""),
        ("prompt, empty line", "", b"\r\nX.BAT\r\n", "C:\\RECORD.COM", tail_for(b""), PROMPT, b""),
        ("text of 123 bytes", " " + w121.decode(), b"", "C:\\RECORD.COM", tail_for(w121 + b" \r"), b"", b""),
        ("text of 124 bytes is refused", " " + w122.decode(), b"", "C:\\RECORD.COM", None, b"",
         b"batrun: command line too long (at most 121 bytes)"),
        ("COMSPEC names no file", " X", b"", "C:\\NONE.COM", None, b"",
         b"batrun: can't run C:\\NONE.COM: file not found"),
        ("COMSPEC not set", " X", b"", None, None, b"", b"batrun: COMSPEC not set"),
    ]
    for name, tail, stdin, comspec, want, stdout, message in cases:
        with tempfile.TemporaryDirectory() as root:
            machine(root, dos_build)
            env = ["MARK=COPIED"] + (["COMSPEC=" + comspec] if comspec else [])
            problems = []
            compare(problems, "exit code, stdout, stderr", (1 if message else 0, stdout, message),
                    emu2(emulator, root, "BATRUN.COM", tail, env, stdin=stdin))
            got, environment = record(read(root, "RECORD.BIN"))[1:]
            compare(problems, "command tail", want, got)
            if want is not None:
                for entry in (b"MARK=COPIED\0", b"COMSPEC=C:\\RECORD.COM\0"):
                    if entry not in (environment or b""):
                        problems.append("environment lacks %r: %r" % (entry, environment))
            check("BATRUN %s %s" % (name, tag), problems)


def emulate(dos_build, tools, emu2_dir):
    if not os.path.isfile(os.path.join(tools, "build-emu2.sh")):
        print("skipped: %s is absent, so emu2 cannot be built" % tools)
        return 77
    dos_build, emu2_dir = os.path.abspath(dos_build), os.path.abspath(emu2_dir)
    emulators = [os.path.join(emu2_dir, e) for e in ("emu2-8086", "emu2")]
    if not all(os.path.isfile(e) for e in emulators):
        subprocess.run(["bash", os.path.join(tools, "build-emu2.sh"), emu2_dir], check=True)
    built_for_386 = any(name.endswith(".elf") for name in os.listdir(dos_build))
    for emulator in emulators:
        tag = "(%s)" % os.path.basename(emulator)
        if built_for_386:
            refusals(emulator, dos_build)
            continue
        dirback_table(emulator, dos_build, tag)
        push_and_pop(emulator, dos_build, tag)
        batrun(emulator, dos_build, tag)
    return summary()


if __name__ == "__main__":
    sys.exit(emulate(*sys.argv[2:5]))
