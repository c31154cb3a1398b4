#!/usr/bin/env python3
"""End-to-end tests of BATRUN.COM, DIRBACK.COM and DIRPUSH.COM on a real
DOS kernel: FreeDOS with its FreeCOM command processor, booted under QEMU.

Usage: freedos_test.py DOS_BUILD_DIR TOOLS_DIR

TOOLS_DIR/freedos/freedos722.img is the boot floppy.  Without it, or
without qemu-system-i386, the test is skipped (exit code 77).

DOSBox's DOS is written in C++ inside the emulator: it hands the EXEC
caller's registers back, raises no critical error of its own and ignores
the switch character.  The FreeDOS kernel does none of that, and has full
disks and empty floppy drives.  Everything runs in one boot: A: is the
boot floppy, B: an empty floppy drive, C: and D: hard disks, E: a small
hard disk with no free cluster.  The console is the serial line (CTTY AUX
in AUTOEXEC.BAT), which is QEMU's standard input and output: a batch file
runs every case, writes a marker line before each critical-error case, and
the questions "(A)bort, (I)gnore, (R)etry, (F)ail?" that follow are
answered as the marker says, the Retry after a disk holding a stack has
been put into B: through QEMU's monitor.  POWEROFF.COM ends the machine,
and the results are read back from the disk images with mtools.  RUNREC.COM (see dos_e2e.py)
records exit codes; given AUX as its error file, standard error stays on
the console, where the critical-error question is asked.
"""
import os
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from cases import check, compare, summary  # noqa: E402
from dosbox import assemble, read, record, tail_for, write  # noqa: E402

QUESTION = b"(A)bort, (I)gnore, (R)etry, (F)ail?"
MARKER = re.compile(rb"(?m)^@@ (\S+) ([AIFR])\r\n")
# Seconds for the whole boot and its commands, which only a hang reaches:
# about 20 on an idle machine, a few times that on a loaded one.
SESSION_TIMEOUT = 600
POWEROFF_STATUS = 2 * 0x2A + 1  # QEMU's exit status after POWEROFF.COM
MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")
PARTITION = "@@%d" % (63 * 512)  # where mtools finds the FAT partition


def mtools(*args):
    return subprocess.run(list(args), check=True, env=MTOOLS_ENV, capture_output=True, text=True).stdout


def free_bytes(image):
    listing = mtools("mdir", "-i", image, "::")
    return int(listing.split("bytes free")[0].split("\n")[-1].replace(" ", ""))


def hard_disk(path, cylinders, files=None, directories=()):
    """An image of a hard disk of 16 heads and 63 sectors a track, with an
    MBR and one FAT12 partition from sector 63 to its end, holding the
    directories and files (DOS path: bytes).  Returns the mtools name."""
    total = cylinders * 16 * 63
    count = total - 63

    def chs(lba):
        cylinder, head, sector = lba // (16 * 63), lba // 63 % 16, lba % 63 + 1
        return bytes([head, sector | (cylinder >> 2 & 0xC0), cylinder & 0xFF])

    mbr = bytearray(512)
    mbr[446:462] = b"\0" + chs(63) + b"\x01" + chs(total - 1) + struct.pack("<II", 63, count)
    mbr[510:512] = b"\x55\xaa"
    with open(path, "wb") as f:
        f.write(mbr)
        f.truncate(total * 512)
    image = path + PARTITION
    mtools("mformat", "-i", image, "-T", str(count), "-h", "16", "-s", "63", "-H", "63", "::")
    for name in directories:
        mtools("mmd", "-i", image, "::" + name)
    put(image, files or {})
    return image


def put(image, files):
    with tempfile.TemporaryDirectory() as tmp:
        for n, (name, data) in enumerate(files.items()):
            local = os.path.join(tmp, str(n))
            write(local, data)
            mtools("mcopy", "-o", "-i", image, local, "::" + name)


def unpack(image, directory):
    """Copies every file of the image to directory, names as DOS wrote them."""
    os.makedirs(directory)
    if "No files" not in mtools("mdir", "-i", image, "::"):
        mtools("mcopy", "-s", "-n", "-i", image, "::*", directory + os.sep)


class Monitor:
    """QEMU's human monitor on a Unix socket."""

    def __init__(self, path):
        self.path = path

    def command(self, text):
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(120)
            s.connect(self.path)
            answer = self._until_prompt(s)
            s.sendall(text.encode() + b"\n")
            answer = self._until_prompt(s)
        return answer.decode("latin-1")

    @staticmethod
    def _until_prompt(s):
        got = b""
        while not got.endswith(b"(qemu) "):
            chunk = s.recv(4096)
            if not chunk:
                break
            got += chunk
        return got


def run_qemu(root, floppy, disks, retry_disk):
    """Boots the floppy with the hard disks (C:, D:, E:) and an empty B:,
    answers the critical-error questions on the serial line as the markers
    say, and returns QEMU's exit status (None when it ran out of time), all
    it wrote to the serial line, and, for each marker, the answers given
    and the monitor's reply to the disk change."""
    monitor = Monitor(os.path.join(root, "monitor.sock"))
    command = ["qemu-system-i386", "-accel", "tcg", "-m", "16", "-display", "none",
               "-serial", "stdio", "-monitor", "unix:%s,server,nowait" % monitor.path,
               "-drive", "if=floppy,index=0,format=raw,file=" + floppy,
               "-drive", "if=floppy,index=1",
               "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04", "-boot", "a"]
    for n, disk in enumerate(disks):
        command += ["-drive", "if=ide,index=%d,format=raw,file=%s" % (n, disk)]
    with open(os.path.join(root, "qemu.err"), "wb") as errors:
        proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors)
    deadline = time.monotonic() + SESSION_TIMEOUT
    output, pos, current, answers = b"", 0, None, {}
    status = None
    # FreeCOM empties its input before it reads an answer, so an answer sent
    # while the question is still being written is lost: it is sent once
    # the line has been quiet for a moment, and sent again should nothing
    # follow it (FreeCOM writes a carriage return after each answer).
    pending, unanswered, quiet_since = None, None, time.monotonic()
    ctrl_c_sent = False
    try:
        while True:
            now = time.monotonic()
            if now >= deadline:
                break
            if pending and now - quiet_since >= 0.25 or unanswered and now - quiet_since >= 5:
                unanswered, pending = pending or unanswered, None
                proc.stdin.write(unanswered)
                proc.stdin.flush()
                quiet_since = now
            ready, _, _ = select.select([proc.stdout], [], [], 0.05)
            if not ready:
                continue
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                status = proc.wait(timeout=120)
                break
            output += chunk
            quiet_since, unanswered = time.monotonic(), None
            # WAITKEY.COM waits for a key: Ctrl-C on the keyboard, where
            # FreeDOS looks for it.
            if not ctrl_c_sent and b"WAITING\r\n" in output:
                monitor.command("sendkey ctrl-c")
                ctrl_c_sent = True
            while True:
                marker = MARKER.search(output, pos)
                question = output.find(QUESTION, pos)
                if marker and (question < 0 or marker.start() < question):
                    current = marker.group(1).decode()
                    answers[current] = {"want": marker.group(2).decode(), "given": "", "monitor": None}
                    pos = marker.end()
                elif question >= 0:
                    pos = question + len(QUESTION)
                    case = answers.setdefault(current, {"want": "F", "given": "", "monitor": None})
                    answer = case["want"]
                    if answer == "R":
                        if case["monitor"] is None:
                            case["monitor"] = monitor.command("change floppy1 %s raw" % retry_disk)
                        else:
                            answer = "F"    # the disk is in: no second Retry
                    case["given"] += answer
                    pending = answer.encode()
                else:
                    break
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return status, output, answers


def segment(output, tag):
    """What the serial line carried from the marker of tag to the next one."""
    markers = list(MARKER.finditer(output)) + [None]
    for marker, following in zip(markers, markers[1:]):
        if marker.group(1) == tag.encode():
            return output[marker.end():following.start() if following else len(output)]
    return b""


def main():
    tools = os.path.abspath(sys.argv[2])
    boot = os.path.join(tools, "freedos", "freedos722.img")
    if not os.path.exists(boot):
        print("skipped: %s is missing" % boot)
        return 77
    if shutil.which("qemu-system-i386") is None:
        print("skipped: qemu-system-i386 is missing (Debian package qemu-system-x86)")
        return 77
    build = os.path.abspath(sys.argv[1])

    with tempfile.TemporaryDirectory() as root:
        programs = os.path.join(root, "programs")
        os.mkdir(programs)
        for name in ("record", "runrec", "clobber", "switch", "poweroff", "waitkey"):
            assemble(name + ".asm", os.path.join(programs, name.upper() + ".COM"))

        floppy = os.path.join(root, "floppy.img")
        shutil.copy(boot, floppy)
        mtools("mcopy", "-n", "-i", floppy, "::COMMAND.COM", os.path.join(root, "COMMAND.COM"))
        put(floppy, {
            "CONFIG.SYS": b"FILES=20\r\nBUFFERS=20\r\nSHELL=C:\\COMMAND.COM C:\\ /E:1024 /P\r\n",
            "AUTOEXEC.BAT": b"@ECHO OFF\r\nCTTY AUX\r\nC:\r\nCD \\\r\nCALL C:\\RUN.BAT\r\nC:\\POWEROFF\r\n",
        })

        c_files = {name: read(build, name) for name in ("BATRUN.COM", "DIRBACK.COM", "DIRPUSH.COM")}
        c_files["COMMAND.COM"] = read(root, "COMMAND.COM")
        for name in os.listdir(programs):
            c_files[name] = read(programs, name)
        c_files["CHILD.BAT"] = b"@ECHO %2 %3>%1\r\n"
        # Files that DOS's EXEC would jump into: a text, an empty .COM.
        c_files["README.TXT"] = b"ECHO This is no program.\r\n"
        c_files["EMPTY.COM"] = b""
        lines = ["@ECHO OFF"]

        # Push and pop on two drives.  With TMPDIR on C:, a push from D:
        # and one from C:, then two pops from C:: the first changes C:'s
        # directory, the second D:'s, and the current drive stays C:.
        lines += [
            "SET TMPDIR=C:\\SP",
            "D:", "CD \\WORK",
            "C:\\RUNREC C:\\E1.TXT C:\\X1.TXT C:\\DIRPUSH.COM > C:\\O1.TXT",
            "C:", "CD \\SUB",
            "C:\\RUNREC C:\\E2.TXT C:\\X2.TXT C:\\DIRPUSH.COM > C:\\O2.TXT",
            "COPY C:\\SP\\DIRSTACK.$$$ C:\\S2.TXT > NUL",
            "D:", "CD \\", "C:", "CD \\SUB2",
            "C:\\RUNREC C:\\E3.TXT C:\\X3.TXT C:\\DIRBACK.COM > C:\\O3.TXT",
            "CD > C:\\W3.TXT",
            "COPY C:\\SP\\DIRSTACK.$$$ C:\\S3.TXT > NUL",
            "CD \\",
            "C:\\RUNREC C:\\E4.TXT C:\\X4.TXT C:\\DIRBACK.COM > C:\\O4.TXT",
            "CD > C:\\W4C.TXT",
            "D:", "CD > C:\\W4D.TXT", "C:",
        ]
        # Without TMPDIR each drive's root holds a stack of its own.
        lines += [
            "SET TMPDIR=",
            "CD \\SUB",
            "C:\\RUNREC C:\\E5.TXT C:\\X5.TXT C:\\DIRPUSH.COM > C:\\O5.TXT",
            "CD \\",
            "D:", "CD \\WORK",
            "C:\\RUNREC C:\\E6.TXT C:\\X6.TXT C:\\DIRPUSH.COM > C:\\O6.TXT",
            "COPY C:\\DIRSTACK.$$$ C:\\S5.TXT > NUL",
            "COPY D:\\DIRSTACK.$$$ C:\\S6.TXT > NUL",
            "CD \\",
            "C:\\RUNREC C:\\E7.TXT C:\\X7.TXT C:\\DIRBACK.COM > C:\\O7.TXT",
            "CD > C:\\W7D.TXT",
            "C:",
            "C:\\RUNREC C:\\E8.TXT C:\\X8.TXT C:\\DIRBACK.COM > C:\\O8.TXT",
            "CD > C:\\W8C.TXT",
            "CD \\",
        ]

        # DIRPUSH's switches and a named directory, once each: a push to
        # D:\WORK changes D:'s directory and keeps the current drive; then
        # a push to C:\, the numbered list, a rotation, a drop by number, a
        # directory that is not there and a clear.
        lines += [
            "SET TMPDIR=C:\\SP", "D:", "CD \\", "C:", "CD \\SUB",
            "C:\\RUNREC C:\\EN1.TXT C:\\XN1.TXT C:\\DIRPUSH.COM D:\\WORK > C:\\ON1.TXT",
            "CD > C:\\WN1C.TXT", "D:", "CD > C:\\WN1D.TXT", "C:", "CD \\SUB2",
            "C:\\RUNREC C:\\EN2.TXT C:\\XN2.TXT C:\\DIRPUSH.COM C:\\ > C:\\ON2.TXT",
            "CD > C:\\WN2.TXT",
            "C:\\RUNREC C:\\EN3.TXT C:\\XN3.TXT C:\\DIRPUSH.COM /V > C:\\ON3.TXT",
            "C:\\RUNREC C:\\EN4.TXT C:\\XN4.TXT C:\\DIRPUSH.COM /R 1 > C:\\ON4.TXT",
            "COPY C:\\SP\\DIRSTACK.$$$ C:\\SN4.TXT > NUL",
            "C:\\RUNREC C:\\EN5.TXT C:\\XN5.TXT C:\\DIRPUSH.COM /D:1 > C:\\ON5.TXT",
            "COPY C:\\SP\\DIRSTACK.$$$ C:\\SN5.TXT > NUL",
            "C:\\RUNREC C:\\EN6.TXT C:\\XN6.TXT C:\\DIRPUSH.COM C:\\NOPE > C:\\ON6.TXT",
            "C:\\RUNREC C:\\EN7.TXT C:\\XN7.TXT C:\\DIRPUSH.COM /C > C:\\ON7.TXT",
            "IF NOT EXIST C:\\SP\\DIRSTACK.$$$ ECHO CLEARED>C:\\SN7.TXT",
            "CD \\",
        ]

        # BATRUN with FreeCOM as the command processor, called from this
        # batch file and through RUNREC; then with CLOBBER.COM, which ends
        # with every register changed.  ERRORLEVEL is BATRUN's exit code.
        def errorlevel(name):
            return ["IF ERRORLEVEL 1 ECHO NOT ZERO>" + name, "IF NOT ERRORLEVEL 1 ECHO ZERO>" + name]

        lines += ["SET COMSPEC=C:\\COMMAND.COM",
                  "BATRUN C:\\CHILD.BAT C:\\K1.TXT A B"] + errorlevel("C:\\L1.TXT") + [
                  "ECHO NEXT>C:\\N1.TXT",
                  "C:\\RUNREC C:\\EK2.TXT C:\\XK2.TXT C:\\BATRUN.COM C:\\CHILD.BAT C:\\K2.TXT C D",
                  "ECHO NEXT>C:\\N2.TXT",
                  "SET COMSPEC=C:\\CLOBBER.COM",
                  "BATRUN X > C:\\OC1.TXT"] + errorlevel("C:\\LC1.TXT") + [
                  "ECHO NEXT>C:\\NC1.TXT",
                  "C:\\RUNREC C:\\EC2.TXT C:\\XC2.TXT C:\\BATRUN.COM X > C:\\OC2.TXT",
                  "ECHO NEXT>C:\\NC2.TXT",
                  # A command processor that Ctrl-C ends: WAITKEY.COM, with
                  # the key sent through QEMU's monitor once it waits.
                  "SET COMSPEC=C:\\WAITKEY.COM",
                  "C:\\RUNREC C:\\EW.TXT C:\\XW.TXT C:\\BATRUN.COM X",
                  # What BATRUN could not run, named.
                  "SET COMSPEC=C:\\NONE.COM",
                  "C:\\RUNREC C:\\EF.TXT C:\\XF.TXT C:\\BATRUN.COM X > C:\\OF.TXT",
                  "SET COMSPEC=",
                  "C:\\RUNREC C:\\EN.TXT C:\\XN.TXT C:\\BATRUN.COM X > C:\\ON.TXT",
                  "SET COMSPEC=C:\\README.TXT",
                  "C:\\RUNREC C:\\ET.TXT C:\\XT.TXT C:\\BATRUN.COM X > C:\\OT.TXT",
                  "SET COMSPEC=C:\\EMPTY.COM",
                  "C:\\RUNREC C:\\EE.TXT C:\\XE.TXT C:\\BATRUN.COM X > C:\\OE.TXT",
                  "SET COMSPEC=C:\\COMMAND.COM"]
        # The switch character that DOS holds is the one BATRUN puts before
        # the C, as RECORD.COM in COMSPEC's place records.  FreeCOM loads
        # its messages from the file COMSPEC names, so COMSPEC names it again
        # before any command that may need them.
        lines += ["SET COMSPEC=C:\\RECORD.COM",
                  "BATRUN X.BAT A B",
                  "SET COMSPEC=C:\\COMMAND.COM",
                  "COPY C:\\RECORD.BIN C:\\RS1.BIN > NUL",
                  "C:\\SWITCH -",
                  "SET COMSPEC=C:\\RECORD.COM",
                  "BATRUN X.BAT A B",
                  "SET COMSPEC=C:\\COMMAND.COM",
                  "C:\\SWITCH /",
                  "COPY C:\\RECORD.BIN C:\\RS2.BIN > NUL"]

        # A full disk: E: has no free cluster.  The push cannot write its
        # scratch file; the pop can delete but not rewrite.
        full_stack = b"C:\\SUB C:\\ "
        lines += [
            "SET TMPDIR=E:\\",
            "CD \\SUB",
            "C:\\RUNREC C:\\EFP.TXT C:\\XFP.TXT C:\\DIRPUSH.COM > C:\\OFP.TXT",
            "COPY E:\\DIRSTACK.$$$ C:\\SFP.TXT > NUL",
            "CD \\SUB2",
            "C:\\RUNREC C:\\EFB.TXT C:\\XFB.TXT C:\\DIRBACK.COM > C:\\OFB.TXT",
            "CD > C:\\WFB.TXT",
            "CD \\",
        ]

        # Critical errors from the empty drive B:, answered on the serial
        # line; last a Retry once a disk is in the drive.
        # The messages have no line end: an empty line puts each marker at
        # the start of a line.
        critical = [(program, answer) for program in ("DIRPUSH", "DIRBACK") for answer in "AIF"]
        lines += ["SET TMPDIR=B:\\", "CD \\SUB"]
        for program, answer in critical:
            tag = program[3] + answer
            lines += ["ECHO.", "ECHO @@ %s %s" % (tag, answer),
                      "C:\\RUNREC AUX C:\\XQ%s.TXT C:\\%s.COM > C:\\OQ%s.TXT" % (tag, program, tag),
                      "ECHO NEXT>C:\\NQ%s.TXT" % tag]
        # The Retry pops the stack that lies on the disk put in: after a
        # Fail the pop would find no stack at all.
        lines += ["ECHO.", "ECHO @@ BR R",
                  "C:\\RUNREC AUX C:\\XQBR.TXT C:\\DIRBACK.COM > C:\\OQBR.TXT",
                  "CD > C:\\WQBR.TXT",
                  "ECHO NEXT>C:\\NQBR.TXT",
                  "ECHO.", "ECHO @@ END F",
                  "CD \\",
                  "ECHO END>C:\\END.TXT"]
        if os.environ.get("FREEDOS_TRACE"):     # each line shown on the console before it runs
            lines = [x for line in lines for x in ("ECHO ## " + line.replace(">", "_").replace("<", "_"), line)]
        c_files["RUN.BAT"] = ("\r\n".join(lines + [""])).encode("latin-1")

        c_image = hard_disk(os.path.join(root, "c.img"), 8, c_files, ("SUB", "SUB2", "SP"))
        d_image = hard_disk(os.path.join(root, "d.img"), 2, {}, ("WORK",))
        e_image = hard_disk(os.path.join(root, "e.img"), 1, {"DIRSTACK.$$$": full_stack})
        put(e_image, {"FILL.BIN": b"\0" * free_bytes(e_image)})
        if free_bytes(e_image) != 0:
            raise SystemExit("E: still has free space")
        retry_disk = os.path.join(root, "b.img")
        mtools("mformat", "-i", retry_disk, "-C", "-f", "1440", "::")
        put(retry_disk, {"DIRSTACK.$$$": b"C:\\SUB2 C:\\SUB "})

        started = time.monotonic()
        status, output, answers = run_qemu(
            root, floppy, [image.split("@@")[0] for image in (c_image, d_image, e_image)], retry_disk)
        print("FreeDOS session: %.1f s" % (time.monotonic() - started))
        results = {}
        for letter, image in (("c", c_image), ("d", d_image), ("e", e_image), ("b", retry_disk)):
            unpack(image, os.path.join(root, "out", letter))
            results[letter] = os.path.join(root, "out", letter)
        c, d, e, b = (results[k] for k in "cdeb")

        problems = []
        compare(problems, "QEMU's exit status (ended by POWEROFF.COM)", POWEROFF_STATUS, status)
        compare(problems, "the batch file ran to its end", b"END\r\n", read(c, "END.TXT"))
        check("FreeDOS booted and ran the batch file to its end", problems)
        if problems or os.environ.get("FREEDOS_TRACE"):
            print("serial output:\n" + output.decode("latin-1"))
            print("QEMU's standard error:\n" + open(os.path.join(root, "qemu.err"), encoding="latin-1").read())

        def run(tag):
            """Exit code, standard error and standard output of a RUNREC step."""
            return read(c, "X%s.TXT" % tag), read(c, "E%s.TXT" % tag), read(c, "O%s.TXT" % tag)

        problems = []
        compare(problems, "push from D:\\WORK", (b"0", b"", b""), run("1"))
        compare(problems, "push from C:\\SUB", (b"0", b"", b""), run("2"))
        compare(problems, "stack after the pushes", b"C:\\SUB D:\\WORK ", read(c, "S2.TXT"))
        compare(problems, "first pop", (b"0", b"", b"C:\\SUB D:\\WORK "), run("3"))
        compare(problems, "directory after it", b"C:\\SUB\r\n", read(c, "W3.TXT"))
        compare(problems, "stack after it", b"D:\\WORK ", read(c, "S3.TXT"))
        compare(problems, "second pop", (b"0", b"", b"D:\\WORK "), run("4"))
        compare(problems, "current drive and its directory", b"C:\\\r\n", read(c, "W4C.TXT"))
        compare(problems, "directory of D:", b"D:\\WORK\r\n", read(c, "W4D.TXT"))
        compare(problems, "stack at the end", None, read(os.path.join(c, "SP"), "DIRSTACK.$$$"))
        check("DIRPUSH and DIRBACK on C: and D:, one stack: the pop of D:\\WORK keeps drive C:", problems)

        problems = []
        compare(problems, "push on C:", (b"0", b"", b""), run("5"))
        compare(problems, "push on D:", (b"0", b"", b""), run("6"))
        compare(problems, "stacks", (b"C:\\SUB ", b"D:\\WORK "), (read(c, "S5.TXT"), read(c, "S6.TXT")))
        compare(problems, "pop on D:", (b"0", b"", b"D:\\WORK "), run("7"))
        compare(problems, "directory after it", b"D:\\WORK\r\n", read(c, "W7D.TXT"))
        compare(problems, "pop on C:", (b"0", b"", b"C:\\SUB "), run("8"))
        compare(problems, "directory after it", b"C:\\SUB\r\n", read(c, "W8C.TXT"))
        compare(problems, "stacks at the end", (None, None), (read(c, "DIRSTACK.$$$"), read(d, "DIRSTACK.$$$")))
        check("DIRPUSH and DIRBACK without TMPDIR: a stack in each drive's root", problems)

        problems = []
        compare(problems, "what the batch file got", b"A B\r\n", read(c, "K1.TXT"))
        compare(problems, "ERRORLEVEL", b"ZERO\r\n", read(c, "L1.TXT"))
        compare(problems, "the caller went on", b"NEXT\r\n", read(c, "N1.TXT"))
        compare(problems, "through RUNREC: what the batch file got", b"C D\r\n", read(c, "K2.TXT"))
        compare(problems, "through RUNREC: exit code, stderr", (b"0", b""), run("K2")[:2])
        compare(problems, "the caller went on", b"NEXT\r\n", read(c, "N2.TXT"))
        check("BATRUN runs a batch file with two arguments through FreeCOM", problems)

        problems = []
        compare(problems, "stdout", b"CLOBBER\r\n", read(c, "OC1.TXT"))
        compare(problems, "ERRORLEVEL", b"ZERO\r\n", read(c, "LC1.TXT"))
        compare(problems, "the caller went on", b"NEXT\r\n", read(c, "NC1.TXT"))
        compare(problems, "through RUNREC", (b"0", b"", b"CLOBBER\r\n"), run("C2"))
        compare(problems, "the caller went on", b"NEXT\r\n", read(c, "NC2.TXT"))
        check("BATRUN survives a child that changes every register", problems)

        problems = []
        compare(problems, "exit code and how it ended, stderr", (b"0 Ctrl-C", b""), run("W")[:2])
        check("BATRUN whose command processor Ctrl-C ended ends by Ctrl-C", problems)

        for tag, what, message in (("F", "COMSPEC names no file", b"batrun: can't run C:\\NONE.COM: file not found"),
                                   ("N", "COMSPEC not set", b"batrun: COMSPEC not set"),
                                   ("T", "COMSPEC a text file",
                                    b"batrun: COMSPEC C:\\README.TXT is no .COM or .EXE program"),
                                   ("E", "COMSPEC an empty .COM",
                                    b"batrun: COMSPEC C:\\EMPTY.COM is no .COM or .EXE program")):
            problems = []
            compare(problems, "exit code, stderr, stdout", (b"1", message, b""), run(tag))
            check("BATRUN names what it could not run: " + what, problems)

        problems = []
        compare(problems, "tail with /", tail_for(b"X.BAT A B \r"), record(read(c, "RS1.BIN"))[1])
        compare(problems, "tail with -", tail_for(b"X.BAT A B \r", "-"), record(read(c, "RS2.BIN"))[1])
        check("BATRUN builds its tail with the switch character DOS holds", problems)

        problems = []
        compare(problems, "push to D:\\WORK from C:\\SUB", (b"0", b"", b"", b"C:\\SUB\r\n", b"D:\\WORK\r\n"),
                run("N1") + (read(c, "WN1C.TXT"), read(c, "WN1D.TXT")))
        compare(problems, "push to C:\\ from C:\\SUB2", (b"0", b"", b"", b"C:\\\r\n"), run("N2") + (read(c, "WN2.TXT"),))
        compare(problems, "/V", (b"0", b"", b" 0  C:\\SUB2\r\n 1  C:\\SUB\r\n"), run("N3"))
        compare(problems, "/R 1", (b"0", b"", b"", b"C:\\SUB C:\\SUB2 "), run("N4") + (read(c, "SN4.TXT"),))
        compare(problems, "/D:1", (b"0", b"", b"", b"C:\\SUB "), run("N5") + (read(c, "SN5.TXT"),))
        compare(problems, "C:\\NOPE", (b"1", b"dirpush: can't change path C:\\NOPE: path not found", b""), run("N6"))
        compare(problems, "/C", (b"0", b"", b"", b"CLEARED\r\n"), run("N7") + (read(c, "SN7.TXT"),))
        check("DIRPUSH dir, /V, /R n, /D:n and /C", problems)

        problems = []
        compare(problems, "push: exit code, stderr, stdout",
                (b"1", b"dirpush: can't rewrite E:\\DIRSTACK.$0$: disk full", b""), run("FP"))
        compare(problems, "stack after the push", full_stack, read(c, "SFP.TXT"))
        check("DIRPUSH onto a full disk fails and keeps the stack", problems)

        problems = []
        outcome = run("FB"), read(c, "WFB.TXT"), read(e, "DIRSTACK.$$$")
        kept = ((b"1", b"dirback: can't rewrite E:\\DIRSTACK.$0$: disk full", full_stack), b"C:\\SUB2\r\n",
                full_stack)
        popped = ((b"0", b"", full_stack), b"C:\\SUB\r\n", b"C:\\ ")
        if outcome not in (kept, popped):
            problems.append("neither kept %r nor popped %r: %r" % (kept, popped, outcome))
        check("DIRBACK on a full disk pops completely or keeps the stack (%s)" %
              {kept: "kept", popped: "popped"}.get(outcome, "neither"), problems)

        # FreeDOS answers a Fail with "path not found"; the critical error
        # itself, an empty drive, is a general failure there.  It is asked
        # once: after the answer no program goes to the drive again.
        messages = {"DIRPUSH": b"dirpush: can't read B:\\DIRSTACK.$$$: general failure",
                    "DIRBACK": b"dirback: can't read B:\\DIRSTACK.$$$: general failure"}
        names = {"A": "Abort", "I": "Ignore", "F": "Fail"}
        for program, answer in critical:
            tag = program[3] + answer
            problems = []
            given = answers.get(tag, {}).get("given", "")
            if given != answer:
                problems.append("answers given: %r" % given)
            compare(problems, "exit code, stdout", (b"1", b""), (read(c, "XQ%s.TXT" % tag), read(c, "OQ%s.TXT" % tag)))
            if messages[program] not in segment(output, tag):
                problems.append("no %r on the console: %r" % (messages[program], segment(output, tag)))
            compare(problems, "the caller went on", b"NEXT\r\n", read(c, "NQ%s.TXT" % tag))
            check("%s critical error on B: answered %s: its failure, exit code 1" % (program, names[answer]),
                  problems)

        problems = []
        case = answers.get("BR", {})
        compare(problems, "answers given", "R", case.get("given"))
        if case.get("monitor") is None or "rror" in case.get("monitor") or "ould not" in case.get("monitor"):
            problems.append("the disk change: %r" % case.get("monitor"))
        compare(problems, "exit code, stdout", (b"0", b"C:\\SUB2 C:\\SUB "), (read(c, "XQBR.TXT"), read(c, "OQBR.TXT")))
        if b"dirback:" in segment(output, "BR"):
            problems.append("a message: %r" % segment(output, "BR"))
        compare(problems, "directory after", b"C:\\SUB2\r\n", read(c, "WQBR.TXT"))
        compare(problems, "the stack on the disk put in", b"C:\\SUB ", read(b, "DIRSTACK.$$$"))
        compare(problems, "the caller went on", b"NEXT\r\n", read(c, "NQBR.TXT"))
        check("DIRBACK critical error on B: answered Retry once a disk with the stack is in: the pop completes",
              problems)

        problems = []
        compare(problems, "answers given", "", answers.get("END", {}).get("given", "") +
                answers.get(None, {}).get("given", ""))
        check("no critical error outside the critical-error cases", problems)

    return summary()


sys.exit(main())
