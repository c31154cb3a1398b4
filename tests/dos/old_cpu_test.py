#!/usr/bin/env python3
"""The DOS programs on a CPU older than the 386.

Usage: old_cpu_test.py precheck DOS_BUILD_DIR
       old_cpu_test.py emulate DOS_BUILD_DIR TOOLS_DIR EMU2_DIR

precheck: the start of every .COM, from offset 100h up to its symbol
precheck_end, must run on an 8086: objdump disassembles it as 8086 code,
and no instruction may be a 386 or 186 form (an 0Fh opcode or 66h/67h
prefix, FS or GS, 32-bit registers, 60h-6Fh, C0h/C1h/C8h/C9h).

emulate: each .COM is run under emu2, a DOS emulator with an 8086-class
CPU, in its two variants (to the FLAGS test one is an 80286, the other an
8086), built by TOOLS_DIR/build-emu2.sh into EMU2_DIR once.  Each program
must print its refusal, end with exit code 255 and leave its directory as
it was.  Without TOOLS_DIR (a clone of the repository alone) the test is
skipped: exit code 77.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from cases import check, compare, summary  # noqa: E402

PROGRAMS = ("BATRUN", "DIRBACK", "DIRPUSH")
PREFIXES_8086 = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
NOT_8086 = {0x0F, 0xC0, 0xC1, 0xC8, 0xC9, 0xF1} | set(range(0x60, 0x70))
LINE = re.compile(r"^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*(?:\t(.*))?$")


def precheck_end(dos_build, name):
    out = subprocess.run(["nm", os.path.join(dos_build, name + ".elf")], capture_output=True, text=True,
                         check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] == "precheck_end":
            return int(parts[0], 16) - 0x100
    return None


def instructions(image, length):
    """(offset, bytes, text) of each instruction objdump finds in the first
    length bytes of the image, decoded as 8086 code."""
    out = subprocess.run(["objdump", "-D", "-b", "binary", "-m", "i8086", "--stop-address=%d" % length, image],
                         capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        data = bytes(int(b, 16) for b in m.group(2).split())
        if m.group(3) is None and found:        # the rest of a long one
            offset, first, text = found[-1]
            found[-1] = (offset, first + data, text)
        else:
            found.append((int(m.group(1), 16), data, m.group(3) or ""))
    return found


def not_8086(data, text):
    i = 0
    while i < len(data) - 1 and data[i] in PREFIXES_8086:
        i += 1
    if data[i] in NOT_8086:
        return "opcode %02Xh" % data[i]
    for bad in ("(bad)", "%fs", "%gs", "%e", "%cr", "%dr"):
        if bad in text:
            return bad
    return None


def precheck(dos_build):
    for name in PROGRAMS:
        problems = []
        image = os.path.join(dos_build, name + ".COM")
        end = precheck_end(dos_build, name)
        if not end:
            check(name + " pre-check is 8086 code", ["no precheck_end symbol"])
            continue
        found = instructions(image, end)
        covered = sum(len(data) for _, data, _ in found)
        compare(problems, "bytes decoded", end, covered)
        for offset, data, text in found:
            why = not_8086(data, text)
            if why:
                problems.append("%04X: %s %s (%s)" % (0x100 + offset, data.hex(), text, why))
        if not any("int    $0x21" in text for _, _, text in found):
            problems.append("no INT 21h: not the pre-check")
        check("%s pre-check is 8086 code (%d bytes, %d instructions)" % (name, end, len(found)), problems)
    return summary()


def emulate(dos_build, tools, emu2_dir):
    if not os.path.isfile(os.path.join(tools, "build-emu2.sh")):
        print("skipped: %s is absent, so emu2 cannot be built" % tools)
        return 77
    emulators = [os.path.join(emu2_dir, e) for e in ("emu2", "emu2-8086")]
    if not all(os.path.isfile(e) for e in emulators):
        subprocess.run(["bash", os.path.join(tools, "build-emu2.sh"), emu2_dir], check=True)
    for emulator in emulators:
        for name in PROGRAMS:
            with tempfile.TemporaryDirectory() as d:
                shutil.copy(os.path.join(dos_build, name + ".COM"), d)
                with open(os.path.join(d, "DIRSTACK.$$$"), "wb") as f:
                    f.write(b"C:\\ C:\\")
                before = sorted(os.listdir(d))
                # emu2 takes the command tail as one argument, and the
                # environment after "--".
                r = subprocess.run(["setsid", "timeout", "10", "stdbuf", "-oL", emulator, name + ".COM", " X",
                                    "--", "TMPDIR=C:\\", "COMSPEC=C:\\" + name + ".COM"],
                                   cwd=d, stdin=subprocess.DEVNULL, capture_output=True)
                problems = []
                compare(problems, "stdout", name.encode() + b" needs an 80386 or later\r\n", r.stdout)
                compare(problems, "exit code", 255, r.returncode)
                compare(problems, "directory", before, sorted(os.listdir(d)))
                with open(os.path.join(d, "DIRSTACK.$$$"), "rb") as f:
                    compare(problems, "stack file", b"C:\\ C:\\", f.read())
                if r.stderr:
                    problems.append("emulator: %r" % r.stderr[:200])
                check("%s refuses under %s" % (name, os.path.basename(emulator)), problems)
    return summary()


if __name__ == "__main__":
    if sys.argv[1] == "precheck":
        sys.exit(precheck(sys.argv[2]))
    sys.exit(emulate(*sys.argv[2:5]))
