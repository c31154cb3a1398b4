#!/usr/bin/env python3
"""End-to-end tests of BATRUN.COM, DIRBACK.COM and DIRPUSH.COM on MS-DOS
2.00 and 4.00 themselves, kernel and command processor, under QEMU.

Usage: msdos_test.py DOS_BUILD_DIR TOOLS_DIR 2|4

TOOLS_DIR/msdos holds the boot floppies and run.py, the runner that boots
one headless with the console on the serial line and a hard disk C: made
with mtools, runs a list of commands and copies the files of C: back
(see its README.md).  Without them, or without qemu-system-i386, mtools
or nasm, the test is skipped (exit code 77).

One boot runs the ordinary cases: a push from two directories, the list,
two pops, a drop, BATRUN running a batch file with arguments, prompted
with its prompt held until after the child's output, and three deep, each
batch file running the next through BATRUN (2.00 has no CALL), and the
switch character that BATRUN puts before the C.  MS-DOS 2.00 boots with
SWITCHAR=- in CONFIG.SYS, so that its COMMAND.COM takes -C.  Then a boot
for each answer to the critical error that a write-protected floppy in B:
raises when the pop and the push write their scratch file there: 4.00
offers Fail, which the programs' handler makes of Abort and Ignore; 2.00
offers no Fail, and the handler makes the call fail itself.  Either way
the program names the file and the reason and ends with exit code 1.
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
from dosbox import PROMPT, assemble, read, record, tail_for, write  # noqa: E402
from dirpush_rows import MISSING_PLACE_ROWS, NEW_SWITCH_RESULTS, NEW_SWITCH_ROWS, wrong  # noqa: E402

# Seconds for one boot and its commands, which only a hang reaches: a boot
# takes 1-2 s on an idle machine and 11-13 s (MS-DOS 2.00; 4.00: 3 s) with
# two cores loaded 7 deep, the commands a few seconds more.
BOOT_TIMEOUT = 300
STACK = b"C:\\SUB2 C:\\SUB "
# 7 levels and 69 characters with C:\: more than MS-DOS 2.00's CHDIR enters.
LONG_PATH = "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG.GGG"


# The DOS manual's examples of DIRPUSH's switches, each from a stack of its
# own: the stack, then each command with its exit code, standard output
# and standard error, and the directory of C: at the end.  The commands
# must be those the manual shows.
MANUAL_EXAMPLES = (
    (b"C:\\OLD C:\\WORK ", (("DIRBACK", b"1", b"C:\\OLD ", b"dirback: can't change path"),
                             ("DIRPUSH /V", b"0", b" 0  C:\\OLD\r\n 1  C:\\WORK\r\n", b""),
                             ("DIRPUSH /D", b"0", b"", b""),
                             ("DIRBACK", b"0", b"C:\\WORK ", b"")), b"C:\\WORK"),
    (b"C:\\A C:\\B C:\\C ", (("DIRPUSH /R 2", b"0", b"", b""),
                             ("DIRBACK", b"0", b"C:\\C C:\\A C:\\B ", b"")), b"C:\\C"),
    (b"C:\\A C:\\B ", (("DIRPUSH /C", b"0", b"", b""),
                     ("DIRBACK", b"1", b"", b"dirback: Directory stack empty")), b"C:\\"),
)


def manual_example_commands():
    """The commands of each block of examples in the DOS manual's DIRPUSH
    section: the first column of its lines indented by six blanks."""
    with open(os.path.join(HERE, "..", "..", "doc", "batutils.txt"), encoding="latin-1") as f:
        section = f.read().split("\nDIRPUSH [")[1].split("\nDIRBACK\n")[0]
    blocks = re.findall(r"(?:\n {6}\S[^\n]*)+", section)
    return [tuple(line.strip().split("  ")[0] for line in block.strip("\n").split("\n")) for block in blocks]


def manual_stop_example():
    """The DOS manual's two blocks in its BATRUN section that show how a
    caller stops after a failure in the batch file that BATRUN runs: the
    caller's lines and those of MAKE.BAT."""
    with open(os.path.join(HERE, "..", "..", "doc", "batutils.txt"), encoding="latin-1") as f:
        section = f.read().split("\nBATRUN [word ...]\n")[1].split("\nDIRPUSH [")[0]
    blocks = re.findall(r"(?:\n {6}\S[^\n]*)+", section)
    return [[line.strip() for line in block.strip("\n").split("\n")] for block in blocks if "FAILED.TXT" in block]


class Answers(str):
    """Critical-error answers given in turn, for the runner, which answers
    each question (once the console is quiet) with answer.encode()."""

    def __new__(cls, letters):
        answers = str.__new__(cls, letters[0])
        answers.letters, answers.given = letters, 0
        return answers

    def encode(self, *args):
        letter = self.letters[self.given % len(self.letters)]
        self.given += 1
        return letter.encode(*args)


def skip_reason(tools):
    """Why the test cannot run here, or None."""
    for name in ("run.py", "msdos2.img", "msdos4.img"):
        if not os.path.exists(os.path.join(tools, "msdos", name)):
            return "%s is missing" % os.path.join(tools, "msdos", name)
    for program, package in (("qemu-system-i386", "qemu-system-x86"), ("mcopy", "mtools"), ("nasm", "nasm")):
        if shutil.which(program) is None:
            return "%s is missing (Debian package %s)" % (program, package)
    return None


def main():
    build, tools, version = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    reason = skip_reason(tools)
    if reason:
        print("skipped: " + reason)
        return 77
    sys.path.insert(0, os.path.join(tools, "msdos"))
    import run as msdos  # noqa: E402  (the runner kept beside the repository)

    dos2 = version == "2"
    switch = "-" if dos2 else "/"
    config = ["FILES=20", "BUFFERS=20"] + (["SWITCHAR=-"] if dos2 else [])
    with tempfile.TemporaryDirectory() as root:
        files = {name: read(build, name) for name in ("BATRUN.COM", "DIRBACK.COM", "DIRPUSH.COM")}
        for name in ("runrec", "record", "switch", "waitkey", "readkey"):
            assemble(name + ".asm", os.path.join(root, name.upper() + ".COM"))
            files[name.upper() + ".COM"] = read(root, name.upper() + ".COM")
        # A second COMMAND.COM must be found where COMSPEC says (2.00 would
        # otherwise ask for its disk).
        subprocess.run(["mcopy", "-n", "-i", msdos.IMAGES[version], "::COMMAND.COM", os.path.join(root, "COMMAND.COM")],
                       check=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"), capture_output=True)
        files["COMMAND.COM"] = read(root, "COMMAND.COM")
        for folder in ("SUB", "SUB2", "SP", "SD"):
            files[folder + "\\KEEP.TXT"] = b""
        files["IN.TXT"] = b""
        # The batch files begin with ECHO OFF: 2.00 has no "@", and its
        # command processor starts a batch file with ECHO ON.
        files["CHILD.BAT"] = b"ECHO OFF\r\nECHO %2 %3> %1\r\n"
        files["HELLO.BAT"] = b"ECHO OFF\r\nECHO HELLO\r\n"
        # 2.00 takes a command word that starts with a drive for a change
        # of drive: the batch files are named without one.
        files["INP.TXT"] = b"HELLO\r\nECHO NOT RUN\r\n"
        for n, text in ((1, b"BATRUN B2\r\nECHO ONE> C:\\D1.TXT\r\n"),
                        (2, b"BATRUN B3\r\nECHO TWO> C:\\D2.TXT\r\n"),
                        (3, b"ECHO THREE> C:\\D3.TXT\r\n")):
            files["B%d.BAT" % n] = b"ECHO OFF\r\n" + text
        files["SD\\DIRSTACK.$$$"] = b"C:\\GONE " + STACK
        files["SN\\DIRSTACK.$$$"] = b"C:\\A C:\\B C:\\C C:\\D "
        # A top entry of 7 levels and 69 characters, which 2.00's CHDIR
        # enters 6 levels deep before it fails; and a stack left in the
        # scratch file by a pop stopped half way.
        files[LONG_PATH + "\\KEEP.TXT"] = b""
        files["SL\\DIRSTACK.$$$"] = b"C:\\" + LONG_PATH.encode() + b" " + STACK
        files["SK\\DIRSTACK.$0$"] = STACK
        # DIRPUSH's numbered list, drop, rotation, clear and named directory,
        # as in DOSBox but on C: alone (2.00 knows one hard disk): without
        # the push of D:\WORK, the two rows after it find one entry less.
        rows = [(tag, words.replace("/", switch, 1) if words.startswith("/") else words)
                for tag, words in NEW_SWITCH_ROWS if tag != "Q"]
        results = dict(NEW_SWITCH_RESULTS)
        results["X"] = (b"1", b"", b"dirpush: can't change path C:\\NOPE: path not found", b"C:\\SUB2 ", b"C:\\SUB",
                        None)
        results["Y"] = (b"0", b" 0  C:\\SUB2\r\n", b"", b"C:\\SUB2 ", b"C:\\SUB", None)
        results["B"] = (b"1", b"", b"dirback: no entry 1", b"C:\\SUB2 ", b"C:\\SUB", None)
        results["G"] = (b"1", b"", b"dirback: no entry 3", b"C:\\SUB2 ", b"C:\\SUB", None)
        # The usage shows the switch character in force.
        for tag, what in (("U", b"dirpush: n missing"), ("W", b"dirpush: bad number 32768")):
            results[tag] = (b"1", b"", wrong(what, switch.encode())) + results[tag][3:]
        results["W"] = results["W"][:3] + (b"C:\\SUB2 ", b"C:\\SUB", None)
        results["K"] = (b"0", b"C:\\SUB2 ", b"", None, b"C:\\SUB2", None)

        def run(tag):
            return "RUNREC C:\\E%s.TXT C:\\X%s.TXT" % (tag, tag)

        # The programs are found through PATH, for the same reason.
        lines = ["PATH C:\\", "SET COMSPEC=C:\\COMMAND.COM", "SET TMPDIR=C:\\SP",
                 "CD \\SUB", run("1") + " C:\\DIRPUSH.COM < C:\\IN.TXT > C:\\O1.TXT",
                 "CD \\SUB2", run("2") + " C:\\DIRPUSH.COM < C:\\IN.TXT > C:\\O2.TXT",
                 run("L") + " C:\\DIRPUSH.COM %sL < C:\\IN.TXT > C:\\OL.TXT" % switch,
                 "CD \\",
                 run("3") + " C:\\DIRBACK.COM < C:\\IN.TXT > C:\\O3.TXT", "CD > C:\\W3.TXT",
                 run("4") + " C:\\DIRBACK.COM < C:\\IN.TXT > C:\\O4.TXT", "CD > C:\\W4.TXT",
                 "CD \\",
                 # A drop of a top entry whose directory is gone.
                 "SET TMPDIR=C:\\SD",
                 run("D") + " C:\\DIRPUSH.COM %sD < C:\\IN.TXT > C:\\OD.TXT" % switch,
                 "CD > C:\\WD.TXT",
                 # BATRUN with arguments, prompted, and three deep.
                 "BATRUN CHILD C:\\K1.TXT A B",
                 "ECHO NEXT> C:\\N1.TXT",
                 "BATRUN < C:\\INP.TXT > C:\\P2.TXT",
                 "ECHO NEXT> C:\\N2.TXT",
                 "BATRUN B1",
                 "ECHO NEXT> C:\\N3.TXT",
                 # The switch character BATRUN puts before the C.
                 "SET COMSPEC=C:\\RECORD.COM",
                 "BATRUN X.BAT A B",
                 "SET COMSPEC=C:\\COMMAND.COM",
                 "COPY C:\\RECORD.BIN C:\\RS1.BIN > NUL"]
        if not dos2:
            # 4.00 takes 3701h, though its command processor keeps "/".
            lines += ["SWITCH -", "SET COMSPEC=C:\\RECORD.COM", "BATRUN X.BAT A B",
                      "SET COMSPEC=C:\\COMMAND.COM", "SWITCH /", "COPY C:\\RECORD.BIN C:\\RS2.BIN > NUL"]
        lines += ["SET TMPDIR=C:\\SN", "CD \\SUB2"]
        for tag, words in rows:
            lines += [run("N" + tag) + " C:\\DIRPUSH.COM %s < C:\\IN.TXT > C:\\ON%s.TXT" % (words, tag),
                      # (2.00's IF EXIST sees no file in another directory)
                      "COPY C:\\SN\\DIRSTACK.$$$ C:\\SN%s.TXT > NUL" % tag,
                      "CD > C:\\WN%s.TXT" % tag]
        for tag, tmpdir, words, _ in MISSING_PLACE_ROWS:
            lines += ["SET TMPDIR=" + tmpdir, run(tag) + " C:\\DIRPUSH.COM %s < C:\\IN.TXT > C:\\O%s.TXT"
                      % (words.replace("/", switch), tag)]
        # DIRPUSH DIR goes there from 5 levels down, as the whole line may
        # hold no more than 4.00 takes from a batch file.
        lines += ["SET TMPDIR=C:\\SL"]
        for tag, start, words in (("LB", "SUB", "C:\\DIRBACK.COM"),
                                  ("LD", LONG_PATH[:44], "C:\\DIRPUSH.COM " + LONG_PATH[45:]),
                                  ("LK", "SUB", "C:\\DIRPUSH.COM %sB 0" % switch)):
            lines += ["CD \\" + start, run(tag) + " %s < C:\\IN.TXT > C:\\O%s.TXT" % (words, tag),
                      "CD > C:\\W%s.TXT" % tag]
        lines += ["SET TMPDIR=C:\\SK"]
        for tag, words in (("KB", "C:\\DIRBACK.COM"), ("KC", "C:\\DIRPUSH.COM %sC" % switch)):
            lines += [run(tag) + " %s < C:\\IN.TXT > C:\\O%s.TXT" % (words, tag)]
        lines += ["CD \\"]
        # TMPDIR on the empty drive B:: the critical error is asked once,
        # and the file and the reason are named (4.00: answered Fail; 2.00,
        # which has no Fail: Abort, then Ignore).  2.00 asks on standard
        # error and reads the answer from standard input, so both stay on
        # the console, and a marker line tells each program's part.
        lines += ["SET TMPDIR=B:\\"]
        for tag, words in (("BL", switch + "L"), ("BP", "")):
            lines += ["ECHO @@" + tag, "RUNREC AUX C:\\X%s.TXT C:\\DIRPUSH.COM %s > C:\\O%s.TXT" % (tag, words, tag)]
        # DIRBACK there too: a stack it could not read is no empty stack.
        lines += ["ECHO @@BB", "RUNREC AUX C:\\XBB.TXT C:\\DIRBACK.COM > C:\\OBB.TXT"]
        lines += ["ECHO @@BE"]
        # The manual's examples, as it shows them.
        for folder in ("WORK", "A", "B", "C"):
            files[folder + "\\KEEP.TXT"] = b""
        for i, (stack, commands, _) in enumerate(MANUAL_EXAMPLES):
            files["T%d\\DIRSTACK.$$$" % i] = stack
            lines += ["SET TMPDIR=C:\\T%d" % i, "CD \\"]
            for j, (command, _, _, _) in enumerate(commands):
                program, _, words = command.partition(" ")
                lines += [run("M%d%d" % (i, j)) + " C:\\%s.COM %s < C:\\IN.TXT > C:\\OM%d%d.TXT"
                          % (program, words, i, j)]
            lines += ["CD > C:\\WM%d.TXT" % i]
        # The manual's way for a caller to stop after a failure in the
        # batch file BATRUN runs, as it shows it: MAKE.BAT's program is a
        # DIRBACK that fails (no stack) and one that pops.
        stop_example = manual_stop_example()
        if len(stop_example) == 2:
            caller, make = stop_example
            files["CALLER.BAT"] = "\r\n".join(["ECHO OFF"] + caller + [
                "ECHO WENT ON> C:\\GO%1.TXT", "GOTO END", ":STOP", "ECHO STOPPED> C:\\ST%1.TXT", ":END", ""]).encode()
            files["MAKE.BAT"] = "\r\n".join(["ECHO OFF", "DIRBACK > NUL"] + make + [""]).encode()
            files["MKS\\DIRSTACK.$$$"] = b"C:\\ "
            files["NOSTACK\\KEEP.TXT"] = b""
            lines += ["CD \\", "SET COMSPEC=C:\\COMMAND.COM", "SET TMPDIR=C:\\NOSTACK", "BATRUN CALLER 1",
                      "SET TMPDIR=C:\\MKS", "BATRUN CALLER 2"]
        # COMSPEC naming files that DOS's EXEC would jump into.
        files["README.TXT"] = b"ECHO This is no program.\r\n"
        files["EMPTY.COM"] = b""
        lines += ["SET COMSPEC=C:\\README.TXT", run("CT") + " C:\\BATRUN.COM X < C:\\IN.TXT > C:\\OCT.TXT",
                  "SET COMSPEC=C:\\EMPTY.COM", run("CE") + " C:\\BATRUN.COM X < C:\\IN.TXT > C:\\OCE.TXT"]
        # BATRUN names what it could not run: COMSPEC not set; COMSPEC as
        # DOS 2.00 sets it, \\COMMAND.COM, on a drive that has none (A:
        # still has it, for the command processor that runs these lines).
        lines += ["CD \\", "SET COMSPEC=", run("CN") + " C:\\BATRUN.COM X < C:\\IN.TXT > C:\\OCN.TXT",
                  "DEL C:\\COMMAND.COM", "SET COMSPEC=\\COMMAND.COM",
                  run("CF") + " C:\\BATRUN.COM X < C:\\IN.TXT > C:\\OCF.TXT",
                  "SET COMSPEC=A:\\COMMAND.COM"]
        lines += ["CD \\", "ECHO END> C:\\END.TXT"]
        result = msdos.run(dos=version, files=files, lines=lines, config=config, timeout=BOOT_TIMEOUT,
                           workdir=os.path.join(root, "main"), answer=Answers("AI") if dos2 else "auto")
        print("MS-DOS %s.00 session: %.1f s" % (version, result.seconds))
        c = os.path.join(root, "main", "out")

        def ran(tag):
            return read(c, "X%s.TXT" % tag), read(c, "E%s.TXT" % tag), read(c, "O%s.TXT" % tag)

        def where(folder, name):
            # With SWITCHAR=-, 2.00's CD writes "/" between the names.
            text = read(folder, name)
            return text.replace(b"/", b"\\") if dos2 and text else text

        problems = []
        compare(problems, "QEMU ended by QUIT 0", 0, result.status)
        compare(problems, "the commands ran to their end", b"END\r\n", read(c, "END.TXT"))
        check("MS-DOS %s.00 booted and ran the commands to their end" % version, problems)
        if problems:
            print("console:\n" + result.transcript)

        problems = []
        compare(problems, "pushes", ((b"0", b"", b""), (b"0", b"", b"")), (ran("1"), ran("2")))
        compare(problems, "list", (b"0", b"", b"C:\\SUB2\r\nC:\\SUB\r\n"), ran("L"))
        compare(problems, "first pop", ((b"0", b"", STACK), b"C:\\SUB2\r\n"), (ran("3"), where(c, "W3.TXT")))
        compare(problems, "second pop", ((b"0", b"", b"C:\\SUB "), b"C:\\SUB\r\n"), (ran("4"), where(c, "W4.TXT")))
        compare(problems, "stack at the end", None, read(os.path.join(c, "SP"), "DIRSTACK.$$$"))
        check("DIRPUSH twice, %sL, DIRBACK twice" % switch, problems)

        problems = []
        compare(problems, "exit code, stderr, stdout", (b"0", b"", b""), ran("D"))
        compare(problems, "stack", STACK, read(os.path.join(c, "SD"), "DIRSTACK.$$$"))
        compare(problems, "directory after", b"C:\\\r\n", where(c, "WD.TXT"))
        check("DIRPUSH %sD drops a top entry whose directory is gone" % switch, problems)

        for tag, words in rows:
            problems = []
            code, out, err, stack, cwd = results[tag][:5]
            compare(problems, "exit code, stdout, stderr, stack", (code, out, err, stack),
                    (ran("N" + tag)[0], ran("N" + tag)[2], ran("N" + tag)[1], read(c, "SN%s.TXT" % tag)))
            compare(problems, "directory after", cwd + b"\r\n", where(c, "WN%s.TXT" % tag))
            check("DIRPUSH %s" % words, problems)
        for tag, tmpdir, words, message in MISSING_PLACE_ROWS:
            problems = []
            compare(problems, "exit code, stderr, stdout", (b"1", message, b""), ran(tag))
            check("DIRPUSH %s names a TMPDIR that is not there: %s" % (words.replace("/", switch), tmpdir), problems)
        for tag, what, message, out, start in (
                ("LB", "DIRBACK", b"dirback: can't change path", b"C:\\" + LONG_PATH.encode() + b" ", "SUB"),
                ("LD", "DIRPUSH " + LONG_PATH[45:], b"dirpush: can't change path %s: path not found"
                 % LONG_PATH[45:].encode(), b"", LONG_PATH[:44]),
                ("LK", "DIRPUSH %sB 0" % switch, b"dirback: can't change path", b"C:\\" + LONG_PATH.encode() + b" ",
                 "SUB")):
            problems = []
            compare(problems, "exit code, stderr, stdout", (b"1", message, out), ran(tag))
            compare(problems, "directory after", b"C:\\%s\r\n" % start.encode(), where(c, "W%s.TXT" % tag))
            compare(problems, "stack", b"C:\\" + LONG_PATH.encode() + b" " + STACK, read(os.path.join(c, "SL"), "DIRSTACK.$$$"))
            check("%s: a change of directory refused part of the way leaves the directory as it was" % what, problems)
        for tag, program in (("KB", "dirback"), ("KC", "dirpush")):
            problems = []
            compare(problems, "exit code, stderr, stdout",
                    (b"1", b"%s: stack left in C:\\SK\\DIRSTACK.$0$; REN it to DIRSTACK.$$$" % program.encode(), b""),
                    ran(tag))
            compare(problems, "stack files", (None, STACK),
                    (read(os.path.join(c, "SK"), "DIRSTACK.$$$"), read(os.path.join(c, "SK"), "DIRSTACK.$0$")))
            check("%s names a stack left in DIRSTACK.$0$ and the way back, and leaves it" % program.upper(), problems)
        for tag, words in (("BL", switch + "L"), ("BP", "")):
            problems = []
            asked = result.console.split("@@%s\r\n" % tag)[-1].split("@@")[0]
            compare(problems, "critical errors asked", 1, asked.count("Abort, Retry"))
            compare(problems, "exit code, stdout", (b"1", b""), ran(tag)[::2])
            said = "dirpush: can't read B:\\DIRSTACK.$$$: general failure"
            if not asked.endswith(said):
                problems.append("the console after the question: %r" % asked)
            check("DIRPUSH %s on the empty drive B: asks once, names the reason%s"
                  % (words, (", answered " + ("Abort" if tag == "BL" else "Ignore")) if dos2 else ""), problems)
        problems = []
        asked = result.console.split("@@BB\r\n")[-1].split("@@")[0]
        compare(problems, "critical errors asked", 1, asked.count("Abort, Retry"))
        compare(problems, "exit code, stdout", (b"1", b""), ran("BB")[::2])
        if not asked.endswith("dirback: can't read B:\\DIRSTACK.$$$: general failure"):
            problems.append("the console after the question: %r" % asked)
        check("DIRBACK on the empty drive B: asks once, names the stack it could not read%s"
              % (", answered Abort" if dos2 else ""), problems)

        shown = manual_example_commands()
        for i, (stack, commands, cwd) in enumerate(MANUAL_EXAMPLES):
            problems = []
            if tuple(c[0] for c in commands) not in shown:
                problems.append("the manual shows no block %r: %r" % (tuple(c[0] for c in commands), shown))
            for j, (command, code, out, err) in enumerate(commands):
                compare(problems, "%s: exit code, stderr, stdout" % command, (code, err, out), ran("M%d%d" % (i, j)))
            compare(problems, "directory at the end", cwd + b"\r\n", where(c, "WM%d.TXT" % i))
            check("the DOS manual's example from the stack %s" % stack.decode().strip(), problems)

        problems = []
        compare(problems, "what the batch file got", b"A B\r\n", read(c, "K1.TXT"))
        compare(problems, "the caller went on", b"NEXT\r\n", read(c, "N1.TXT"))
        check("BATRUN runs a batch file with two arguments through COMMAND.COM", problems)

        problems = []
        held = read(c, "P2.TXT") or b""
        # The command processor adds its echo and blank lines around HELLO.
        if not held.endswith(PROMPT) or b"HELLO\r\n" not in held[:-len(PROMPT)]:
            problems.append("stdout is not the child's output, then the prompt: %r" % held)
        compare(problems, "the caller went on", b"NEXT\r\n", read(c, "N2.TXT"))
        check("BATRUN prompts, runs the line, and writes its held prompt after the child's output", problems)

        problems = []
        compare(problems, "what each batch file wrote after its BATRUN",
                (b"ONE\r\n", b"TWO\r\n", b"THREE\r\n"), (read(c, "D1.TXT"), read(c, "D2.TXT"), read(c, "D3.TXT")))
        compare(problems, "the caller went on", b"NEXT\r\n", read(c, "N3.TXT"))
        check("BATRUN runs a batch file from a batch file, three deep", problems)

        # Children that ended as usual end BATRUN as usual: no question.
        problems = []
        compare(problems, "questions", 0, result.console.count("Terminate batch job"))
        check("BATRUN after children that ended as usual: the caller asks nothing", problems)

        for tag, what, message in (("CT", "COMSPEC a text file", b"batrun: COMSPEC C:\\README.TXT is no .COM or .EXE program"),
                                   ("CE", "COMSPEC an empty .COM", b"batrun: COMSPEC C:\\EMPTY.COM is no .COM or .EXE program"),
                                   ("CN", "COMSPEC not set", b"batrun: COMSPEC not set"),
                                   ("CF", "COMSPEC \\COMMAND.COM on a drive without it",
                                    b"batrun: can't run \\COMMAND.COM: file not found")):
            problems = []
            compare(problems, "exit code, stderr, stdout", (b"1", message, b""), ran(tag))
            check("BATRUN names what it could not run: " + what, problems)

        problems = []
        compare(problems, "the manual's two blocks", 2, len(stop_example))
        compare(problems, "after a failure: stopped, went on", (b"STOPPED\r\n", None), (read(c, "ST1.TXT"), read(c, "GO1.TXT")))
        compare(problems, "after a success: stopped, went on", (None, b"WENT ON\r\n"), (read(c, "ST2.TXT"), read(c, "GO2.TXT")))
        check("the DOS manual's caller stops after a failure in the batch file BATRUN runs, not after a success",
              problems)

        problems = []
        compare(problems, "tail", tail_for(b"X.BAT A B \r", switch), record(read(c, "RS1.BIN"))[1])
        if not dos2:
            compare(problems, "tail after 3701h", tail_for(b"X.BAT A B \r", "-"), record(read(c, "RS2.BIN"))[1])
        check("BATRUN builds its tail with the switch character DOS holds (%s)" %
              ("SWITCHAR=- in CONFIG.SYS" if dos2 else "/, then - set by 3701h"), problems)

        # Ctrl-C.  4.00: a command processor that Ctrl-C ends (WAITKEY.COM,
        # with its Ctrl-C handler) ends BATRUN the same way, and the command
        # processor of the batch file asks "Terminate batch job (Y/N)?":
        # Y ends the batch files (a QUIT typed at the prompt then ends the
        # machine), N goes on.  Its COMMAND.COM, at the PAUSE of the batch
        # file BATRUN runs, ends that batch file without a question and
        # then ends as usual: the caller goes on.  2.00: its command
        # processor asks inside the child, at a program of the batch file
        # that waits for a key, and the child then ends as usual: the
        # caller goes on.  As the manual says.  2.00's PAUSE lost a Ctrl-C
        # that a loaded machine let come before PAUSE read a key (about once
        # in eight sessions), so there READKEY.COM waits instead, which
        # throws no key away.
        files["PAUSER.BAT"] = b"ECHO OFF\r\nPAUSE\r\nECHO PAUSED> C:\\PR.TXT\r\n"
        files["READER.BAT"] = b"ECHO OFF\r\nREADKEY\r\nECHO PAUSED> C:\\PR.TXT\r\n"
        if dos2:
            sessions = (("Y", ["BATRUN READER"], "WAITING"),)
        else:
            sessions = tuple((answer, ["SET COMSPEC=C:\\WAITKEY.COM", "BATRUN X", "SET COMSPEC=C:\\COMMAND.COM"],
                              "WAITING") for answer in "YN") + (("N", ["BATRUN PAUSER"], "Press any key"),)
        for answer, batrun, waits in sessions:
            asked_in_caller = "WAITKEY" in batrun[0]
            lines = ["PATH C:\\", "SET COMSPEC=C:\\COMMAND.COM"] + batrun + ["ECHO NEXT> C:\\NB.TXT",
                                                                           "ECHO END> C:\\END.TXT"]
            work = os.path.join(root, "ctrlc" + answer + ("W" if asked_in_caller else "P"))
            result = msdos.run(dos=version, files=files, lines=lines, config=config, timeout=BOOT_TIMEOUT,
                               workdir=work, yes_no=answer, replies=[(waits, "\\x03"), ("C>", "A:QUIT 0\\r")])
            out = os.path.join(work, "out")
            after = result.transcript.split(waits)[-1]
            problems = []
            compare(problems, "QEMU ended by QUIT 0", 0, result.status)
            compare(problems, "questions after Ctrl-C", 1 if dos2 or asked_in_caller else 0,
                    after.count("Terminate batch job (Y/N)?"))
            compare(problems, "the caller went on", b"NEXT\r\n" if dos2 or answer == "N" else None, read(out, "NB.TXT"))
            compare(problems, "the batch file that BATRUN ran", None, read(out, "PR.TXT"))
            if dos2:
                what = "at a program that waits for a key in the child asks there and the caller goes on, answered Y"
            elif asked_in_caller:
                what = "ends BATRUN's command processor: the caller asks, answered " + answer
            else:
                what = "at a PAUSE in the child ends it without a question and the caller goes on"
            check("MS-DOS %s.00: Ctrl-C %s" % (version, what), problems)
            if problems:
                print("console:\n" + result.transcript)

        # Critical errors: the stack on a write-protected floppy in B:.
        floppy = os.path.join(root, "wp.img")
        msdos.floppy(floppy)
        msdos.put(floppy, "DIRSTACK.$$$", STACK)
        answers = (("A", "Abort"), ("I", "Ignore"), ("R", "Retry, then Abort")) if dos2 else \
            (("A", "Abort"), ("F", "Fail"), ("R", "Retry, then Fail"))
        # Standard output stays on the console and standard error goes there
        # (RUNREC's AUX): 2.00 asks its question on standard error and
        # reads the answer from standard input.  A marker line before each
        # program tells its messages apart.
        for answer, name in answers:
            lines = ["PATH C:\\", "SET COMSPEC=C:\\COMMAND.COM", "SET TMPDIR=B:\\", "CD \\SUB",
                     "ECHO @@B", "RUNREC AUX C:\\XB.TXT C:\\DIRBACK.COM", "CD > C:\\WB.TXT",
                     "ECHO NEXT> C:\\NB.TXT",
                     "ECHO @@P", "RUNREC AUX C:\\XP.TXT C:\\DIRPUSH.COM",
                     "ECHO NEXT> C:\\NP.TXT",
                     "ECHO @@E",
                     "COPY B:\\DIRSTACK.$$$ C:\\S.TXT > NUL",
                     "IF EXIST B:\\DIRSTACK.$0$ COPY B:\\DIRSTACK.$0$ C:\\T.TXT > NUL",
                     "ECHO END> C:\\END.TXT"]
            # The disk stays protected: a Retry meets the error again, and
            # the next answer ends it.
            given = Answers("R" + ("A" if dos2 else "F")) if answer == "R" else answer
            work = os.path.join(root, "critical" + answer)
            result = msdos.run(dos=version, files=files, lines=lines, config=config, floppy_b=floppy,
                               timeout=BOOT_TIMEOUT, workdir=work, answer=given)
            out = os.path.join(work, "out")
            console = result.console
            pop = console.split("@@B")[-1].split("@@P")[0]
            push = console.split("@@P")[-1].split("@@E")[0]
            problems = []
            compare(problems, "QEMU ended by QUIT 0", 0, result.status)
            compare(problems, "the commands ran to their end", b"END\r\n", read(out, "END.TXT"))
            for what, text in (("pop", pop), ("push", push)):
                if "rite protect" not in text:
                    problems.append("%s: no write-protect error on the console: %r" % (what, text))
                if answer == "R" and not re.search(r"\?\s*R\r", text):
                    problems.append("%s: no Retry given: %r" % (what, text))
            compare(problems, "the stack on B:", STACK, read(out, "S.TXT"))
            compare(problems, "a scratch file on B:", None, read(out, "T.TXT"))
            compare(problems, "the directory after the pop", b"C:\\SUB\r\n", where(out, "WB.TXT"))
            compare(problems, "the callers went on", (b"NEXT\r\n", b"NEXT\r\n"),
                    (read(out, "NB.TXT"), read(out, "NP.TXT")))
            # Every answer but Retry fails the call: the programs see that
            # nothing was written, name the file and the reason, and are
            # asked no more (after a Retry, once more).
            compare(problems, "questions, pop and push", (2, 2) if answer == "R" else (1, 1),
                    (pop.count("Abort, Retry"), push.count("Abort, Retry")))
            compare(problems, "exit codes", (b"1", b"1"), (read(out, "XB.TXT"), read(out, "XP.TXT")))
            for what, text in (("pop", "dirback: can't rewrite B:\\DIRSTACK.$0$: write protected"),
                               ("push", "dirpush: can't rewrite B:\\DIRSTACK.$0$: write protected")):
                if text not in {"pop": pop, "push": push}[what]:
                    problems.append("%s: no \"%s\"" % (what, text))
            check("MS-DOS %s.00: DIRBACK and DIRPUSH on a write-protected B:, answered %s: the stack whole"
                  % (version, name), problems)
            if problems:
                print("console:\n" + console)

        # A full floppy: the data disk is B:, with no free cluster once the
        # runner has written RUN.BAT (one cluster).  MS-DOS 2.00 then raises
        # a critical error of its own at the first write, "File allocation
        # table bad", which its command processor answers with Abort
        # without asking: the pop and the push must still fail as on any
        # DOS, with the directory and the stack as they were.  Nothing can
        # be written to the full disk, so the exit codes and the
        # directories go to the console.
        full_stack = b"B:\\SUB B:\\SUB2 B:\\ "
        full_files = {"DIRBACK.COM": files["DIRBACK.COM"], "DIRPUSH.COM": files["DIRPUSH.COM"],
                      "SUB\\KEEP.TXT": b"", "SUB2\\KEEP.TXT": b"", "T\\DIRSTACK.$$$": full_stack}
        sizing = os.path.join(root, "sizing.img")
        msdos.floppy(sizing)
        for name, data in list(full_files.items()) + [("RUN.BAT", b"\0" * 512)]:
            msdos.put(sizing, name, data)
        listing = subprocess.run(["mdir", "-i", sizing, "::"], capture_output=True, text=True, check=True,
                                 env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout
        free = int(listing.split("bytes free")[0].split("\n")[-1].replace(" ", ""))
        full_files["FILL.BIN"] = b"\0" * free

        def outcome(marker):
            return "IF ERRORLEVEL 1 ECHO %s 1" % marker, "IF NOT ERRORLEVEL 1 ECHO %s 0" % marker

        lines = ["PATH B:\\", "SET TMPDIR=B:\\T", "ECHO @@B", "DIRBACK", *outcome("@@XB"), "CD",
                 "CD \\SUB", "ECHO @@P", "DIRPUSH", *outcome("@@XP"), "CD", "CD \\",
                 # The way out: the stack cleared, which needs no room.
                 "ECHO @@L", "DIRPUSH %sL" % switch, "ECHO @@C", "DIRPUSH %sC" % switch, *outcome("@@XC"),
                 "ECHO @@E"]
        assert len("\r\n".join(lines)) < 400, "RUN.BAT must fit in one cluster"
        work = os.path.join(root, "full")
        result = msdos.run(dos=version, files=full_files, lines=lines, config=config, disk="floppy",
                           timeout=BOOT_TIMEOUT, workdir=work)
        console = result.console
        pop = console.split("@@B\r\n")[-1].split("@@P")[0]
        push = console.split("@@P\r\n")[-1].split("@@L")[0]
        listed = console.split("@@L\r\n")[-1].split("@@C")[0]
        cleared = console.split("@@C\r\n")[-1].split("@@E")[0]
        out = os.path.join(work, "out")
        problems = []
        compare(problems, "QEMU ended by QUIT 0", 0, result.status)
        compare(problems, "the stack listed", b"B:\\SUB\r\nB:\\SUB2\r\nB:\\\r\n".decode(), listed)
        compare(problems, "the stack cleared", "@@XC 0\r\n", cleared)
        compare(problems, "the files left", (None, None),
                (read(os.path.join(out, "T"), "DIRSTACK.$$$"), read(os.path.join(out, "T"), "DIRSTACK.$0$")))
        # 2.00's reason is the one its handler's Ignore turns into a failure.
        reason = "general failure" if dos2 else "disk full"
        for what, text, code, directory, message in (
                ("pop", pop, "@@XB 1", "B:\\", "dirback: can't rewrite B:\\T\\DIRSTACK.$0$: " + reason),
                ("push", push, "@@XP 1", "B:\\SUB", "dirpush: can't rewrite B:\\T\\DIRSTACK.$0$: " + reason)):
            if message not in text:
                problems.append("%s: no \"%s\": %r" % (what, message, text))
            if code + "\r\n" not in text:
                problems.append("%s: not exit code 1: %r" % (what, text))
            if "\r\n%s\r\n" % directory not in text.replace("/", "\\"):
                problems.append("%s: not back in %s: %r" % (what, directory, text))
        check("MS-DOS %s.00: DIRBACK and DIRPUSH on a full floppy fail, the directory and the stack as they were;"
              " %sC clears it" % (version, switch), problems)
        if problems:
            print("console:\n" + result.transcript)
    return summary()


sys.exit(main())
