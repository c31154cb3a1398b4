#!/usr/bin/env python3
"""End-to-end tests of BATRUN.COM, DIRBACK.COM and DIRPUSH.COM in DOSBox.

Usage: dos_e2e.py DOS_BUILD_DIR

All cases run in one headless DOSBox session: a batch file runs each step
and leaves its results in files, which are checked here afterwards.  DOSBox
cannot redirect standard error and knows no %ERRORLEVEL%, so RUNREC.COM
(tests/dos/runrec.asm) runs the program under test with handle 2 sent to a
file and writes its exit code to another.  RECORD.COM stands in for the
command processor and records the command tail, its PSP segment and its
environment.  Standard input is always redirected from a file: reading the
console would wait forever.

A second session installs the programs from the floppy image by the steps
of the DOS manual's "Installing in DOSBox", read from doc/batutils.txt, and
uses them as installed, also through the manual's batch file that goes to
drive D: and back; it checks the files at the image's root, in DOC, APPINFO
and SOURCE, and that the LSM is dated by the newest commit.  The figures
measured here are written to measurements.txt, which doc/design.md and the
DOS manual must quote (scripts/figures.py, run as a test of its own).
"""
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from cases import check, compare, dirback_cases, summary  # noqa: E402
from dosbox import PROMPT, assemble, read, record, run_dosbox, tail_for, write  # noqa: E402
from dirpush_rows import MISSING_PLACE_ROWS, NEW_SWITCH_RESULTS, NEW_SWITCH_ROWS, USAGE, wrong  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import figures  # noqa: E402
import dos_package  # noqa: E402

DOS_BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
# Which build it is: GNU ld leaves an ELF image beside each .COM.
BUILD = "386" if os.path.exists(os.path.join(DOS_BUILD, "BATRUN.elf")) else "8086"


# A command processor path of 80 bytes, longer than DOSBox takes for a
# current directory: BATRUN's resident part reads it where it stands in the
# environment, whatever its length.
LONG_COMSPEC = "C:\\" + ".\\" * 33 + "RECORD2.COM"
LONG_CLOBBER = "C:\\" + ".\\" * 33 + "CLOBBER.COM"

# The most paragraphs BATRUN may keep while its child runs, whether it
# took words or prompted, with standard output to the console or a file.
KEPT_LIMIT = 48


def long_directory(length):
    """A directory whose full name ("C:\\" and names of up to 8 letters)
    is length bytes long."""
    names, left, letter = [], length - 3, ord("A")
    while left > 0:
        take = min(8, left)
        if left - take == 1:        # never leave room for a lone separator
            take -= 1
        names.append(chr(letter) * take)
        letter += 1
        left -= take + 1
    return "\\".join(names)


def nearly_full_floppy(path, files):
    """A 1.44 MB image made with mtools holding files (name: bytes) and one
    more file that takes every free byte but one cluster (512 bytes).  A
    write that needs no more than that succeeds, a longer one is cut short.
    (DOSBox never fails the first cluster of a new file, even on a full
    disk.)"""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    subprocess.run(["mformat", "-i", path, "-C", "-f", "1440", "::"], check=True, env=env)
    with tempfile.TemporaryDirectory() as tmp:
        for name, data in files.items():
            write(os.path.join(tmp, name), data)
            subprocess.run(["mcopy", "-i", path, os.path.join(tmp, name), "::/" + name], check=True, env=env)
        listing = subprocess.run(["mdir", "-i", path, "::"], check=True, env=env, capture_output=True, text=True)
        free = int(listing.stdout.split("bytes free")[0].split("\n")[-1].replace(" ", ""))
        write(os.path.join(tmp, "FILL.BIN"), b"\0" * (free - 512))
        subprocess.run(["mcopy", "-i", path, os.path.join(tmp, "FILL.BIN"), "::/FILL.BIN"], check=True, env=env)


def symbols(name):
    """The symbols of a program of the build: {name: value}, from the ELF
    image beside the .COM (the 386 build) or from wlink's map."""
    elf = os.path.join(DOS_BUILD, name + ".elf")
    found = {}
    if os.path.exists(elf):
        out = subprocess.run(["nm", elf], capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 3:
                found[parts[2]] = int(parts[0], 16)
    else:
        with open(os.path.join(DOS_BUILD, name + ".map"), encoding="latin-1") as f:
            for m in re.finditer(r"(?m)^([0-9a-f]{4}):([0-9a-f]{4})\*?\s+(\w+)$", f.read()):
                found[m.group(3)] = int(m.group(1), 16) * 16 + int(m.group(2), 16)
    return found


def resident_layout():
    """BATRUN's resident part keeps, while its child runs, a block that
    holds its stack: DOS puts the child's first block header right behind
    it, and the resident part's EXEC pushes its return address at the top."""
    found = symbols("BATRUN")
    problems = []
    if "resident_paragraphs" not in found or "resident_stack_top" not in found:
        problems.append("resident_paragraphs or resident_stack_top missing from the link")
    elif found["resident_paragraphs"] * 16 < found["resident_stack_top"]:
        problems.append("it keeps %d paragraphs (%Xh bytes from the PSP), its stack top lies at %Xh" %
                        (found["resident_paragraphs"], found["resident_paragraphs"] * 16,
                         found["resident_stack_top"]))
    check("BATRUN's resident block holds the resident part's stack", problems)


def manual_blocks(section):
    """The blocks of commands (lines indented by six blanks) in a section
    of the DOS manual."""
    with open(os.path.join(HERE, "..", "..", "doc", "batutils.txt"), encoding="latin-1") as f:
        lines = f.read().split("\n")
    blocks, block = [], None
    for line in lines[lines.index(section) + 2:]:
        if line and not line.startswith(" "):
            break
        if line.startswith("      "):
            if block is None:
                block = []
                blocks.append(block)
            block.append(line.strip())
        else:
            block = None
    return blocks


def install_steps():
    """The commands of the DOS manual's "Installing in DOSBox": those typed
    at the prompt, and those for the [autoexec] section."""
    return manual_blocks("Installing in DOSBox")


def release_date():
    """The date the package must carry: SOURCE_DATE_EPOCH's, else the
    newest commit's (in UTC), or None outside a git checkout."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return time.strftime("%Y-%m-%d", time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"])))
    log = subprocess.run(["git", "-C", SOURCE, "log", "-1", "--date=format-local:%Y-%m-%d", "--format=%cd"],
                         capture_output=True, text=True, env=dict(os.environ, TZ="UTC"))
    return log.stdout.strip() if log.returncode == 0 and log.stdout.strip() else None


def install_session():
    """Installs from the floppy image as the DOS manual says, then pushes,
    runs a batch file through BATRUN and pops, all through the PATH and
    TMPDIR the manual sets up."""
    image = os.path.join(DOS_BUILD, "BATUTILS.IMA")
    if not os.path.exists(image):
        # The package is made from the release build in build/dos only.
        print("skipped: the install from the floppy image, which is not made from %s" % DOS_BUILD)
        return
    steps = install_steps()
    if len(steps) != 2:
        check("the DOS manual's steps for DOSBox", ["expected two blocks of commands, got %r" % steps])
        return
    typed, autoexec = steps
    # The manual's batch file that moves to drive D: and back, run as it
    # stands from C:\WORK with a MAKE.BAT in D:\SRC that notes where it ran;
    # and its DIRBACK example, with a MAKE.BAT in C:\SRC\LIB.  Both are run
    # with BATRUN, as on a DOS without CALL.
    example = [block for block in manual_blocks("Writing batch files") if block[0] == "ECHO OFF"]
    if len(example) != 1:
        check("the DOS manual's batch file that changes the drive", ["found %r" % example])
        return
    pop_example = [block for block in manual_blocks("DIRBACK") if block[0] == "DIRPUSH"]
    if len(pop_example) != 1:
        check("the DOS manual's DIRBACK example", ["found %r" % pop_example])
        return
    with tempfile.TemporaryDirectory() as root:
        c = os.path.join(root, "c")
        os.makedirs(os.path.join(c, "SUB"))
        os.makedirs(os.path.join(c, "WORK"))
        os.makedirs(os.path.join(root, "d", "SRC"))
        write(os.path.join(c, "WORK", "BUILD.BAT"), ("\r\n".join(example[0]) + "\r\n").encode("latin-1"))
        write(os.path.join(root, "d", "SRC", "MAKE.BAT"), b"CD > C:\\MADE.TXT\r\n")
        write(os.path.join(c, "WORK", "POPBACK.BAT"), ("\r\n".join(pop_example[0]) + "\r\n").encode("latin-1"))
        os.makedirs(os.path.join(c, "SRC", "LIB"))
        write(os.path.join(c, "SRC", "LIB", "MAKE.BAT"), b"CD > C:\\MADE2.TXT\r\n")
        shutil.copy(image, os.path.join(c, "BATUTILS.IMA"))
        write(os.path.join(c, "IN.TXT"), b"")
        write(os.path.join(c, "JOB.BAT"), b"@ECHO %1 > C:\\RAN.TXT\r\n")
        run_dosbox(root, typed + [
            "CD \\SUB",
            "DIRPUSH < C:\\IN.TXT",
            "COPY C:\\TEMP\\DIRSTACK.$$$ C:\\PUSHED.TXT > NUL",
            "CD \\",
            "BATRUN JOB.BAT DONE < C:\\IN.TXT",
            "ECHO NEXT > C:\\NEXT.TXT",
            "DIRBACK < C:\\IN.TXT > C:\\POPPED.TXT",
            "CD > C:\\WHERE.TXT",
            "COPY A:\\DOC\\BATUTILS\\BATUTILS.TXT C:\\DOC.TXT > NUL",
            "COPY A:\\DOC\\BATUTILS\\LICENSE.TXT C:\\LICENSE.TXT > NUL",
            "COPY A:\\APPINFO\\BATUTILS.LSM C:\\LSM.TXT > NUL",
            "COPY A:\\README.TXT C:\\README.TXT > NUL",
            "COPY A:\\SOURCE\\BATUTILS\\SOURCES.ZIP C:\\SOURCES.ZIP > NUL",
            "CD \\WORK",
            "BATRUN BUILD.BAT",
            "CD > C:\\BACK.TXT",
            "D:",
            "CD > C:\\BACKD.TXT",
            "C:",
            "BATRUN POPBACK.BAT",
            "CD > C:\\BACK2.TXT",
            "ECHO END > C:\\END.TXT",
        ], autoexec)
        problems = []
        compare(problems, "the session ran to its end", b"END\r\n", read(c, "END.TXT"))
        for name in ("BATRUN.COM", "DIRBACK.COM", "DIRPUSH.COM"):
            with open(os.path.join(DOS_BUILD, name), "rb") as f:
                compare(problems, "C:\\BIN\\%s is the one built" % name, True,
                        f.read() == read(os.path.join(c, "BIN"), name))
        compare(problems, "the stack in C:\\TEMP after the push", b"C:\\SUB ", read(c, "PUSHED.TXT"))
        compare(problems, "what the batch file got", b"DONE\r\n", read(c, "RAN.TXT"))
        compare(problems, "the caller went on", b"NEXT\r\n", read(c, "NEXT.TXT"))
        compare(problems, "the pop", (b"C:\\SUB ", b"C:\\SUB\r\n"), (read(c, "POPPED.TXT"), read(c, "WHERE.TXT")))
        compare(problems, "the stack at the end", None, read(os.path.join(c, "TEMP"), "DIRSTACK.$$$"))
        check("installed from the floppy image as the DOS manual says: push, BATRUN, pop", problems)

        problems = []
        compare(problems, "where MAKE.BAT ran", b"D:\\SRC\r\n", read(c, "MADE.TXT"))
        compare(problems, "the drive and directory after it", b"C:\\WORK\r\n", read(c, "BACK.TXT"))
        compare(problems, "drive D:'s directory after it", b"D:\\SRC\r\n", read(c, "BACKD.TXT"))
        compare(problems, "the stack after it", None, read(os.path.join(c, "TEMP"), "DIRSTACK.$$$"))
        check("the DOS manual's batch file goes to D:\\SRC and back to C:\\WORK", problems)

        problems = []
        compare(problems, "where MAKE.BAT ran", b"C:\\SRC\\LIB\r\n", read(c, "MADE2.TXT"))
        compare(problems, "the directory after it", b"C:\\WORK\r\n", read(c, "BACK2.TXT"))
        compare(problems, "the stack after it", None, read(os.path.join(c, "TEMP"), "DIRSTACK.$$$"))
        check("the DOS manual's DIRBACK example goes to C:\\SRC\\LIB and back to C:\\WORK", problems)

        problems = []
        for name in ("DOC.TXT", "LICENSE.TXT", "LSM.TXT", "README.TXT"):
            text = read(c, name) or b""
            if b"\r\n" not in text or text.count(b"\n") != text.count(b"\r\n"):
                problems.append("%s is not CR LF text" % name)
        if not (read(c, "LICENSE.TXT") or b"").startswith(b"MIT License\r\n"):
            problems.append("LICENSE.TXT is not the MIT licence")
        lsm = (read(c, "LSM.TXT") or b"").decode("latin-1")
        if not lsm.startswith("Begin3\r\n") or not lsm.rstrip().endswith("End"):
            problems.append("APPINFO\\BATUTILS.LSM: %r" % lsm[:40])
        for field in ("Title", "Version", "Entered-date", "Description", "Keywords", "Author", "Maintained-by",
                      "Primary-site", "Original-site", "Platforms", "Copying-policy"):
            if not re.search(r"^%s: +\S" % field, lsm, re.M) or "@" in lsm:
                problems.append("APPINFO\\BATUTILS.LSM lacks %s" % field)
        if not re.search(r"^Copying-policy: +MIT\r$", lsm, re.M):
            problems.append("APPINFO\\BATUTILS.LSM: the copying policy is not MIT")
        entered = re.search(r"^Entered-date: +(\d{4}-\d\d-\d\d)\r$", lsm, re.M)
        date = release_date()
        if date is None:
            print("note: no git checkout, so the Entered-date is not compared with the newest commit's")
        compare(problems, "APPINFO\\BATUTILS.LSM's Entered-date, the newest commit's",
                date or (entered and entered.group(1)), entered and entered.group(1))
        check("the floppy image's manual, licence and package description", problems)

        problems = []
        readme = (read(c, "README.TXT") or b"").decode("latin-1")
        manual = (read(c, "DOC.TXT") or b"").decode("latin-1").replace("\r\n", "\n")
        for word in ("BATRUN", "DIRPUSH", "DIRBACK", "DOC\\BATUTILS\\BATUTILS.TXT"):
            if word not in readme:
                problems.append("README.TXT does not name %s" % word)
        # Its install commands are those of the manual.
        commands = [line.strip() for line in readme.split("\r\n") if re.match(r"    \S", line)]
        machine = manual.split("Installing on a DOS machine\n")[-1].split("Installing in DOSBox\n")[0]
        if not commands:
            problems.append("README.TXT gives no install commands")
        for command in commands:
            if "\n      %s\n" % command not in machine:
                problems.append("README.TXT's %r is not in the manual's install" % command)
        try:
            sources = zipfile.ZipFile(io.BytesIO(read(c, "SOURCES.ZIP") or b""))
            # The 386 build's package says what its programs need.
            source_manual = sources.read("doc/batutils.txt")
            if BUILD == "386":
                source_manual = source_manual.replace(dos_package.NEEDS_8086, dos_package.NEEDS_386)
            compare(problems, "the manual in SOURCE\\BATUTILS\\SOURCES.ZIP, for this build", manual,
                    source_manual.decode("latin-1"))
        except (KeyError, zipfile.BadZipFile) as e:
            problems.append("SOURCE\\BATUTILS\\SOURCES.ZIP: %s" % e)
        check("the floppy image's README.TXT and SOURCE\\BATUTILS\\SOURCES.ZIP", problems)


def main():
    # Before a session that such a fault would hang.
    resident_layout()
    # A figure must come from this run or from none.
    if os.path.exists(os.path.join(DOS_BUILD, "measurements.txt")):
        os.remove(os.path.join(DOS_BUILD, "measurements.txt"))
    with tempfile.TemporaryDirectory() as root:
        c = os.path.join(root, "c")
        d = os.path.join(root, "d")
        os.makedirs(os.path.join(c, "SUB"))
        os.makedirs(os.path.join(c, "SUB2"))
        os.makedirs(os.path.join(d, "WORK"))
        for name in ("BATRUN.COM", "DIRBACK.COM", "DIRPUSH.COM"):
            shutil.copy(os.path.join(DOS_BUILD, name), os.path.join(c, name))
        assemble("record.asm", os.path.join(c, "RECORD.COM"))
        assemble("runrec.asm", os.path.join(c, "RUNREC.COM"))
        assemble("launch.asm", os.path.join(c, "LAUNCH.COM"))
        assemble("clobber.asm", os.path.join(c, "CLOBBER.COM"))
        assemble("hog.asm", os.path.join(c, "HOG.COM"))
        shutil.copy(os.path.join(c, "RECORD.COM"), os.path.join(c, "RECORD2.COM"))
        write(os.path.join(c, "IN.TXT"), b"")
        write(os.path.join(c, "README.TXT"), b"ECHO This is no program.\r\n")
        write(os.path.join(c, "EMPTY.COM"), b"")
        write(os.path.join(c, "CHILD.BAT"), b"@ECHO %2 %3 > %1\r\n")
        lines = []

        # dirback: the shared table, one stack directory per case.
        rows = dirback_cases("dos")
        for n, row in enumerate(rows):
            tag = "%02d" % n
            stack_dir = os.path.join(c, "S" + tag)
            os.mkdir(stack_dir)
            if row["before"] is not None:
                write(os.path.join(stack_dir, "DIRSTACK.$$$"), row["before"])
            args = (" " + row["args"]) if row["args"] else ""
            lines += [
                "CD \\",
                "SET TMPDIR=C:\\S" + tag,
                "RUNREC C:\\E%s.TXT C:\\X%s.TXT C:\\DIRBACK.COM%s < C:\\IN.TXT > C:\\O%s.TXT" % (tag, tag, args, tag),
                "CD > C:\\W%s.TXT" % tag,
            ]

        # dirback called straight from the batch file, which then goes on
        # in the popped directory; and an entry on another drive.
        os.mkdir(os.path.join(c, "SB"))
        write(os.path.join(c, "SB", "DIRSTACK.$$$"), b"SUB2 SUB")
        os.mkdir(os.path.join(c, "SD"))
        write(os.path.join(c, "SD", "DIRSTACK.$$$"), b"D:\\WORK SUB")
        lines += [
            "CD \\",
            "SET TMPDIR=C:\\SB",
            "DIRBACK < C:\\IN.TXT > C:\\OB.TXT",
            "CD > C:\\WB.TXT",
            "CD \\",
            "D:",
            "CD \\",
            "C:",
            "SET TMPDIR=C:\\SD",
            "RUNREC C:\\ED.TXT C:\\XD.TXT C:\\DIRBACK.COM < C:\\IN.TXT > C:\\OD.TXT",
            "CD > C:\\WDC.TXT",
            "D:",
            "CD > C:\\WDD.TXT",
            "C:",
            "CD \\",
        ]

        # dirpush in two directories, then two pops.
        os.mkdir(os.path.join(c, "SP"))
        lines += [
            "SET TMPDIR=C:\\SP",
            "CD \\SUB",
            "C:\\DIRPUSH < C:\\IN.TXT",
            "CD \\SUB2",
            "C:\\RUNREC C:\\EP.TXT C:\\XP.TXT C:\\DIRPUSH.COM < C:\\IN.TXT > C:\\OP.TXT",
            "COPY C:\\SP\\DIRSTACK.$$$ C:\\PUSHED.TXT > NUL",
            "CD \\",
            "C:\\DIRBACK < C:\\IN.TXT > C:\\OP1.TXT",
            "CD > C:\\WP1.TXT",
            "C:\\DIRBACK < C:\\IN.TXT > C:\\OP2.TXT",
            "CD > C:\\WP2.TXT",
            "CD \\",
        ]

        # DIRPUSH's switches: a list, a drop of a top entry whose directory
        # is gone, the usage, and a switch it does not know.
        os.mkdir(os.path.join(c, "SO"))
        write(os.path.join(c, "SO", "DIRSTACK.$$$"), b"C:\\GONE C:\\SUB ")
        lines += ["SET TMPDIR=C:\\SO", "CD \\SUB2"]
        for tag, switch in (("L", "/L"), ("D", "/d"), ("M", "-l"), ("H", "/?"), ("X", "/X"), ("E", "-D"), ("F", "/D")):
            lines += ["C:\\RUNREC C:\\EO%s.TXT C:\\XO%s.TXT C:\\DIRPUSH.COM %s < C:\\IN.TXT > C:\\OO%s.TXT"
                      % (tag, tag, switch, tag),
                      "IF EXIST C:\\SO\\DIRSTACK.$$$ COPY C:\\SO\\DIRSTACK.$$$ C:\\SO%s.TXT > NUL" % tag]
        lines += ["CD > C:\\WO.TXT", "CD \\"]

        # DIRPUSH's numbered list, drop and rotation of any entry, clear,
        # push of a named directory (on this drive and another) and the
        # messages that name the file and DOS's reason, one after another
        # on one stack.
        os.mkdir(os.path.join(c, "SN"))
        write(os.path.join(c, "SN", "DIRSTACK.$$$"), b"C:\\A C:\\B C:\\C C:\\D ")
        lines += ["SET TMPDIR=C:\\SN", "D:", "CD \\", "C:", "CD \\SUB2"]
        for tag, words in NEW_SWITCH_ROWS:
            lines += ["C:\\RUNREC C:\\EN%s.TXT C:\\XN%s.TXT C:\\DIRPUSH.COM %s < C:\\IN.TXT > C:\\ON%s.TXT"
                      % (tag, tag, words, tag),
                      "IF EXIST C:\\SN\\DIRSTACK.$$$ COPY C:\\SN\\DIRSTACK.$$$ C:\\SN%s.TXT > NUL" % tag,
                      "CD > C:\\WN%s.TXT" % tag, "D:", "CD > C:\\DN%s.TXT" % tag, "C:"]
        for tag, tmpdir, words, _ in MISSING_PLACE_ROWS:
            lines += ["SET TMPDIR=" + tmpdir,
                      "C:\\RUNREC C:\\E%s.TXT C:\\X%s.TXT C:\\DIRPUSH.COM %s < C:\\IN.TXT > C:\\O%s.TXT"
                      % (tag, tag, words, tag)]
        # A stack left in the scratch file by a pop stopped half way: named
        # with the way back by every program, and left as it is.
        os.mkdir(os.path.join(c, "SK"))
        write(os.path.join(c, "SK", "DIRSTACK.$0$"), b"C:\\A C:\\B ")
        lines += ["SET TMPDIR=C:\\SK"]
        for tag, program in (("KB", "DIRBACK.COM"), ("KC", "DIRPUSH.COM /C"), ("KL", "DIRPUSH.COM /L")):
            lines += ["C:\\RUNREC C:\\E%s.TXT C:\\X%s.TXT C:\\%s < C:\\IN.TXT > C:\\O%s.TXT" % (tag, tag, program, tag)]
        lines += ["CD \\"]

        # batrun through the real command processor.
        write(os.path.join(c, "IN2.TXT"), b"C:\\CHILD.BAT C:\\K2.TXT P Q\r\nECHO NOT RUN\r\n")
        lines += [
            "SET COMSPEC=Z:\\COMMAND.COM",
            "BATRUN C:\\CHILD.BAT C:\\K1.TXT A B < C:\\IN.TXT",
            "ECHO NEXT > C:\\N1.TXT",
            "BATRUN < C:\\IN2.TXT > C:\\P2.TXT",
            "ECHO NEXT > C:\\N2.TXT",
        ]

        # batrun with RECORD.COM as the command processor.
        write(os.path.join(c, "IN4.TXT"), b"\r\nX.BAT\r\n")
        write(os.path.join(c, "INM.TXT"), b"X\r\n")
        w121, w122 = "W" * 121, "W" * 122
        lines += [
            "SET COMSPEC=C:\\RECORD.COM",
            "SET MARK=COPIED",
            "BATRUN X.BAT A  B < C:\\IN.TXT",
            "COPY C:\\RECORD.BIN C:\\R3.BIN > NUL",
            "BATRUN < C:\\IN4.TXT > C:\\P4.TXT",
            "COPY C:\\RECORD.BIN C:\\R4.BIN > NUL",
            "BATRUN %s < C:\\IN.TXT" % w121,
            "COPY C:\\RECORD.BIN C:\\R5.BIN > NUL",
            "DEL C:\\RECORD.BIN",
            # Straight from the batch file: through RUNREC the line would
            # not fit a command tail.
            "BATRUN %s < C:\\IN.TXT > C:\\O6.TXT" % w122,
            "IF EXIST C:\\RECORD.BIN COPY C:\\RECORD.BIN C:\\R6.BIN",
            "RUNREC C:\\E7.TXT C:\\X7.TXT C:\\BATRUN.COM X < C:\\IN.TXT > C:\\O7.TXT",
            "SET COMSPEC=C:\\NONE.COM",
            "RUNREC C:\\E8.TXT C:\\X8.TXT C:\\BATRUN.COM X < C:\\IN.TXT > C:\\O8.TXT",
            "SET COMSPEC=C:\\NODIR\\COMMAND.COM",
            "RUNREC C:\\ECSD.TXT C:\\XCSD.TXT C:\\BATRUN.COM X < C:\\IN.TXT > C:\\OCSD.TXT",
            # Files that DOS's EXEC would jump into: a text, an empty .COM.
            "SET COMSPEC=C:\\README.TXT",
            "RUNREC C:\\ECST.TXT C:\\XCST.TXT C:\\BATRUN.COM X < C:\\IN.TXT > C:\\OCST.TXT",
            "SET COMSPEC=C:\\EMPTY.COM",
            "RUNREC C:\\ECSE.TXT C:\\XCSE.TXT C:\\BATRUN.COM X < C:\\IN.TXT > C:\\OCSE.TXT",
            "SET COMSPEC=C:\\RECORD.COM",
            # Memory kept while the child runs: the child's PSP segment
            # started directly and through BATRUN.
            "RECORD",
            "COPY C:\\RECORD.BIN C:\\RM1.BIN > NUL",
            "BATRUN X < C:\\IN.TXT",
            "COPY C:\\RECORD.BIN C:\\RM2.BIN > NUL",
            "BATRUN X < C:\\IN.TXT > C:\\OM.TXT",
            "COPY C:\\RECORD.BIN C:\\RM3.BIN > NUL",
            # Prompted, with the prompt held for the end.
            "BATRUN < C:\\INM.TXT > C:\\OMP.TXT",
            "COPY C:\\RECORD.BIN C:\\RM4.BIN > NUL",
            "DEL C:\\RECORD.BIN",
            # A long path: BATRUN still keeps only its resident part.
            "SET COMSPEC=%s" % LONG_COMSPEC,
            "BATRUN X < C:\\IN.TXT",
            "COPY C:\\RECORD.BIN C:\\RL.BIN > NUL",
            "DEL C:\\RECORD.BIN",
            # Nothing runs with too little memory or without COMSPEC.
            "SET COMSPEC=C:\\RECORD.COM",
            "RUNREC C:\\EH.TXT C:\\XH.TXT C:\\HOG.COM C:\\BATRUN.COM X < C:\\IN.TXT > C:\\OH.TXT",
            "IF EXIST C:\\RECORD.BIN COPY C:\\RECORD.BIN C:\\RH.BIN > NUL",
            "IF EXIST C:\\RECORD.BIN DEL C:\\RECORD.BIN",
            "SET COMSPEC=",
            "RUNREC C:\\EN.TXT C:\\XN.TXT C:\\BATRUN.COM X < C:\\IN.TXT > C:\\ON.TXT",
            "IF EXIST C:\\RECORD.BIN COPY C:\\RECORD.BIN C:\\RN.BIN > NUL",
            # A child that changes every register and flag it can and keeps
            # a block of memory; the held prompt follows its output.
            "SET COMSPEC=C:\\CLOBBER.COM",
            "RUNREC C:\\EC.TXT C:\\XC.TXT C:\\BATRUN.COM < C:\\IN.TXT > C:\\OC.TXT",
            "ECHO NEXT > C:\\NC.TXT",
            # BATRUNs three deep.
            "SET COMSPEC=Z:\\COMMAND.COM",
            "BATRUN BATRUN BATRUN C:\\CHILD.BAT C:\\K9.TXT X Y < C:\\IN.TXT",
            "ECHO NEXT > C:\\N9.TXT",
        ]

        # Tails that fill the PSP: 127 bytes leave no room for a closing
        # carriage return; a DOS without function 37h; a critical error
        # (answered Abort by the user) in BATRUN's EXEC and in its child's
        # create, where the child must keep the user's answer; and a
        # Ctrl-Break there, which must end the child as the user asks.
        write(os.path.join(c, "T127.BIN"), bytes([127]) + b" " * 120 + b"X ABCDE")
        write(os.path.join(c, "T126.BIN"), bytes([126]) + b" " * 119 + b"X ABCDE\r")
        write(os.path.join(c, "TDB.BIN"), bytes([127]) + b" " * 126 + b"X")
        write(os.path.join(c, "TX.BIN"), b"\x02 X\r")
        write(os.path.join(c, "T0.BIN"), b"\x00\r")
        lines += [
            "SET COMSPEC=C:\\RECORD.COM",
            "LAUNCH T C:\\L1.TXT C:\\BATRUN.COM C:\\T127.BIN",
            "COPY C:\\RECORD.BIN C:\\RL1.BIN > NUL",
            "LAUNCH T C:\\L2.TXT C:\\BATRUN.COM C:\\T126.BIN",
            "COPY C:\\RECORD.BIN C:\\RL2.BIN > NUL",
            "LAUNCH S C:\\L3.TXT C:\\BATRUN.COM C:\\TX.BIN",
            "COPY C:\\RECORD.BIN C:\\RL3.BIN > NUL",
            "DEL C:\\RECORD.BIN",
            "RUNREC C:\\EL4.TXT C:\\XL4.TXT C:\\LAUNCH.COM E C:\\L4.TXT C:\\BATRUN.COM C:\\TX.BIN",
            "IF EXIST C:\\RECORD.BIN COPY C:\\RECORD.BIN C:\\RL4.BIN > NUL",
            "LAUNCH C C:\\L5.TXT C:\\BATRUN.COM C:\\TX.BIN",
            "IF EXIST C:\\RECORD.BIN COPY C:\\RECORD.BIN C:\\RL5.BIN > NUL",
            "LAUNCH B C:\\L6.TXT C:\\BATRUN.COM C:\\TX.BIN",
            "IF EXIST C:\\RECORD.BIN COPY C:\\RECORD.BIN C:\\RL6.BIN > NUL",
            # An EXEC that returns with DS, ES, SS:SP and the other
            # registers changed and the direction flag set, as DOS 2.x may:
            # BATRUN still writes its held prompt after the child's line,
            # with a short COMSPEC and with a long one.
            "SET COMSPEC=C:\\CLOBBER.COM",
            "LAUNCH D C:\\LD1.TXT C:\\BATRUN.COM C:\\T0.BIN < C:\\IN.TXT > C:\\OD1.TXT",
            "SET COMSPEC=%s" % LONG_CLOBBER,
            "LAUNCH D C:\\LD2.TXT C:\\BATRUN.COM C:\\T0.BIN < C:\\IN.TXT > C:\\OD2.TXT",
            "SET COMSPEC=Z:\\COMMAND.COM",
        ]

        # DIRBACK and DIRPUSH under a critical error at their first create
        # (the scratch file), answered Abort by the user: the call fails and
        # the stack stays, on DOS 3.0 and later by Fail, on DOS 2.x, which
        # has no Fail, by the handler's own Ignore.  A word in the last byte
        # of a 127-byte tail is seen.  On
        # DOS 1.x every program refuses and touches nothing.
        versions = (("CB", "5 0", "DIRBACK"), ("CP", "5 0", "DIRPUSH"), ("C3", "3 30", "DIRBACK"),
                    ("C2", "2 11", "DIRBACK"), ("C2P", "2 11", "DIRPUSH"))
        # A Ctrl-Break at the same create lets the call go on: the pop and
        # the push complete.
        os.mkdir(os.path.join(c, "SBB"))
        write(os.path.join(c, "SBB", "DIRSTACK.$$$"), b"C:\\SUB C:\\")
        os.mkdir(os.path.join(c, "SBP"))
        lines += [
            "SET TMPDIR=C:\\SBB",
            "LAUNCH B C:\\LBB.TXT C:\\DIRBACK.COM C:\\T0.BIN",
            "CD > C:\\WBB.TXT",
            "SET TMPDIR=C:\\SBP",
            "C:\\LAUNCH B C:\\LBP.TXT C:\\DIRPUSH.COM C:\\T0.BIN",
            "CD \\",
        ]
        for tag, version, program in versions:
            os.mkdir(os.path.join(c, "S" + tag))
            write(os.path.join(c, "S" + tag, "DIRSTACK.$$$"), b"C:\\SUB C:\\")
            lines += [
                "VER SET " + version,
                "SET TMPDIR=C:\\S" + tag,
                "CD \\SUB2",
                "C:\\LAUNCH C C:\\L%s.TXT C:\\%s.COM C:\\T0.BIN" % (tag, program),
                "CD > C:\\W%s.TXT" % tag,
            ]
        os.mkdir(os.path.join(c, "SW"))
        write(os.path.join(c, "SW", "DIRSTACK.$$$"), b"SUB")
        os.mkdir(os.path.join(c, "S2R"))
        lines += [
            "CD \\",
            "VER SET 5 0",
            "SET TMPDIR=C:\\SW",
            "LAUNCH T C:\\LW.TXT C:\\DIRBACK.COM C:\\TDB.BIN",
            "CD > C:\\WW.TXT",
            # A push and a pop on DOS 2.11.
            "VER SET 2 11",
            "SET TMPDIR=C:\\S2R",
            "CD \\SUB",
            "C:\\RUNREC C:\\E2P.TXT C:\\X2P.TXT C:\\DIRPUSH.COM < C:\\IN.TXT > C:\\O2P.TXT",
            "CD \\",
            "RUNREC C:\\E2B.TXT C:\\X2B.TXT C:\\DIRBACK.COM < C:\\IN.TXT > C:\\O2B.TXT",
            "CD > C:\\W2B.TXT",
            "CD \\",
            "VER SET 1 10",
            "SET TMPDIR=C:\\SW",
            "SET COMSPEC=C:\\RECORD.COM",
            "DEL C:\\RECORD.BIN",
        ]
        for program in ("BATRUN", "DIRBACK", "DIRPUSH"):
            lines.append("RUNREC C:\\E1%s.TXT C:\\X1%s.TXT C:\\%s.COM X < C:\\IN.TXT > C:\\O1%s.TXT"
                         % (program[3], program[3], program, program[3]))
        lines += [
            "IF EXIST C:\\RECORD.BIN COPY C:\\RECORD.BIN C:\\RV1.BIN > NUL",
            "VER SET 5 0",
            "SET COMSPEC=Z:\\COMMAND.COM",
        ]
        # A pop whose rewrite fails on a nearly full floppy (the remainder
        # needs two clusters, one is free) changes back to the directory
        # that the entry's drive stood in.
        full = os.path.join(root, "FULL.IMA")
        full_stack = b"C:\\SUB " + b"C:\\SUB2 " * 80
        nearly_full_floppy(full, {"DIRSTACK.$$$": full_stack})
        lines += [
            "SET TMPDIR=A:\\",
            "CD \\SUB2",
            "C:\\RUNREC C:\\EFF.TXT C:\\XFF.TXT C:\\DIRBACK.COM < C:\\IN.TXT > C:\\OFF.TXT",
            "CD > C:\\WFF.TXT",
            "CD \\",
            "COPY A:\\DIRSTACK.$$$ C:\\SFF.TXT > NUL",
        ]

        # The current directory as long as DOSBox lets it grow: DOS writes
        # up to about 80 bytes for INT 21h 47h there.  A push from a
        # directory of up to 79 bytes keeps it whole; 80 is refused.
        os.mkdir(os.path.join(c, "SL"))
        long_lengths = (64, 72, 76, 79, 80)
        for length in long_lengths:
            name = long_directory(length)
            os.makedirs(os.path.join(c, *name.split("\\")), exist_ok=True)
            lines += [
                "SET TMPDIR=C:\\SL",
                "CD \\" + name,
                "C:\\RUNREC C:\\EL%d.TXT C:\\XL%d.TXT C:\\DIRPUSH.COM < C:\\IN.TXT" % (length, length),
                "CD \\",
                "IF EXIST C:\\SL\\DIRSTACK.$$$ COPY C:\\SL\\DIRSTACK.$$$ C:\\SL%d.TXT > NUL" % length,
                "IF EXIST C:\\SL\\DIRSTACK.$$$ DEL C:\\SL\\DIRSTACK.$$$",
            ]
        # A relative TMPDIR made absolute from a 79-byte directory: the
        # stack's path is then too long for DOS to open, which the pop
        # names with DOS's reason: the stack is there.
        name = long_directory(79)
        os.makedirs(os.path.join(c, *name.split("\\"), "T"))
        write(os.path.join(c, *name.split("\\"), "T", "DIRSTACK.$$$"), b"C:\\SUB")
        lines += [
            "SET TMPDIR=T",
            "CD \\" + name,
            "C:\\RUNREC C:\\ELR.TXT C:\\XLR.TXT C:\\DIRBACK.COM < C:\\IN.TXT > C:\\OLR.TXT",
            "CD \\",
        ]

        # A relative TMPDIR from the root: C:\TMP, not C:\\TMP, which only
        # some DOSes fold (LAUNCH P is one that does not).  And a DOS that
        # answers 47h with all of the room given and no NUL: the push
        # refuses and reads no further.
        os.mkdir(os.path.join(c, "TMP"))
        os.mkdir(os.path.join(c, "SG"))
        write(os.path.join(c, "SG", "DIRSTACK.$$$"), b"C:\\SUB ")
        lines += [
            "CD \\",
            "SET TMPDIR=TMP",
            "LAUNCH P C:\\LTP.TXT C:\\DIRPUSH.COM C:\\T0.BIN",
            "SET TMPDIR=C:\\SG",
            "RUNREC C:\\EG.TXT C:\\XG.TXT C:\\LAUNCH.COM G C:\\LG.TXT C:\\DIRPUSH.COM C:\\T0.BIN",
        ]

        # Variables before COMSPEC whose name starts with COMSPEC, whose
        # value starts with COMSPEC's value (and is no file), or holds "COMSPEC=": only the
        # whole name COMSPEC counts, and the path is COMSPEC's own.
        lines += [
            "SET COMSPEC=",
            "SET COMSPECX=C:\\NONE.COM",
            "SET X=C:\\RECORD.COM\\NONE",
            "SET Y=COMSPEC=C:\\NONE.COM",
            "SET COMSPEC=C:\\RECORD.COM",
            "IF EXIST C:\\RECORD.BIN DEL C:\\RECORD.BIN",
            "RUNREC C:\\EV.TXT C:\\XV.TXT C:\\BATRUN.COM X < C:\\IN.TXT > C:\\OV.TXT",
            "IF EXIST C:\\RECORD.BIN COPY C:\\RECORD.BIN C:\\RV.BIN > NUL",
            "SET COMSPECX=",
            "SET X=",
            "SET Y=",
        ]

        # Too little memory for BATRUN's own code, data and stack: a block
        # 20 paragraphs longer than the PSP and the file (DOSBox loads a
        # .COM file into no less than 17).  Then DOS still runs a program:
        # the memory chain is whole.
        keep = (os.path.getsize(os.path.join(DOS_BUILD, "BATRUN.COM")) + 0x100 + 15) // 16 + 20
        lines += [
            "IF EXIST C:\\RECORD.BIN DEL C:\\RECORD.BIN",
            "RUNREC C:\\ES.TXT C:\\XS.TXT C:\\HOG.COM :%d C:\\BATRUN.COM X < C:\\IN.TXT > C:\\OS.TXT" % keep,
            "IF EXIST C:\\RECORD.BIN COPY C:\\RECORD.BIN C:\\RS.BIN > NUL",
            "RECORD",
            "IF EXIST C:\\RECORD.BIN COPY C:\\RECORD.BIN C:\\RSA.BIN > NUL",
            "SET COMSPEC=Z:\\COMMAND.COM",
        ]

        lines.append("ECHO END > C:\\END.TXT")

        run_dosbox(root, lines, ['imgmount a "%s" -t floppy' % full])
        check("the session ran to its end", [] if read(c, "END.TXT") else ["END.TXT missing"])

        for n, row in enumerate(rows):
            tag = "%02d" % n
            stack_dir = os.path.join(c, "S" + tag)
            problems = []
            compare(problems, "exit code", str(row["exit"]).encode(), read(c, "X%s.TXT" % tag))
            compare(problems, "stdout", row["stdout"], read(c, "O%s.TXT" % tag))
            compare(problems, "stderr", row["stderr"], read(c, "E%s.TXT" % tag))
            compare(problems, "stack file", row["after"], read(stack_dir, "DIRSTACK.$$$"))
            compare(problems, "scratch file", row["scratch"], read(stack_dir, "DIRSTACK.$0$"))
            cwd = "C:\\" if row["cwd"] == "." else "C:\\" + row["cwd"]
            compare(problems, "directory after", (cwd + "\r\n").encode(), read(c, "W%s.TXT" % tag))
            check("DIRBACK " + row["name"], problems)

        problems = []
        compare(problems, "stdout", b"SUB2 SUB", read(c, "OB.TXT"))
        compare(problems, "directory of the caller", b"C:\\SUB2\r\n", read(c, "WB.TXT"))
        compare(problems, "stack", b"SUB", read(os.path.join(c, "SB"), "DIRSTACK.$$$"))
        check("DIRBACK from a batch file changes its directory", problems)

        problems = []
        compare(problems, "exit code", b"0", read(c, "XD.TXT"))
        compare(problems, "current drive and its directory", b"C:\\\r\n", read(c, "WDC.TXT"))
        compare(problems, "directory of drive D", b"D:\\WORK\r\n", read(c, "WDD.TXT"))
        compare(problems, "stack", b"SUB", read(os.path.join(c, "SD"), "DIRSTACK.$$$"))
        check("DIRBACK entry on another drive keeps the current drive", problems)

        problems = []
        compare(problems, "push", (b"0", b"", b""), (read(c, "XP.TXT"), read(c, "EP.TXT"), read(c, "OP.TXT")))
        compare(problems, "stack after two pushes", b"C:\\SUB2 C:\\SUB ", read(c, "PUSHED.TXT"))
        compare(problems, "first pop", (b"C:\\SUB2 C:\\SUB ", b"C:\\SUB2\r\n"), (read(c, "OP1.TXT"), read(c, "WP1.TXT")))
        compare(problems, "second pop", (b"C:\\SUB ", b"C:\\SUB\r\n"), (read(c, "OP2.TXT"), read(c, "WP2.TXT")))
        compare(problems, "stack at the end", None, read(os.path.join(c, "SP"), "DIRSTACK.$$$"))
        check("DIRPUSH and DIRBACK round trip", problems)

        usage = USAGE
        for tag, switch, want in (
                ("L", "/L", (b"0", b"C:\\GONE\r\nC:\\SUB\r\n", b"", b"C:\\GONE C:\\SUB ")),
                ("D", "/d", (b"0", b"", b"", b"C:\\SUB ")),
                ("M", "-l", (b"0", b"C:\\SUB\r\n", b"", b"C:\\SUB ")),
                ("H", "/?", (b"0", usage, b"", b"C:\\SUB ")),
                ("X", "/X", (b"1", b"", wrong(b"dirpush: unknown option /X"), b"C:\\SUB ")),
                ("E", "-D", (b"0", b"", b"", None)),
                ("F", "/D", (b"1", b"", b"dirpush: Directory stack empty", None))):
            problems = []
            compare(problems, "exit code, stdout, stderr, stack", want,
                    (read(c, "XO%s.TXT" % tag), read(c, "OO%s.TXT" % tag), read(c, "EO%s.TXT" % tag),
                     read(c, "SO%s.TXT" % tag)))
            check("DIRPUSH %s" % switch, problems)
        problems = []
        compare(problems, "directory after", b"C:\\SUB2\r\n", read(c, "WO.TXT"))
        compare(problems, "files left", [], os.listdir(os.path.join(c, "SO")))
        check("DIRPUSH /L and /D change no directory and leave no file", problems)

        for tag, words in NEW_SWITCH_ROWS:
            problems = []
            code, out, err, stack, cwd, cwd_d = NEW_SWITCH_RESULTS[tag]
            compare(problems, "exit code, stdout, stderr, stack", (code, out, err, stack),
                    (read(c, "XN%s.TXT" % tag), read(c, "ON%s.TXT" % tag), read(c, "EN%s.TXT" % tag),
                     read(c, "SN%s.TXT" % tag)))
            compare(problems, "directories of C: and D:", (cwd + b"\r\n", cwd_d + b"\r\n"),
                    (read(c, "WN%s.TXT" % tag), read(c, "DN%s.TXT" % tag)))
            check("DIRPUSH %s" % words, problems)
        for tag, tmpdir, words, message in MISSING_PLACE_ROWS:
            problems = []
            compare(problems, "exit code, stdout, stderr", (b"1", b"", message),
                    (read(c, "X%s.TXT" % tag), read(c, "O%s.TXT" % tag), read(c, "E%s.TXT" % tag)))
            check("DIRPUSH %s names a TMPDIR that is not there: %s" % (words, tmpdir), problems)
        for tag, program in (("KB", "dirback"), ("KC", "dirpush"), ("KL", "dirpush")):
            problems = []
            compare(problems, "exit code, stdout, stderr",
                    (b"1", b"", b"%s: stack left in C:\\SK\\DIRSTACK.$0$; REN it to DIRSTACK.$$$" % program.encode()),
                    (read(c, "X%s.TXT" % tag), read(c, "O%s.TXT" % tag), read(c, "E%s.TXT" % tag)))
            compare(problems, "stack files", (None, b"C:\\A C:\\B "),
                    (read(os.path.join(c, "SK"), "DIRSTACK.$$$"), read(os.path.join(c, "SK"), "DIRSTACK.$0$")))
            check("%s (%s) names a stack left in DIRSTACK.$0$ and the way back, and leaves it" % (program, tag),
                  problems)

        problems = []
        compare(problems, "what the batch file got", b"A B\r\n", read(c, "K1.TXT"))
        compare(problems, "the caller went on", b"NEXT\r\n", read(c, "N1.TXT"))
        check("BATRUN runs a batch file with two arguments", problems)

        problems = []
        compare(problems, "what the batch file got", b"P Q\r\n", read(c, "K2.TXT"))
        compare(problems, "stdout", PROMPT, read(c, "P2.TXT"))
        compare(problems, "the caller went on", b"NEXT\r\n", read(c, "N2.TXT"))
        check("BATRUN prompt with standard input from a file", problems)

        segment, tail, environment = record(read(c, "R3.BIN"))
        problems = []
        compare(problems, "tail", tail_for(b"X.BAT A B \r"), tail)
        for entry in (b"MARK=COPIED\0", b"COMSPEC=C:\\RECORD.COM\0"):
            if environment is None or entry not in environment:
                problems.append("environment lacks %r: %r" % (entry, environment))
        check("BATRUN argument path tail and environment copy", problems)

        problems = []
        compare(problems, "tail", tail_for(b""), record(read(c, "R4.BIN"))[1])
        compare(problems, "stdout", PROMPT, read(c, "P4.TXT"))
        check("BATRUN empty line", problems)

        problems = []
        tail = record(read(c, "R5.BIN"))[1]
        compare(problems, "tail", tail_for(w121.encode() + b" \r"), tail)
        compare(problems, "tail length and count", (128, 126), (len(tail or b""), (tail or b"\0")[0]))
        check("BATRUN text of 123 bytes", problems)

        problems = []
        compare(problems, "record", None, read(c, "R6.BIN"))
        compare(problems, "stdout", b"", read(c, "O6.TXT"))
        check("BATRUN text of 124 bytes is refused", problems)

        for tag, what, code, message in (
                ("7", "ran", b"0", b""),
                ("8", "COMSPEC names no file", b"1", b"batrun: can't run C:\\NONE.COM: file not found"),
                ("CSD", "COMSPEC names no directory", b"1", b"batrun: can't run C:\\NODIR\\COMMAND.COM: path not found"),
                ("CST", "COMSPEC names a text file", b"1", b"batrun: COMSPEC C:\\README.TXT is no .COM or .EXE program"),
                ("CSE", "COMSPEC names an empty .COM", b"1", b"batrun: COMSPEC C:\\EMPTY.COM is no .COM or .EXE program")):
            problems = []
            compare(problems, "exit code", code, read(c, "X%s.TXT" % tag))
            compare(problems, "stderr", message, read(c, "E%s.TXT" % tag))
            compare(problems, "stdout", b"", read(c, "O%s.TXT" % tag))
            check("BATRUN exit code and message: " + what, problems)

        for tag, text in (("1", b"X ABCDE \r"), ("2", b"X ABCDE \r"), ("3", b"X \r")):
            problems = []
            compare(problems, "exit code", b"0 -", read(c, "L%s.TXT" % tag))
            compare(problems, "tail", tail_for(text), record(read(c, "RL%s.BIN" % tag))[1])
            check(("BATRUN tail of 127 bytes", "BATRUN tail of 126 bytes and a carriage return",
                   "BATRUN on a DOS without function 37h takes /")[int(tag) - 1], problems)

        # A final answer of V: the program's critical-error handler did not
        # keep the one before it; S: it called it without the flags.
        problems = []
        compare(problems, "exit code and final answer", b"1 3", read(c, "L4.TXT"))
        compare(problems, "stderr", b"batrun: can't load COMSPEC", read(c, "EL4.TXT"))
        compare(problems, "record", None, read(c, "RL4.BIN"))
        check("BATRUN critical error in its EXEC: Fail, nothing run, its resident part's message, exit code 1",
              problems)

        problems = []
        compare(problems, "exit code and final answer", b"0 2", read(c, "L5.TXT"))
        compare(problems, "record", None, read(c, "RL5.BIN"))
        check("BATRUN child keeps the user's critical-error answer", problems)

        problems = []
        compare(problems, "exit code and how the break ended", b"0 E", read(c, "L6.TXT"))
        compare(problems, "record", None, read(c, "RL6.BIN"))
        check("BATRUN child keeps the user's Ctrl-Break handling", problems)

        for tag, what in (("1", "short COMSPEC"), ("2", "80-byte COMSPEC")):
            problems = []
            # W: the stack that the EXEC handed back was written to.
            compare(problems, "exit code and the EXEC changed", b"0 X", read(c, "LD%s.TXT" % tag))
            want = b"CLOBBER\r\n" + PROMPT
            got = read(c, "OD%s.TXT" % tag)
            # What a wrong data segment writes can be long: its start shows enough.
            compare(problems, "stdout", want, got and got[:len(want) + 32])
            check("BATRUN (%s) after an EXEC that changes DS, ES, SS:SP and the direction flag" % what,
                  problems)

        problems = []
        compare(problems, "pop", (b"0 G", b"C:\\SUB\r\n", b"C:\\"),
                (read(c, "LBB.TXT"), read(c, "WBB.TXT"), read(os.path.join(c, "SBB"), "DIRSTACK.$$$")))
        compare(problems, "push", (b"0 G", b"C:\\SUB "), (read(c, "LBP.TXT"), read(os.path.join(c, "SBP"), "DIRSTACK.$$$")))
        check("DIRBACK and DIRPUSH go on after a Ctrl-Break", problems)

        for tag, version, program in versions:
            problems = []
            dos2 = version.startswith("2")
            compare(problems, "exit code and final answer", b"1 0" if dos2 else b"1 3", read(c, "L%s.TXT" % tag))
            compare(problems, "stack", b"C:\\SUB C:\\", read(os.path.join(c, "S" + tag), "DIRSTACK.$$$"))
            compare(problems, "directory after", b"C:\\SUB2\r\n", read(c, "W%s.TXT" % tag))
            check("%s critical error at the create on DOS %s: %s, stack kept" % (
                program, version.replace(" ", "."), "Abort failed by Ignore" if dos2 else "Fail"), problems)

        problems = []
        compare(problems, "exit code", b"1 -", read(c, "LW.TXT"))
        compare(problems, "stack", b"SUB", read(os.path.join(c, "SW"), "DIRSTACK.$$$"))
        compare(problems, "directory after", b"C:\\\r\n", read(c, "WW.TXT"))
        check("DIRBACK sees a word in the last byte of a 127-byte tail", problems)

        problems = []
        compare(problems, "push", (b"0", b"", b""), (read(c, "X2P.TXT"), read(c, "E2P.TXT"), read(c, "O2P.TXT")))
        compare(problems, "pop", (b"0", b"", b"C:\\SUB ", b"C:\\SUB\r\n"),
                (read(c, "X2B.TXT"), read(c, "E2B.TXT"), read(c, "O2B.TXT"), read(c, "W2B.TXT")))
        check("DIRPUSH and DIRBACK on DOS 2.11", problems)

        for program in ("BATRUN", "DIRBACK", "DIRPUSH"):
            problems = []
            tag = program[3]
            compare(problems, "stdout", program.encode() + b" needs DOS 2.0 or later\r\n", read(c, "O1%s.TXT" % tag))
            compare(problems, "stderr and exit code", (b"", b"0"), (read(c, "E1%s.TXT" % tag), read(c, "X1%s.TXT" % tag)))
            compare(problems, "stack", b"SUB", read(os.path.join(c, "SW"), "DIRSTACK.$$$"))
            compare(problems, "scratch file", None, read(os.path.join(c, "SW"), "DIRSTACK.$0$"))
            compare(problems, "record", None, read(c, "RV1.BIN"))
            check("%s refuses DOS 1.10" % program, problems)

        problems = []
        compare(problems, "exit code, stderr", (b"1", b"dirback: can't rewrite A:\\DIRSTACK.$0$: disk full"),
                (read(c, "XFF.TXT"), read(c, "EFF.TXT")))
        compare(problems, "stdout", full_stack, read(c, "OFF.TXT"))
        compare(problems, "directory after", b"C:\\SUB2\r\n", read(c, "WFF.TXT"))
        compare(problems, "stack", full_stack, read(c, "SFF.TXT"))
        check("DIRBACK on a nearly full floppy changes back and keeps the stack", problems)

        for length in long_lengths:
            problems = []
            here = ("C:\\" + long_directory(length)).encode()
            pushed = (read(c, "XL%d.TXT" % length), read(c, "EL%d.TXT" % length), read(c, "SL%d.TXT" % length))
            if length <= 79:
                compare(problems, "exit code, stderr, stack", (b"0", b"", here + b" "), pushed)
            else:
                compare(problems, "exit code, stderr, stack", (b"1", b"dirpush: directory name too long", None), pushed)
            check("DIRPUSH from a directory of %d bytes" % length, problems)

        problems = []
        cant_read = b"dirback: can't read C:\\%s\\T\\DIRSTACK.$$$: path not found" % long_directory(79).encode()
        compare(problems, "exit code, stderr, stdout", (b"1", cant_read, b""),
                (read(c, "XLR.TXT"), read(c, "ELR.TXT"), read(c, "OLR.TXT")))
        check("DIRBACK with a relative TMPDIR from a directory of 79 bytes", problems)

        problems = []
        compare(problems, "exit code, stderr, stdout", (b"0", b"", b"CLOBBER\r\n" + PROMPT),
                (read(c, "XC.TXT"), read(c, "EC.TXT"), read(c, "OC.TXT")))
        compare(problems, "the caller went on", b"NEXT\r\n", read(c, "NC.TXT"))
        check("BATRUN survives a child that changes every register and keeps memory", problems)

        problems = []
        compare(problems, "exit code and the paths refused", b"0 -", read(c, "LTP.TXT"))
        compare(problems, "stack", b"C:\\ ", read(os.path.join(c, "TMP"), "DIRSTACK.$$$"))
        check("DIRPUSH with a relative TMPDIR from the root: C:\\TMP, without a doubled backslash", problems)

        problems = []
        compare(problems, "exit code, stderr", (b"1 -", b"dirpush: can't find current directory"),
                (read(c, "LG.TXT"), read(c, "EG.TXT")))
        compare(problems, "stack", b"C:\\SUB ", read(os.path.join(c, "SG"), "DIRSTACK.$$$"))
        check("DIRPUSH refuses a current directory that fills its room without a NUL", problems)

        problems = []
        compare(problems, "exit code, stderr, stdout", (b"0", b"", b""), (read(c, "XV.TXT"), read(c, "EV.TXT"),
                                                                         read(c, "OV.TXT")))
        compare(problems, "tail", tail_for(b"X \r"), record(read(c, "RV.BIN"))[1])
        check("BATRUN runs COMSPEC after COMSPECX=, X=<COMSPEC's value>\\NONE and Y=COMSPEC=", problems)

        problems = []
        compare(problems, "exit code, stderr, stdout", (b"255", b"", b"Not enough memory\r\n"),
                (read(c, "XS.TXT"), read(c, "ES.TXT"), read(c, "OS.TXT")))
        compare(problems, "record", None, read(c, "RS.BIN"))
        compare(problems, "a program run afterwards", True, record(read(c, "RSA.BIN"))[0] is not None)
        check("BATRUN in a block too small for itself: Not enough memory, exit code 255, DOS goes on", problems)

        for tag, what, message in (("H", "too little memory", b"batrun: not enough memory"),
                                   ("N", "COMSPEC not set", b"batrun: COMSPEC not set")):
            problems = []
            compare(problems, "exit code, stderr, stdout", (b"1", message, b""),
                    (read(c, "X%s.TXT" % tag), read(c, "E%s.TXT" % tag), read(c, "O%s.TXT" % tag)))
            compare(problems, "record", None, read(c, "R%s.BIN" % tag))
            check("BATRUN runs nothing: " + what, problems)

        problems = []
        compare(problems, "what the innermost batch file got", b"X Y\r\n", read(c, "K9.TXT"))
        compare(problems, "the caller went on", b"NEXT\r\n", read(c, "N9.TXT"))
        check("BATRUN three deep", problems)

        direct = record(read(c, "RM1.BIN"))[0]
        console = record(read(c, "RM2.BIN"))[0]
        redirected = record(read(c, "RM3.BIN"))[0]
        prompted = record(read(c, "RM4.BIN"))[0]

        # The longer COMSPEC makes the environment, and only that, longer:
        # by 67 bytes, in the copy the child gets as in BATRUN's own.
        problems = []
        long_segment, long_tail = record(read(c, "RL.BIN"))[:2]
        compare(problems, "tail", tail_for(b"X \r"), long_tail)
        if None in (direct, console, long_segment) or not 0 < long_segment - console <= 2 * 5:
            problems.append("BATRUN kept %r paragraphs with the long COMSPEC, %r with a short one" %
                            (None if None in (direct, long_segment) else long_segment - direct,
                             None if None in (direct, console) else console - direct))
        check("BATRUN runs an 80-byte COMSPEC from its resident part", problems)
        sizes = {name: os.path.getsize(os.path.join(DOS_BUILD, name))
                 for name in ("BATRUN.COM", "DIRBACK.COM", "DIRPUSH.COM")}
        if None in (direct, console, redirected, prompted):
            check("BATRUN memory measured", ["a record is missing"])
        else:
            measured = {"batrun": sizes["BATRUN.COM"], "dirback": sizes["DIRBACK.COM"],
                        "dirpush": sizes["DIRPUSH.COM"], "kept": console - direct,
                        "kept_redirected": redirected - direct, "kept_prompted": prompted - direct}
            report = figures.report(figures.named(measured, BUILD))
            print(report, end="")
            with open(os.path.join(DOS_BUILD, "measurements.txt"), "w") as f:
                f.write(report)
            problems = [] if 0 < measured["kept"] <= measured["kept_redirected"] else ["odd figures"]
            for key in ("kept", "kept_redirected", "kept_prompted"):
                if measured[key] > KEPT_LIMIT:
                    problems.append("%s: %d paragraphs, more than %d" % (key, measured[key], KEPT_LIMIT))
            compare(problems, "held prompt", PROMPT, read(c, "OMP.TXT"))
            check("BATRUN memory measured, at most %d paragraphs" % KEPT_LIMIT, problems)

    install_session()

    return summary()


sys.exit(main())
