#!/usr/bin/env python3
"""The DOS programs' code that must run on an 8086 is 8086 code.

Usage: code_scan.py DOS_BUILD_DIR

objdump disassembles the code of each .COM as 8086 code, and no
instruction may be one that an 8086 lacks: an 0Fh opcode, a 66h or 67h
prefix, FS or GS (64h, 65h), PUSHA/POPA, BOUND, ARPL, PUSH or IMUL with an
immediate, INS/OUTS (60h-6Fh), a shift or rotate by an immediate other than
1 (C0h, C1h), ENTER/LEAVE (C8h, C9h).

Which code that is depends on the build:
- the 8086 build (wlink, no ELF image beside the .COM): all of it, from
  offset 100h to the end of the last segment of class CODE in the link
  map, so that data is not read as code;
- the 386 build (GNU ld): the part that runs before the start-up has
  checked for a 386, from offset 100h up to the symbol precheck_end, read
  from the ELF image.
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from cases import check, compare, summary  # noqa: E402

PROGRAMS = ("BATRUN", "DIRBACK", "DIRPUSH")
PREFIXES_8086 = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
NOT_8086 = {0x0F, 0xC0, 0xC1, 0xC8, 0xC9, 0xF1} | set(range(0x60, 0x70))
LINE = re.compile(r"^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*(?:\t(.*))?$")
WIDE = re.compile(r"\(bad\)|%fs|%gs|%e(ax|bx|cx|dx|si|di|sp|bp)\b|%cr|%dr")
SEGMENT = re.compile(r"^(\w+)\s+(\w+)\s+\w+\s+([0-9a-f]{4}):([0-9a-f]{4})\s+([0-9a-f]{8})$", re.M)


def code_end_wlink(map_path):
    """The image offset behind the last CODE segment of a wlink map."""
    with open(map_path) as f:
        text = f.read()
    ends = [int(seg, 16) * 16 + int(off, 16) + int(size, 16)
            for _, cls, seg, off, size in SEGMENT.findall(text) if cls == "CODE"]
    return max(ends) - 0x100 if ends else None


def symbol_elf(elf_path, name):
    """The image offset of a symbol of an ELF image, or None."""
    out = subprocess.run(["nm", elf_path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] == name:
            return int(parts[0], 16) - 0x100
    return None


def symbol_wlink(map_path, name):
    """The image offset of a symbol in a wlink map, or None."""
    with open(map_path) as f:
        found = re.search(r"^0000:([0-9a-f]{4})\*?\s+%s$" % re.escape(name), f.read(), re.M)
    return int(found.group(1), 16) - 0x100 if found else None


def instructions(image, length, start=0):
    """(offset, bytes, text) of each instruction objdump finds in the bytes
    of the image from start to length, decoded as 8086 code."""
    out = subprocess.run(["objdump", "-D", "-z", "-b", "binary", "-m", "i8086", "--start-address=%d" % start,
                          "--stop-address=%d" % length, image],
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
    bad = WIDE.search(text)
    return bad.group(0) if bad else None


def main(dos_build):
    for name in PROGRAMS:
        problems = []
        image = os.path.join(dos_build, name + ".COM")
        elf = os.path.join(dos_build, name + ".elf")
        if os.path.exists(elf):
            what, end = "start-up check", symbol_elf(elf, "precheck_end")
            symbol = lambda s: symbol_elf(elf, s)  # noqa: E731
        else:
            map_path = os.path.join(dos_build, name + ".map")
            what, end = "code", code_end_wlink(map_path)
            symbol = lambda s: symbol_wlink(map_path, s)  # noqa: E731
        if not end:
            check("%s %s is 8086 code" % (name, what), ["its end is not in the link map"])
            continue
        # BATRUN's resident part has its message among the code: the rest
        # on either side of it is decoded.  The other programs carry no
        # resident part, nor its message.
        text_at, text_end = symbol("not_loaded"), symbol("not_loaded_end")
        with open(image, "rb") as f:
            carried = b"batrun:" in f.read()
        if name != "BATRUN":
            compare(problems, "BATRUN's resident part and its message carried",
                    (None, None, None, False), (symbol("resident_exec"), text_at, text_end, carried))
            text_at = text_end = end
        elif text_at is None or text_end is None or not 0 <= text_at <= text_end <= end:
            check("%s %s is 8086 code" % (name, what), ["the text among the code is not in the link map"])
            continue
        found = instructions(image, text_at) + (instructions(image, end, text_end) if text_end < end else [])
        covered = sum(len(data) for _, data, _ in found)
        compare(problems, "bytes decoded", end - (text_end - text_at), covered)
        for offset, data, text in found:
            why = not_8086(data, text)
            if why:
                problems.append("%04X: %s %s (%s)" % (0x100 + offset, data.hex(), text, why))
        if not any("int    $0x21" in text for _, _, text in found):
            problems.append("no INT 21h: not the program's code")
        check("%s %s is 8086 code (%d bytes, %d instructions)" % (name, what, end, len(found)), problems)
    return summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
